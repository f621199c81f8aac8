// What the window tests share: the two windows as the program creates them, known boards, real mouse drags and the victory box.
#pragma once

#include <QList>
#include <QMetaType>
#include <QMessageBox>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSignalSpy>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QPushButton;
class QWindow;
class DropPanel;
class TileButton;

namespace harness {

// Records every "No such slot" / "No such signal" warning: a layout whose handler names do not
// match the window's slots still builds and runs, it only warns when the window is made.
void watchBindingWarnings();
QStringList takeBindingWarnings(); // since the last call

// Creates Form1 and Form2 in the program's order and shows the main window, active.
bool openWindows();
// Ends any drag, frees both windows and says which top-level windows are left over.
QStringList closeWindows();
// After each test: closes the windows and says what the test left wrong (binding warnings, windows left open).
QString endTest();

// A board as numbers on the sixteen cells, row by row from the top left; 16 marks the gap.
using Layout = std::array<int, 16>;
Layout solvedLayout();
// Tiles 15 .. 1 row by row around the gap at `gap`: never solved, and no single move solves it.
Layout reversedLayout(QPoint gap);
Layout swapped(Layout layout, QPoint a, QPoint b);
// Puts the dealt tiles where the layout says and sets the gap record.
void arrange(const Layout &layout);
// The board as it stands, read from the tiles' positions and the gap record, in the layout's terms.
QString describe(const Layout &layout);
QString boardNow();

DropPanel *panel();
QPushButton *button(QWidget *window, const char *name);
TileButton *tile(int number);
TileButton *tileAt(QPoint cell);
QList<TileButton *> tiles();

QWindow *mainWindow();
// The centre of a cell in the main window's coordinates.
QPoint cellCentre(QPoint cell);
QPoint centreOf(QWidget *widget);

// What of a push button's or a label's one-line text is not drawn, empty when nothing: its ink (where the
// widget drawn with its text differs from it drawn without) must be as wide and as tall as the same text's
// drawn alone, and on a button stay off its edges.
QString cutText(QWidget *widget);

// Runs the message loop, as the program does, until `act` ends it or, failing that, until
// everything `act` set going has been handled; gives exec()'s status, 2 when the loop did not end.
int runLoop(const std::function<void()> &act);

// Presses the left button at `from`, moves to `to` and releases there, as real input.
void drag(QPoint from, QPoint to);

// Counts the presses and clicks of every tile on the board when it was made.
class TilePresses
{
public:
    TilePresses();
    int count() const;

private:
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

// Counts the board panel's drops while it lives, and whether the drag was still on at any of them.
class DropSpy : public QObject
{
    Q_OBJECT

public:
    DropSpy();
    int drops() const { return m_drops; }
    bool dragStillOn() const { return m_dragStillOn; }

private:
    int m_drops = 0;
    bool m_dragStillOn = false;
};

// While it lives, every modal message box that opens is recorded and dismissed with its OK.
class BoxWatcher : public QObject
{
    Q_OBJECT

public:
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool iconPixmapEmpty = false;
        QStringList buttons;
        bool buttonIconsEmpty = true;
        QMessageBox::StandardButtons standardButtons;
        bool dragStillOn = false; // a mouse grabber or an override cursor left while the box is up
        QRect frame; // on the screen, frame included
        bool othersEnabled = false; // a window of the program other than the box still took input
        QStringList cut; // its text and buttons as cutText() finds them (Windows draws its own box whole)
    };

    BoxWatcher();
    const QList<Seen> &seen() const { return m_seen; }

private:
    void poll();

    QTimer m_timer;
    QList<Seen> m_seen;
};

} // namespace harness

Q_DECLARE_METATYPE(harness::Layout)
