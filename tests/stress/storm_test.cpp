// A seeded storm of real input over both windows: after every event the board, the tiles and the drag must hold.
#include "Unit1.h"
#include "Unit2.h"
#include "board.h"
#include "drag.h"
#include "droppanel.h"
#include "nativebox.h"
#include "tilebutton.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace {

// CI replays this seed; KVADRELKA_STORM_SEED and KVADRELKA_STORM_EVENTS pick any other storm by hand.
constexpr quint32 DefaultSeed = 20240601;
constexpr int DefaultEvents = 20000;

quint32 seedFromEnvironment()
{
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("KVADRELKA_STORM_SEED").toUInt(&ok, 0);
    return ok ? seed : DefaultSeed;
}

int eventsFromEnvironment()
{
    bool ok = false;
    const int events = qEnvironmentVariableIntValue("KVADRELKA_STORM_EVENTS", &ok);
    return ok && events > 0 ? events : DefaultEvents;
}

// Some warnings would come thousands of times: QTest's about every event beyond a window's right or
// bottom edge, which the storm sends on purpose (a drag carries on outside the window), and the
// offscreen platform's that it cannot grab the pointer or raise a window in a window system it does
// not have (Qt's own grab, which routes the events, works). Under Wine, Qt's Windows platform reports,
// as the storm hides and shows the windows, that Wine lacks the call that scales window frames with
// the display (Windows has it). Every other message passes through.
QtMessageHandler previousHandler = nullptr;

void quietExpectedWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg
        && (message.contains(QLatin1String("occurs outside target window"))
            || message.startsWith(QLatin1String("This plugin does not support"))))
        return;
    if (type == QtCriticalMsg && message.startsWith(QLatin1String("EnableNonClientDpiScaling() failed"))
        && message.endsWith(QLatin1String("(Call not implemented.)")))
        return;
    previousHandler(type, context, message);
}

QRect globalRect(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

TileButton *tileAt(int col, int row)
{
    return dynamic_cast<TileButton *>(board::Tiles(col, row));
}

const char *const AboutCaptions[] = {"Хорошо", "Здорово", "Плохо"};

// Where a pointer event lands; the storm weighs them differently for presses, releases and moves.
enum class Spot { NextToGap, AnyTile, Gap, Panel, Command, Form1, Form2, Outside };

struct Weighted {
    Spot spot;
    int weight;
};

const std::vector<Weighted> PressSpots = {{Spot::NextToGap, 45}, {Spot::AnyTile, 15}, {Spot::Gap, 5},
    {Spot::Panel, 5}, {Spot::Command, 10}, {Spot::Form1, 5}, {Spot::Form2, 8}, {Spot::Outside, 7}};
const std::vector<Weighted> ReleaseSpots = {{Spot::NextToGap, 10}, {Spot::AnyTile, 10}, {Spot::Gap, 35},
    {Spot::Panel, 5}, {Spot::Command, 10}, {Spot::Form1, 5}, {Spot::Form2, 10}, {Spot::Outside, 15}};
const std::vector<Weighted> &MoveSpots = ReleaseSpots;

const char *spotName(Spot spot)
{
    switch (spot) {
    case Spot::NextToGap: return "a tile next to the gap";
    case Spot::AnyTile: return "a tile";
    case Spot::Gap: return "the gap";
    case Spot::Panel: return "the panel";
    case Spot::Command: return "a command button";
    case Spot::Form1: return "the main window";
    case Spot::Form2: return "the About window";
    case Spot::Outside: return "outside";
    }
    return "?";
}

} // namespace

// The storm routes each pointer event as the window system would: to the window that took the
// first press while buttons are held, else to the mouse grabber's window while a drag holds the
// grab, else to the window under the pointer, else nowhere of ours. So what Qt sees is what a user
// could make.
class Storm
{
public:
    struct Counts {
        int delivered = 0;
        int unseen = 0; // went to no window of ours: a click on the desktop, a key with none of ours active
        int dragsStarted = 0;
        int drops = 0;
        int moves = 0;
        int victories = 0;
        int deals = 0;
        int aboutShowings = 0;
        int exits = 0;
        int interruptedDrags = 0; // a deal, the exit or the About window while a tile was held
        int solvedRounds = 0;
        int blockedEvents = 0;
    };

