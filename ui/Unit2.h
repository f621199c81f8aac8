// The About window: what the program is, and a button whose caption changes from one showing to the next.
#pragma once

#include <QWidget>

#include <cstdint>

namespace Ui {
class TForm2;
}

class TForm2 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent = nullptr);
    ~TForm2() override;

signals:
    void shown(QObject *Sender);

public slots:
    void Button1Click();
    void FormShow(QObject *Sender);

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui::TForm2 *ui;
};

extern TForm2 *Form2;
extern std::uint16_t ShowCount; // showings so far; wraps to 0 after its largest value
