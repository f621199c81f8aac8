// The About window: what the program is, and a button whose caption changes from one showing to the next.
#include "Unit2.h"

#include "form.h"
#include "ui_Unit2.h"

#include <QShowEvent>

TForm2 *Form2 = nullptr;
std::uint16_t ShowCount = 0;

TForm2::TForm2(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TForm2)
{
    ui->setupUi(this);
    setupForm(this, {415, 252});
    setAttribute(Qt::WA_QuitOnClose, false); // closing it only hides it, and never keeps the program running
}

TForm2::~TForm2()
{
    delete ui;
}

// The window comes onto the active window's screen before it is shown, so that the window system
// places it there from the start, frame and all, as it places the window where it was designed.
void TForm2::setVisible(bool visible)
{
    if (visible && !isVisible())
        followActiveWindow(this);
    QWidget::setVisible(visible);
}

void TForm2::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return; // the window system showing it again (after a minimise), not a new showing
    setSkipTaskbar(this);
    emit shown(this);
}

void TForm2::FormShow(QObject *)
{
    static const char *const captions[] = {"Хорошо", "Здорово", "Плохо"};
    ui->Button1->setText(QString::fromUtf8(captions[ShowCount % 3]));
    ++ShowCount;
}

void TForm2::Button1Click()
{
    close();
}