    Storm(quint32 seed, int events, TForm1 *form1, TForm2 *form2)
        : m_seed(seed)
        , m_events(events)
        , m_random(seed)
        , m_form1(form1)
        , m_form2(form2)
        , m_panel(form1->findChild<DropPanel *>(QStringLiteral("Panel1")))
    {
        for (const char *name : {"Button1", "Button2", "Button3"})
            m_commands.push_back(form1->findChild<QPushButton *>(QLatin1String(name)));
        m_aboutButton = form2->findChild<QPushButton *>(QStringLiteral("Button1"));
        QObject::connect(m_panel, &DropPanel::dragDrop, m_panel, [this] { ++m_counts.drops; });
        m_modalWatch.setInterval(0);
        QObject::connect(&m_modalWatch, &QTimer::timeout, [this] { answerModal(); });
    }

    bool isWired() const
    {
        return m_panel && m_aboutButton && !m_commands.contains(nullptr);
    }

    // Runs the whole storm; the result is empty, or the first broken rule with what replays it.
    QString run()
    {
        m_modalWatch.start();
        m_stack.assign(1, m_form1->windowHandle());
        bool roundDue = false;
        rescramble(); // the first deal too came from the clock
        while (m_index < m_events && m_failure.isEmpty()) {
            if (m_form1->isHidden())
                relaunch();
            // A new round waits until the hand is off the mouse.
            roundDue = roundDue || pick(120) == 0;
            if (roundDue && !Drag::source() && !m_held) {
                newRound();
                roundDue = false;
            }
            step();
        }
        m_modalWatch.stop();
        return m_failure;
    }

    const Counts &counts() const { return m_counts; }

private:
    int pick(int n) { return int(m_random() % quint32(n)); }
    bool chance(int percent) { return pick(100) < percent; }

    Spot pickSpot(const std::vector<Weighted> &spots)
    {
        int total = 0;
        for (const Weighted &w : spots)
            total += w.weight;
        int roll = pick(total);
        for (const Weighted &w : spots) {
            if (roll < w.weight)
                return w.spot;
            roll -= w.weight;
        }
        return spots.back().spot;
    }

    QPoint pointIn(const QRect &rect) { return rect.topLeft() + QPoint(pick(rect.width()), pick(rect.height())); }

    std::vector<TileButton *> visibleTiles(bool nextToGapOnly) const
    {
        std::vector<TileButton *> tiles;
        for (int r = 1; r <= 4; ++r) {
            for (int c = 1; c <= 4; ++c) {
                TileButton *tile = tileAt(c, r);
                if (!tile || tile->isHidden())
                    continue;
                const board::Cell cell = board::cellOf(*tile);
                const int distance = std::abs(cell.col - board::GapCol) + std::abs(cell.row - board::GapRow);
                if (!nextToGapOnly || distance == 1)
                    tiles.push_back(tile);
            }
        }
        return tiles;
    }

    QPoint pointAt(Spot spot)
    {
        switch (spot) {
        case Spot::NextToGap:
        case Spot::AnyTile: {
            const auto tiles = visibleTiles(spot == Spot::NextToGap);
            if (tiles.empty())
                return pointAt(Spot::Panel);
            return pointIn(globalRect(tiles[pick(int(tiles.size()))]));
        }
        case Spot::Gap: {
            const QPoint corner(board::cellLeft(board::GapCol), board::cellTop(board::GapRow));
            return pointIn(QRect(m_panel->mapToGlobal(corner), QSize(board::CellSize, board::CellSize)));
        }
        case Spot::Panel:
            return pointIn(globalRect(m_panel));
        case Spot::Command:
            return pointIn(globalRect(m_commands[pick(3)]));
        case Spot::Form1:
            return pointIn(globalRect(m_form1));
        case Spot::Form2:
            if (m_form2->isHidden())
                return pointAt(Spot::Outside);
            return pointIn(chance(50) ? globalRect(m_aboutButton) : globalRect(m_form2));
        case Spot::Outside:
            for (;;) {
                // Half of them just past an edge of the main window, where a drag overshoots.
                const QPoint at = chance(50) ? pointIn(globalRect(m_form1).adjusted(-40, -40, 40, 40))
                                             : QPoint(pick(1000), pick(800));
                if (!windowUnder(at))
                    return at;
            }
        }
        return {};
    }

    QWindow *windowUnder(QPoint at) const
    {
        for (QWindow *window : m_stack)
            if (window->isVisible() && window->geometry().contains(at))
                return window;
        return nullptr;
    }

    QWindow *receiver(QPoint at) const
    {
        if (m_held)
            return m_pressWindow && m_pressWindow->isVisible() ? m_pressWindow.data() : nullptr;
        if (QWidget *grabber = QWidget::mouseGrabber())
            return grabber->window()->windowHandle();
        return windowUnder(at);
    }

    // The receiver, counted: no window of ours, or one that the window system keeps input from
    // while the victory box is open (Windows disables the program's windows, and Qt does not know
    // it), takes nothing.
    QWindow *route(QPoint at)
    {
        QWindow *window = receiver(at);
        if (!window) {
            ++m_counts.unseen;
        } else if (!harness::takesInput(window)) {
            ++m_counts.blockedEvents;
            return nullptr;
        }
        return window;
    }

