// The main window: the board panel and its three commands.
#include "Unit1.h"

#include "Unit2.h"
#include "board.h"
#include "form.h"
#include "message.h"
#include "tilebutton.h"
#include "ui_Unit1.h"

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TForm1)
{
    ui->setupUi(this);
    setupForm(this);
    move(319, 194); // the window opens where it was designed, frame included
    emit created(this);
}

TForm1::~TForm1()
{
    board::forgetTiles(); // the panel frees the tiles with itself
    delete ui;
}

void TForm1::FormCreate(QObject *)
{
    board::deal(*ui->Panel1, m_random);

    // New tiles join the window's focus chain at its end, after the commands: Tab goes from
    // tile to tile in the order of their numbers, then through the commands and back to tile 1.
    dynamic_cast<TileButton &>(*board::Tiles(1, 1)).setFocus();
}

void TForm1::Panel1DragOver(QObject *, QObject *, int, int, DropPanel::DragState, bool &Accept)
{
    Accept = true;
}

void TForm1::Panel1DragDrop(QObject *, QObject *Source, int, int)
{
    auto *tile = qobject_cast<TileButton *>(Source);
    if (!tile)
        return;
    board::drop(*tile);
    if (board::isSolved())
        showMessage(QStringLiteral("Победа"));
}

void TForm1::Button1Click()
{
    FormCreate(Form1);
}

void TForm1::Button3Click()
{
    if (!Form2)
        return;
    Form2->show();
    Form2->raise();
    Form2->activateWindow();
}

void TForm1::Button2Click()
{
    close();
}

void TForm1::Swap()
{
    board::exchange(m_random);
}
