// The main window: the board panel and its three commands.
#pragma once

#include "droppanel.h"
#include "random.h"

#include <QWidget>

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

signals:
    void created(QObject *Sender);

public slots:
    // Deals a new board into the panel and sets the tab order through its 16 tiles by home number;
    // Button1Click calls it again for each new deal.
    void FormCreate(QObject *Sender);
    void Panel1DragDrop(QObject *Sender, QObject *Source, int X, int Y);
    // Accepts every drag; Panel1DragDrop ignores sources that are not tiles.
    void Panel1DragOver(QObject *Sender, QObject *Source, int X, int Y, DropPanel::DragState State, bool &Accept);
    void Button1Click();
    void Button3Click();
    void Button2Click();
    void Swap();

private:
    Ui::TForm1 *ui;
    // Both deals and Swap draw from it.
    board::ClockRandom m_random;
};

extern TForm1 *Form1;