    void raise(QWindow *window)
    {
        if (!window)
            return;
        m_stack.erase(std::remove(m_stack.begin(), m_stack.end(), window), m_stack.end());
        m_stack.insert(m_stack.begin(), window);
    }

    // What a click-to-focus window manager does: a press on an inactive window activates and raises it.
    void activate(QWindow *window)
    {
        raise(window);
        if (QGuiApplication::focusWindow() == window || QApplication::activeModalWidget())
            return;
        window->requestActivate();
        if (!QTest::qWaitFor([window] { return QGuiApplication::focusWindow() == window; }))
            fail(m_index, QStringLiteral("a pressed window never became active"));
    }

    QString describe(const char *what, Spot spot, QWindow *window, QPoint at) const
    {
        const QPoint local = window->mapFromGlobal(at);
        return QStringLiteral("%1 on %2 at (%3, %4) of %5")
            .arg(QLatin1String(what), QLatin1String(spotName(spot)))
            .arg(local.x())
            .arg(local.y())
            .arg(window == m_form1->windowHandle() ? QStringLiteral("Form1") : QStringLiteral("Form2"));
    }

    static QPoint local(QWindow *window, QPoint at)
    {
        // QTest reads (0, 0) as "the middle of the window".
        const QPoint point = window->mapFromGlobal(at);
        return point.isNull() ? QPoint(0, 1) : point;
    }

    void step()
    {
        const int roll = pick(100);
        if (roll < 40)
            move(pickSpot(MoveSpots));
        else if (roll < 62)
            press(chance(80) ? Qt::LeftButton : Qt::RightButton, pickSpot(PressSpots));
        else if (roll < 82)
            release(pickSpot(ReleaseSpots));
        else if (roll < 94)
            key();
        else if (roll < 96)
            clickCommand();
        else if (roll < 98)
            doubleClick(pickSpot(PressSpots));
        else
            closeBox();
    }

    void move(Spot spot)
    {
        const QPoint at = pointAt(spot);
        QWindow *window = route(at);
        if (!window)
            return;
        deliver(describe("move", spot, window, at), [&] { QTest::mouseMove(window, local(window, at)); });
    }

    void press(Qt::MouseButton button, Spot spot, std::optional<QPoint> fixed = {})
    {
        if (m_held & button)
            button = button == Qt::LeftButton ? Qt::RightButton : Qt::LeftButton;
        if (m_held & button)
            return move(spot);
        const QPoint at = fixed ? *fixed : pointAt(spot);
        QWindow *window = route(at);
        if (!m_held) {
            m_pressWindow = window; // null: the press went to some other program, and so does the rest
            if (window && !m_modal)
                activate(window);
        }
        m_held |= button;
        if (!window)
            return;
        const char *what = button == Qt::LeftButton ? "left press" : "right press";
        deliver(describe(what, spot, window, at), [&] { QTest::mousePress(window, button, {}, local(window, at)); });
    }

