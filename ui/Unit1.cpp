// The main window: the board panel and its three commands.
#include "Unit1.h"

#include "Unit2.h"
#include "board.h"
#include "form.h"
#include "message.h"
#include "tilebutton.h"
#include "ui_Unit1.h"

#include <QApplication>

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TForm1)
{
    ui->setupUi(this);
    // Its own icon is the application's picture, read once at start (on Windows none: the dialog frame
    // would show it).
    setWindowIcon(QApplication::windowIcon());
    setupForm(this, {319, 194}); // where the window was designed, frame included
    emit created(this);

    // Tile 1 has the focus when the window is first activated; later deals leave the focus where it is.
    dynamic_cast<TileButton &>(*board::Tiles(1, 1)).setFocus();
}

TForm1::~TForm1()
{
    board::forgetTiles(); // the panel frees the tiles with itself
    delete ui;
}

void TForm1::FormCreate(QObject *)
{
    board::deal(*ui->Panel1, m_random);

    // The new tiles join the window's focus chain at its end, behind the commands, while the tab
    // order goes through the panel's tiles first. Put them right after the panel, by number: Qt
    // moves a widget in the chain only after a tab stop, so the panel is one for that moment.
    const Qt::FocusPolicy policy = ui->Panel1->focusPolicy();
    ui->Panel1->setFocusPolicy(Qt::TabFocus);
    QWidget *previous = ui->Panel1;
    for (int n = 1; n <= 16; ++n) {
        const board::Cell home = board::homeCell(n);
        auto *tile = dynamic_cast<TileButton *>(board::Tiles(home.col, home.row));
        setTabOrder(previous, tile);
        previous = tile;
    }
    ui->Panel1->setFocusPolicy(policy);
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
        showMessage(QStringLiteral("Победа"), this);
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