    void release(Spot spot, std::optional<QPoint> fixed = {}, Qt::MouseButton only = Qt::NoButton)
    {
        if (!m_held)
            return press(chance(80) ? Qt::LeftButton : Qt::RightButton, spot);
        Qt::MouseButton button = only;
        if (button == Qt::NoButton)
            button = (m_held & Qt::LeftButton) && (!(m_held & Qt::RightButton) || chance(50)) ? Qt::LeftButton
                                                                                            : Qt::RightButton;
        const QPoint at = fixed ? *fixed : pointAt(spot);
        QWindow *window = route(at);
        m_held &= ~button;
        if (!m_held)
            m_pressWindow = nullptr;
        if (!window) {
            QTestPrivate::qtestMouseButtons.setFlag(button, false); // the release went elsewhere
            return;
        }
        const char *what = button == Qt::LeftButton ? "left release" : "right release";
        deliver(describe(what, spot, window, at), [&] { QTest::mouseRelease(window, button, {}, local(window, at)); });
    }

    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *name;
    };

    void key()
    {
        static const Key tab{Qt::Key_Tab, {}, "Tab"};
        static const Key backtab{Qt::Key_Tab, Qt::ShiftModifier, "Shift+Tab"};
        static const Key escape{Qt::Key_Escape, {}, "Esc"};
        static const Key presses[] = {{Qt::Key_Space, {}, "Space"}, {Qt::Key_Space, {}, "Space"},
            {Qt::Key_Return, {}, "Enter"}, {Qt::Key_Enter, {}, "keypad Enter"}};
        if (!Drag::source() || !chance(30)) {
            const int roll = pick(9);
            return sendKey(roll < 2 ? escape : roll < 4 ? tab : roll < 5 ? backtab : presses[roll - 5]);
        }

        // In the middle of a drag, walk the focus from the dragged tile to some command and press
        // it: a new deal, the exit, the About window, each with the tile still held.
        const Key &step = chance(50) ? tab : backtab;
        for (int n = pick(18) + 1; n > 0; --n)
            sendKey(step);
        sendKey(presses[pick(4)]);
    }

    void sendKey(const Key &k)
    {
        // Keys go to the active window, and only to ours.
        QWindow *window = QGuiApplication::focusWindow();
        if (!window || (window != m_form1->windowHandle() && window != m_form2->windowHandle())) {
            ++m_counts.unseen;
            return;
        }
        const QString focus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                          : QStringLiteral("nothing");
        deliver(QStringLiteral("%1 on %2 (focus: %3)")
                    .arg(QLatin1String(k.name),
                        window == m_form1->windowHandle() ? QStringLiteral("Form1") : QStringLiteral("Form2"),
                        focus.isEmpty() ? QStringLiteral("a tile") : focus),
            [&] { QTest::keyClick(window, k.key, k.modifiers); });
    }

    // A whole click on one of the commands: the three of the main window, the About window's button.
    void clickCommand()
    {
        if (m_held)
            return move(Spot::Command);
        static const int weights[] = {40, 10, 35, 15}; // new game, exit, About, About's button
        int roll = pick(100);
        int which = 0;
        while (roll >= weights[which])
            roll -= weights[which++];
        QPushButton *button = which < 3 ? m_commands[which] : m_aboutButton;
        if (!button->isVisible())
            return;
        const QPoint at = pointIn(globalRect(button));
        press(Qt::LeftButton, Spot::Command, at);
        if (m_held & Qt::LeftButton)
            release(Spot::Command, at, Qt::LeftButton);
    }

    // Press, release, press, release within the double-click time: Qt adds a double-click event.
    void doubleClick(Spot spot)
    {
        if (m_held)
            return move(spot);
        const QPoint at = pointAt(spot);
        QWindow *window = route(at);
        if (!window)
            return;
        activate(window);
        deliver(describe("double click", spot, window, at),
            [&] { QTest::mouseDClick(window, Qt::LeftButton, {}, local(window, at)); });
    }

    // The window manager's close box.
    void closeBox()
    {
        QWidget *form = m_form2->isVisible() && chance(80) ? static_cast<QWidget *>(m_form2) : m_form1;
        QWindow *window = form->windowHandle();
        if (!window || !window->isVisible())
            return;
        const QLatin1String name(form == m_form1 ? "Form1" : "Form2");
        deliver(QStringLiteral("close box of %1").arg(name), [&] { window->close(); });
    }

    // The main window closed, where the program would end. Show it again, its board as it was, and go on.
    void relaunch()
    {
        m_form1->show();
        if (!QTest::qWaitForWindowExposed(m_form1))
            fail(m_index, QStringLiteral("the main window did not come back"));
        activate(m_form1->windowHandle());
    }

    // Some rounds start from a solved board, or a few moves from one, so that victories come up.
    void newRound()
    {
        const int kind = pick(3);
        if (kind == 0) {
            m_form1->Button1Click();
            rescramble();
            return;
        }
        ++m_counts.solvedRounds;
        for (int r = 1; r <= 4; ++r) {
            for (int c = 1; c <= 4; ++c) {
                if (c == 4 && r == 4)
                    continue;
                board::Tiles(c, r)->setLeft(board::cellLeft(c));
                board::Tiles(c, r)->setTop(board::cellTop(r));
            }
        }
        board::GapCol = 4;
        board::GapRow = 4;
        for (int moves = kind == 2 ? pick(3) + 1 : 0; moves > 0; --moves) {
            const auto tiles = visibleTiles(true);
            board::drop(*tiles[pick(int(tiles.size()))]);
        }
    }

    // A deal draws from the clock, so no two storms would play on the same boards. Once the deal's
    // result has been checked, the storm lays the new tiles out again from its own seed; then a
    // storm replays exactly.
    void rescramble()
    {
        std::array<int, 16> cells;
        for (int i = 0; i < 16; ++i)
            cells[i] = i;
        for (int i = 15; i > 0; --i)
            std::swap(cells[i], cells[pick(i + 1)]);
        for (int i = 0; i < 16; ++i) {
            board::Tile *tile = board::Tiles(i % 4 + 1, i / 4 + 1);
            tile->setLeft(board::cellLeft(cells[i] % 4 + 1));
            tile->setTop(board::cellTop(cells[i] / 4 + 1));
        }
        const board::Cell gap = board::cellOf(*board::Tiles(4, 4));
        board::GapCol = std::uint8_t(gap.col);
        board::GapRow = std::uint8_t(gap.row);
        if (!board::isSolvable()) { // trading two visible tiles makes it solvable
            board::Tile &a = *board::Tiles(1, 1);
            board::Tile &b = *board::Tiles(2, 1);
            const int left = a.left(), top = a.top();
            a.setLeft(b.left());
            a.setTop(b.top());
            b.setLeft(left);
            b.setTop(top);
        }
    }

    struct Snapshot {
        std::array<QPointer<TileButton>, 16> tiles;
        std::array<QPoint, 16> positions;
        board::Cell gap;
        QPointer<QWidget> dragSource;
        bool dragging;
        bool aboutShowing;
        std::uint16_t showCount;
        bool form1Showing;
        bool form1Active;
        int drops;
        int victories;
    };

    Snapshot snapshot() const
    {
        Snapshot s;
        for (int i = 0; i < 16; ++i) {
            TileButton *tile = tileAt(i % 4 + 1, i / 4 + 1);
            s.tiles[i] = tile;
            s.positions[i] = tile ? tile->pos() : QPoint();
        }
        s.gap = {board::GapCol, board::GapRow};
        s.dragSource = Drag::source();
        s.dragging = Drag::source() != nullptr;
        s.aboutShowing = m_form2->isVisible();
        s.showCount = ShowCount;
        s.form1Showing = m_form1->isVisible();
        s.form1Active = QApplication::activeWindow() == m_form1;
        s.drops = m_counts.drops;
        s.victories = m_counts.victories;
        return s;
    }

    void deliver(const QString &what, const std::function<void()> &send)
    {
        if (!m_failure.isEmpty())
            return;
        const int index = m_index++;
        m_log.push_back(QStringLiteral("#%1 %2").arg(index).arg(what));
        if (m_log.size() > 12)
            m_log.pop_front();
        ++m_counts.delivered;
        if (m_modal)
            ++m_counts.blockedEvents;

        const Snapshot before = snapshot();
        send();
        boxGone();
        QString broken = brokenInvariant();
        if (broken.isEmpty())
            broken = brokenTransition(before);
        if (!broken.isEmpty())
            fail(index, broken);
        else if (before.tiles[0].isNull())
            rescramble();
        raise(QGuiApplication::focusWindow() == m_form2->windowHandle() ? m_form2->windowHandle()
                : QGuiApplication::focusWindow() == m_form1->windowHandle() ? m_form1->windowHandle()
                                                                              : nullptr);
    }

    void fail(int index, const QString &broken)
    {
        if (!m_failure.isEmpty())
            return;
        m_failure = QStringLiteral("%1\nafter event %2 of the storm with seed %3; replay with "
                                   "KVADRELKA_STORM_SEED=%3 KVADRELKA_STORM_EVENTS=%4\nlast events:\n  %5")
                        .arg(broken)
                        .arg(index)
                        .arg(m_seed)
                        .arg(index + 1)
                        .arg(QStringList(m_log.begin(), m_log.end()).join(QStringLiteral("\n  ")));
    }

    // What must hold after every event, whatever came before.
    QString brokenInvariant() const
    {
        const auto children = m_panel->findChildren<TileButton *>(Qt::FindDirectChildrenOnly);
        if (children.size() != 16)
            return QStringLiteral("Panel1 holds %1 tiles").arg(children.size());
        int alive = 0;
        for (QWidget *widget : QApplication::allWidgets())
            alive += qobject_cast<TileButton *>(widget) != nullptr;
        if (alive != 16)
            return QStringLiteral("%1 tiles exist").arg(alive);

        bool covered[4][4] = {};
        for (int r = 1; r <= 4; ++r) {
            for (int c = 1; c <= 4; ++c) {
                const int n = 4 * (r - 1) + c;
                TileButton *tile = tileAt(c, r);
                if (!tile || !children.contains(tile))
                    return QStringLiteral("Tiles(%1, %2) is not a tile on Panel1").arg(c).arg(r);
                if (tile->tag() != n || tile->text() != QString::number(n))
                    return QStringLiteral("tile %1 reads \"%2\", tag %3").arg(n).arg(tile->text()).arg(tile->tag());
                if (tile->size() != QSize(board::CellSize, board::CellSize))
                    return QStringLiteral("tile %1 is %2 x %3").arg(n).arg(tile->width()).arg(tile->height());
                if (n == 16) {
                    if (!tile->isHidden())
                        return QStringLiteral("tile 16 is showing");
                    continue;
                }
                if (tile->isHidden())
                    return QStringLiteral("tile %1 is hidden").arg(n);
                const QPoint at = tile->pos();
                if (at.x() % 50 || at.y() % 50 || at.x() < 0 || at.x() > 150 || at.y() < 0 || at.y() > 150)
                    return QStringLiteral("tile %1 stands off the grid at (%2, %3)").arg(n).arg(at.x()).arg(at.y());
                bool &cell = covered[at.x() / 50][at.y() / 50];
                if (cell)
                    return QStringLiteral("tile %1 shares cell (%2, %3)")
                        .arg(n).arg(at.x() / 50 + 1).arg(at.y() / 50 + 1);
                cell = true;
            }
        }
        // Fifteen tiles on fifteen different cells leave one cell bare: the gap record must name it.
        if (board::GapCol < 1 || board::GapCol > 4 || board::GapRow < 1 || board::GapRow > 4)
            return QStringLiteral("the gap record reads (%1, %2)").arg(board::GapCol).arg(board::GapRow);
        if (covered[board::GapCol - 1][board::GapRow - 1])
            return QStringLiteral("a tile covers the gap (%1, %2)").arg(board::GapCol).arg(board::GapRow);

        // With no box open, the window system lets input reach every window shown (Windows: the box
        // gives back the windows it disabled).
        for (QWidget *form : {static_cast<QWidget *>(m_form1), static_cast<QWidget *>(m_form2)})
            if (!m_modal && form->isVisible() && !harness::takesInput(form->windowHandle()))
                return QStringLiteral("%1 takes no input with no box open")
                    .arg(QLatin1String(form == m_form1 ? "Form1" : "Form2"));

        if (QWidget::keyboardGrabber())
            return QStringLiteral("%1 grabs the keyboard").arg(QWidget::keyboardGrabber()->objectName());
        if (QWidget *source = Drag::source()) {
            if (!children.contains(source) || source->isHidden() || !m_form1->isVisible())
                return QStringLiteral("a drag goes on from a tile that is gone from view");
            if (QWidget::mouseGrabber() != source)
                return QStringLiteral("the dragged tile does not hold the mouse");
            if (!QGuiApplication::overrideCursor())
                return QStringLiteral("a drag shows no drag cursor");
        } else {
            if (QWidget::mouseGrabber())
                return QStringLiteral("the mouse stays grabbed after the drag");
            if (QGuiApplication::overrideCursor())
                return QStringLiteral("the drag cursor stays after the drag");
        }

        if (m_form2->isVisible()
            && m_aboutButton->text() != QString::fromUtf8(AboutCaptions[std::uint16_t(ShowCount - 1) % 3]))
            return QStringLiteral("the About button reads \"%1\" at showing %2")
                .arg(m_aboutButton->text()).arg(ShowCount);
        return {};
    }

    // What one event may change: a deal replaces all the tiles; otherwise at most one tile moves,
    // from beside the gap into it, and only by a drop; a drop that leaves the board solved shows
    // the victory box, and no other event does.
    QString brokenTransition(const Snapshot &before)
    {
        const int drops = m_counts.drops - before.drops;
        const int victories = m_counts.victories - before.victories;
        if (drops > 1)
            return QStringLiteral("one event made %1 drops").arg(drops);
        if (!before.dragging && drops)
            return QStringLiteral("a drop without a drag");

        int gone = 0;
        for (const auto &tile : before.tiles)
            gone += tile.isNull();
        if (gone) {
            if (gone != 16)
                return QStringLiteral("a deal left %1 of the old tiles").arg(16 - gone);
            if (drops || victories)
                return QStringLiteral("a deal and a drop in one event");
            ++m_counts.deals;
        } else {
            int moved = -1;
            for (int i = 0; i < 16; ++i) {
                if (before.tiles[i]->pos() == before.positions[i])
                    continue;
                if (moved >= 0)
                    return QStringLiteral("tiles %1 and %2 both moved").arg(moved + 1).arg(i + 1);
                moved = i;
            }
            const board::Cell gap{board::GapCol, board::GapRow};
            if (moved >= 0) {
                const board::Cell from{before.positions[moved].x() / 50 + 1, before.positions[moved].y() / 50 + 1};
                const int distance = std::abs(from.col - before.gap.col) + std::abs(from.row - before.gap.row);
                if (!drops)
                    return QStringLiteral("tile %1 moved without a drop").arg(moved + 1);
                if (distance != 1)
                    return QStringLiteral("tile %1 jumped from (%2, %3), not beside the gap (%4, %5)")
                        .arg(moved + 1).arg(from.col).arg(from.row).arg(before.gap.col).arg(before.gap.row);
                if (!(board::cellOf(*before.tiles[moved]) == before.gap) || !(gap == from))
                    return QStringLiteral("tile %1 and the gap did not trade cells").arg(moved + 1);
                ++m_counts.moves;
            } else if (!(gap == before.gap)) {
                return QStringLiteral("the gap moved with no tile");
            }
            const int expected = drops && board::isSolved() ? 1 : 0;
            if (victories != expected)
                return QStringLiteral("%1 victory boxes after %2 drops on a %3 board")
                    .arg(victories).arg(drops).arg(QLatin1String(board::isSolved() ? "solved" : "unsolved"));
        }

        if (Drag::source() && Drag::source() != before.dragSource)
            ++m_counts.dragsStarted;
        if (Drag::source() && Drag::source() == before.dragSource && before.form1Active
            && QApplication::activeWindow() != m_form1)
            return QStringLiteral("the drag outlived the main window's deactivation");
        if (!before.aboutShowing && m_form2->isVisible()) {
            ++m_counts.aboutShowings;
            if (ShowCount != std::uint16_t(before.showCount + 1))
                return QStringLiteral("showing the About window took ShowCount from %1 to %2")
                    .arg(before.showCount).arg(ShowCount);
        } else if (ShowCount != before.showCount) {
            return QStringLiteral("ShowCount went from %1 to %2 with no new showing")
                .arg(before.showCount).arg(ShowCount);
        }
        if (before.form1Showing && !m_form1->isVisible())
            ++m_counts.exits;
        const bool command = gone || (!before.aboutShowing && m_form2->isVisible())
            || (before.form1Showing && !m_form1->isVisible());
        if (before.dragging && !Drag::source() && command)
            ++m_counts.interruptedDrags;
        return {};
    }

    // Runs inside the victory box's own loop: a few events at the windows it blocks, then the box
    // is dismissed the way a user would, by Esc, Enter, Space, a click on OK or the close box. Qt's
    // box has gone when that returns; the system's own (Windows) reads the input in its own loop,
    // once this returns to it, and must be gone soon after.
    void answerModal()
    {
        if (m_modal) {
            watchAnswer();
            return;
        }
        QWidget *modal = QApplication::activeModalWidget();
        auto *box = qobject_cast<QMessageBox *>(modal);
        harness::NativeBox native;
        if (modal && !box) {
            fail(m_index, QStringLiteral("an unexpected modal window %1").arg(modal->metaObject()->className()));
            modal->close();
            return;
        }
        if (box && (!box->isVisible() || !box->windowHandle()))
            return;
        if (!box && !harness::readNativeBox(native))
            return;
        m_modal = true;
        ++m_counts.victories;
        // As a window manager would, the box takes the focus when it opens; its OK button has it then.
        QWindow *window = box ? box->windowHandle() : nullptr;
        QString text;
        if (box) {
            window->requestActivate();
            if (!QTest::qWaitFor([window] { return QGuiApplication::focusWindow() == window; }, 1000))
                fail(m_index, QStringLiteral("the victory box never became active"));
            text = box->text();
        } else {
            if (!QTest::qWaitFor([&native] { return harness::readNativeBox(native) && native.active; }, 1000))
                fail(m_index, QStringLiteral("the victory box never became active"));
            if (native.othersEnabled)
                fail(m_index, QStringLiteral("a window of the program takes input while the victory box is open"));
            text = native.text;
        }
        if (text != QStringLiteral("Победа"))
            fail(m_index, QStringLiteral("a message box says \"%1\"").arg(text));
        else if (!board::isSolved())
            fail(m_index, QStringLiteral("\"Победа\" on an unsolved board"));
        else if (Drag::source() || QWidget::mouseGrabber() || QGuiApplication::overrideCursor())
            fail(m_index, QStringLiteral("the drag is still on under the victory box"));

        for (int n = pick(4); n > 0 && m_failure.isEmpty(); --n) {
            const int roll = pick(3);
            if (roll == 0)
                move(pickSpot(MoveSpots));
            else if (roll == 1)
                press(chance(80) ? Qt::LeftButton : Qt::RightButton, pickSpot(PressSpots));
            else
                release(pickSpot(ReleaseSpots));
        }
        if (Drag::source())
            fail(m_index, QStringLiteral("a drag started behind the victory box"));

        const int way = pick(m_held ? 3 : 5);
        static const char *const ways[] = {"Esc", "Enter", "the close box", "Space", "a click on OK"};
        if (!box) {
            static const harness::BoxInput inputs[] = {harness::BoxInput::Escape, harness::BoxInput::Enter,
                harness::BoxInput::CloseBox, harness::BoxInput::Space, harness::BoxInput::ClickOk};
            if (!harness::sendToNativeBox(inputs[way]))
                fail(m_index, QStringLiteral("the victory box has no OK"));
            m_answer = ways[way];
            m_answered.start();
            return;
        }
        if (way == 0) {
            QTest::keyClick(window, Qt::Key_Escape);
        } else if (way == 1) {
            QTest::keyClick(window, Qt::Key_Return);
        } else if (way == 2) {
            window->close();
        } else if (way == 3) {
            QTest::keyClick(window, Qt::Key_Space);
        } else {
            QAbstractButton *ok = box->button(QMessageBox::Ok);
            const QPoint at = ok->mapTo(box, ok->rect().center());
            QTest::mouseClick(window, Qt::LeftButton, {}, at);
        }
        if (box->isVisible()) {
            fail(m_index, QStringLiteral("the victory box stayed open after %1").arg(ways[way]));
            box->done(QMessageBox::Ok);
        }
        m_modal = false;
    }

    // The system's own box, answered, while its loop still runs: one that outlives the answer by
    // seconds has ignored it, and is closed with its OK so that the storm can report that.
    void watchAnswer()
    {
        if (!m_answer || !m_answered.isValid() || m_answered.elapsed() < 5000)
            return;
        harness::NativeBox native;
        if (harness::answerNativeBox(native))
            fail(m_index, QStringLiteral("the victory box stayed open after %1").arg(QLatin1String(m_answer)));
        m_answered.invalidate();
    }

    // Called when the event that opened the system's box has returned: the box has gone.
    void boxGone()
    {
        if (!m_modal || !m_answer)
            return;
        harness::NativeBox native;
        if (harness::readNativeBox(native))
            fail(m_index, QStringLiteral("the victory box is still open after the drop that showed it"));
        m_modal = false;
        m_answer = nullptr;
    }

    const quint32 m_seed;
    const int m_events;
    std::mt19937 m_random;
    TForm1 *const m_form1;
    TForm2 *const m_form2;
    DropPanel *const m_panel;
    QList<QPushButton *> m_commands;
    QPushButton *m_aboutButton = nullptr;
    QTimer m_modalWatch;

    Qt::MouseButtons m_held;
    QPointer<QWindow> m_pressWindow;
    std::vector<QWindow *> m_stack; // front is on top
    bool m_modal = false;
    const char *m_answer = nullptr; // how the system's box was answered, while its loop still runs
    QElapsedTimer m_answered;

    int m_index = 0;
    std::deque<QString> m_log;
    QString m_failure;
    Counts m_counts;
};

class StormTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        previousHandler = qInstallMessageHandler(quietExpectedWarnings);
        // As the program starts: the main window first (it deals), then the About window.
        m_form1 = std::make_unique<TForm1>();
        Form1 = m_form1.get();
        m_form2 = std::make_unique<TForm2>();
        Form2 = m_form2.get();
        m_form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form1.get()));
        m_form1->windowHandle()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_form1.get()));
    }

    void cleanupTestCase()
    {
        Form2 = nullptr;
        m_form2.reset();
        Form1 = nullptr;
        m_form1.reset();
        qInstallMessageHandler(previousHandler);
        QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window outlived the test");
    }

    void boardAndDragHoldThroughTheStorm()
    {
        const quint32 seed = seedFromEnvironment();
        const int events = eventsFromEnvironment();
        Storm storm(seed, events, m_form1.get(), m_form2.get());
        QVERIFY(storm.isWired());

        QElapsedTimer clock;
        clock.start();
        const QString failure = storm.run();
        const auto &n = storm.counts();
        qInfo("seed %u: %d events in %lld ms; %d more went to no window of ours; %d drags, %d drops, %d moves, "
              "%d victories, %d deals, %d About showings, %d exits, %d drags cut short by a command, %d rounds "
              "from a solved board, %d events behind the box",
            seed, n.delivered, qint64(clock.elapsed()), n.unseen, n.dragsStarted, n.drops, n.moves, n.victories,
            n.deals, n.aboutShowings, n.exits, n.interruptedDrags, n.solvedRounds, n.blockedEvents);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(n.delivered >= events);

        // A full-length storm that never reached the paths it is for would prove nothing.
        if (events >= DefaultEvents) {
            QVERIFY(n.moves >= 100);
            QVERIFY(n.victories >= 5);
            QVERIFY(n.deals >= 5);
            QVERIFY(n.aboutShowings >= 5);
            QVERIFY(n.exits >= 1);
            QVERIFY(n.interruptedDrags >= 3);
            QVERIFY(n.blockedEvents >= 1);
        }
    }

private:
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TForm2> m_form2;
};

QTEST_MAIN(StormTest)
#include "storm_test.moc"
