// Dragging tiles with the real mouse: where a drop is taken, what moves, the cursor, the ends of a drag and "Победа".
#include "harness.h"

#include "Unit1.h"
#include "board.h"
#include "droppanel.h"
#include "tilebutton.h"
#include "title.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>
#include <QWindow>

using namespace harness;

namespace {

// The override cursor as a name, so a failure says which one it was.
QString cursorNow()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    if (!cursor)
        return QStringLiteral("none");
    switch (cursor->shape()) {
    case Qt::DragMoveCursor: return QStringLiteral("drag");
    case Qt::ForbiddenCursor: return QStringLiteral("forbidden");
    default: return QStringLiteral("shape %1").arg(int(cursor->shape()));
    }
}

// Where a drop lands, by name: so the rows of a table say it in words.
QPoint pointFor(const QString &target, QPoint from)
{
    if (target == QLatin1String("the dragged tile"))
        return cellCentre(from);
    if (target == QLatin1String("another tile"))
        return cellCentre({1, 1});
    if (target == QLatin1String("the edge of a tile"))
        return cellCentre({2, 1}) + QPoint(24, 24);
    if (target.startsWith(QLatin1String("Button")))
        return centreOf(button(Form1, target.toLatin1()));
    if (target == QLatin1String("outside the window"))
        return QPoint(-40, 100);
    return {};
}

} // namespace

struct ButtonIconStyle : QProxyStyle {
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
        QStyleHintReturn *returnData) const override
    {
        return hint == SH_DialogButtonBox_ButtonsHaveIcons
            ? 1
            : QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

class DragTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        watchBindingWarnings();
        QApplication::setStyle(new ButtonIconStyle); // as desktops whose dialog buttons carry icons
    }
    void init() { QVERIFY(openWindows()); }
    void cleanup()
    {
        const QString cursor = cursorNow();
        const bool grabbed = QWidget::mouseGrabber() != nullptr;
        const QString problems = endTest();
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        QCOMPARE(cursor, QStringLiteral("none"));
        QVERIFY(!grabbed);
    }

    // Only a side neighbour moves; the edge rows check the sides are not formed with wrapping.
    void dropIntoTheGap_data()
    {
        QTest::addColumn<QPoint>("gap");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<bool>("moves");
        QTest::newRow("from below") << QPoint(2, 2) << QPoint(2, 3) << true;
        QTest::newRow("from above") << QPoint(2, 2) << QPoint(2, 1) << true;
        QTest::newRow("from the right") << QPoint(2, 2) << QPoint(3, 2) << true;
        QTest::newRow("from the left") << QPoint(2, 2) << QPoint(1, 2) << true;
        QTest::newRow("into the corner gap") << QPoint(4, 4) << QPoint(4, 3) << true;
        QTest::newRow("out of the corner") << QPoint(1, 1) << QPoint(1, 2) << true;
        QTest::newRow("diagonal") << QPoint(2, 2) << QPoint(3, 3) << false;
        QTest::newRow("two along the row") << QPoint(2, 2) << QPoint(4, 2) << false;
        QTest::newRow("two along the column") << QPoint(2, 1) << QPoint(2, 3) << false;
        QTest::newRow("end of the row before") << QPoint(1, 2) << QPoint(4, 1) << false;
        QTest::newRow("start of the row after") << QPoint(4, 2) << QPoint(1, 3) << false;
        QTest::newRow("far corner") << QPoint(1, 1) << QPoint(4, 4) << false;
    }
    void dropIntoTheGap()
    {
        QFETCH(QPoint, gap);
        QFETCH(QPoint, from);
        QFETCH(bool, moves);
        const Layout before = reversedLayout(gap);
        arrange(before);
        BoxWatcher boxes;
        DropSpy dropped;

        drag(cellCentre(from), cellCentre(gap));

        QCOMPARE(boardNow(), describe(moves ? swapped(before, from, gap) : before));
        QCOMPARE(dropped.drops(), 1);
        QVERIFY2(!dropped.dragStillOn(), "the drop ran before the drag was over");
        QCOMPARE(boxes.seen().size(), 0);
    }

    // Every drop runs the solved test, whether or not it moved a tile; only a solved board shows the box.
    void victory_data()
    {
        QTest::addColumn<Layout>("before");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("gap");
        QTest::addColumn<bool>("moves");
        QTest::addColumn<int>("boxes");
        const Layout solved = solvedLayout();
        QTest::newRow("tile 15 comes home") << swapped(solved, {3, 4}, {4, 4}) << QPoint(4, 4) << QPoint(3, 4) << true << 1;
        QTest::newRow("tile 12 comes home") << swapped(solved, {4, 3}, {4, 4}) << QPoint(4, 4) << QPoint(4, 3) << true << 1;
        QTest::newRow("tile 1 cannot move, solved") << solved << QPoint(1, 1) << QPoint(4, 4) << false << 1;
        QTest::newRow("diagonal tile 11, solved") << solved << QPoint(3, 3) << QPoint(4, 4) << false << 1;
        QTest::newRow("tile 15 leaves") << solved << QPoint(3, 4) << QPoint(4, 4) << true << 0;
        QTest::newRow("tile 12 leaves") << solved << QPoint(4, 3) << QPoint(4, 4) << true << 0;
        QTest::newRow("all home but the gap elsewhere")
            << swapped(solved, {4, 3}, {4, 4}) << QPoint(1, 1) << QPoint(4, 3) << false << 0;
    }
    void victory()
    {
        QFETCH(Layout, before);
        QFETCH(QPoint, from);
        QFETCH(QPoint, gap);
        QFETCH(bool, moves);
        QFETCH(int, boxes);
        arrange(before);
        BoxWatcher watcher;

        drag(cellCentre(from), cellCentre(gap));

        QCOMPARE(boardNow(), describe(moves ? swapped(before, from, gap) : before));
        QCOMPARE(watcher.seen().size(), boxes);
        for (const BoxWatcher::Seen &box : watcher.seen()) {
            QCOMPARE(box.title, applicationTitle());
            QCOMPARE(box.text, QStringLiteral("Победа"));
            QCOMPARE(box.standardButtons, QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(box.buttons.size(), 1);
            QCOMPARE(box.icon, QMessageBox::NoIcon);
            QVERIFY(box.iconPixmapEmpty);
            QVERIFY(box.buttonIconsEmpty);
            QVERIFY2(box.cut.isEmpty(), qPrintable(box.cut.join(QStringLiteral("; "))));
            QVERIFY2(!box.dragStillOn, "the drag was still on while the box was up");
            QVERIFY2(!box.othersEnabled, "another window of the program took input while the box was up");
        }
    }

    // The box belongs to the main window, and when a window it blocks takes the focus (a press on it,
    // where the window system gives the focus on a press) the box comes back with the focus.
    void victoryBoxComesBackWhenItsWindowTakesTheFocus()
    {
        if (QGuiApplication::platformName() == QLatin1String("windows"))
            QSKIP("Windows' own box: Windows brings it forward itself");
        arrange(swapped(solvedLayout(), {3, 4}, {4, 4}));
        QWidget *parent = nullptr;
        bool mainHadFocus = false, boxHadItBack = false;
        QElapsedTimer sinceMainAsked;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            const bool boxHasFocus = QGuiApplication::focusWindow() == box->windowHandle();
            if (!sinceMainAsked.isValid()) {
                if (!boxHasFocus)
                    return;
                parent = box->parentWidget();
                QSignalSpy focus(qGuiApp, &QGuiApplication::focusWindowChanged);
                mainWindow()->requestActivate();
                if (focus.isEmpty())
                    focus.wait(1000);
                sinceMainAsked.start();
                mainHadFocus = !focus.isEmpty() && focus.first().first().value<QWindow *>() == mainWindow();
                return;
            }
            boxHadItBack = boxHasFocus;
            if (boxHadItBack || sinceMainAsked.hasExpired(1000))
                box->button(QMessageBox::Ok)->click();
        });
        poll.start(5);

        drag(cellCentre({4, 4}), cellCentre({3, 4}));

        QCOMPARE(parent, static_cast<QWidget *>(Form1));
        QVERIFY2(mainHadFocus, "the main window never took the focus from the box");
        QVERIFY2(boxHadItBack, "the box did not take the focus back");
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    // The widget under the pointer is looked for in the dragging window alone: where another window of
    // the program stands by Qt's reckoning does not matter (a Wayland client cannot know it, and Qt puts
    // every window at the screen's corner there). Where the window system knows, as X11 and Windows do,
    // the window on top decides; the end-to-end tiers check that.
    void anotherWindowsPlaceDoesNotHideTheGap()
    {
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QSKIP("here the window system says which window is on top");
        const QPoint gap(2, 1);
        const Layout before = reversedLayout(gap);
        arrange(before);
        QWidget other;
        other.setWindowFlags(Qt::Window);
        other.setGeometry(QRect(Form1->mapToGlobal(cellCentre(gap)) - QPoint(40, 40), QSize(80, 80)));
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));

        drag(cellCentre({2, 2}), cellCentre(gap));

        QCOMPARE(boardNow(), describe(swapped(before, {2, 2}, gap)));
    }

    // On a solved board a taken drop would at least show "Победа", so these show that none is taken.
    void dropElsewhereChangesNothing_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("on the dragged tile") << "the dragged tile";
        QTest::newRow("on another tile") << "another tile";
        QTest::newRow("on the edge of a tile") << "the edge of a tile";
        QTest::newRow("on Новая игра") << "Button1";
        QTest::newRow("on В ы х о д") << "Button2";
        QTest::newRow("on О программе") << "Button3";
        QTest::newRow("outside the window") << "outside the window";
    }
    void dropElsewhereChangesNothing()
    {
        QFETCH(QString, target);
        const Layout before = solvedLayout();
        arrange(before);
        const QPoint from(4, 3);
        const QList<TileButton *> tilesBefore = tiles();
        QSignalSpy commands1(button(Form1, "Button1"), &QPushButton::clicked);
        QSignalSpy commands2(button(Form1, "Button2"), &QPushButton::clicked);
        QSignalSpy commands3(button(Form1, "Button3"), &QPushButton::clicked);
        BoxWatcher boxes;
        DropSpy dropped;

        drag(cellCentre(from), pointFor(target, from));

        QCOMPARE(boardNow(), describe(before));
        QCOMPARE(dropped.drops(), 0);
        QCOMPARE(boxes.seen().size(), 0);
        QCOMPARE(tiles(), tilesBefore);
        QCOMPARE(commands1.count() + commands2.count() + commands3.count(), 0);
        QVERIFY(Form1->isVisible());
    }

    // The cursor says where a drop would be taken: over the gap only, never over a tile,
    // the dragged one included, where every drag starts.
    void cursorFollowsThePointer()
    {
        arrange(reversedLayout({2, 2}));
        const QPoint from = cellCentre({2, 3});
        QStringList seen;

        QTest::mousePress(mainWindow(), Qt::LeftButton, {}, from);
        seen << cursorNow();
        for (const QPoint to : {cellCentre({2, 2}), cellCentre({3, 3}), from, centreOf(button(Form1, "Button1")),
                 cellCentre({2, 2}) + QPoint(20, -20), QPoint(-40, 100), cellCentre({2, 2})}) {
            QTest::mouseMove(mainWindow(), to);
            seen << cursorNow();
        }
        QTest::mouseRelease(mainWindow(), Qt::LeftButton, {}, cellCentre({2, 2}));

        QCOMPARE(seen, QStringList({"forbidden", "drag", "forbidden", "forbidden", "forbidden", "drag",
                           "forbidden", "drag"}));
    }

    // However a drag ends, the cursor and the mouse are given back at once, and only a release
    // over the gap drops. After Esc or the right button the left one is still held: its release
    // must drop nothing, neither late nor a second time (the tile would go back).
    void everyEndRestoresCursorAndMouse_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("moves");
        QTest::newRow("left release over the gap") << "left over the gap" << true;
        QTest::newRow("right release over the gap") << "right over the gap" << true;
        QTest::newRow("left release over a tile") << "left over a tile" << false;
        QTest::newRow("left release outside") << "left outside" << false;
        QTest::newRow("Esc over the gap") << "Esc" << false;
    }
    void everyEndRestoresCursorAndMouse()
    {
        QFETCH(QString, end);
        QFETCH(bool, moves);
        const QPoint gap(2, 2), from(2, 3);
        const Layout before = reversedLayout(gap);
        arrange(before);
        BoxWatcher boxes;
        DropSpy dropped;

        QTest::mousePress(mainWindow(), Qt::LeftButton, {}, cellCentre(from));
        QTest::mouseMove(mainWindow(), cellCentre(gap));
        const QString cursorDuring = cursorNow();
        const bool grabbedDuring = QWidget::mouseGrabber() != nullptr;

        QPoint at = cellCentre(gap);
        if (end == QLatin1String("left over a tile"))
            at = cellCentre({3, 3});
        else if (end == QLatin1String("left outside"))
            at = QPoint(-40, 100);
        QTest::mouseMove(mainWindow(), at);
        if (end == QLatin1String("right over the gap")) {
            QTest::mousePress(mainWindow(), Qt::RightButton, {}, at);
            QTest::mouseRelease(mainWindow(), Qt::RightButton, {}, at);
        } else if (end == QLatin1String("Esc")) {
            QTest::keyClick(mainWindow(), Qt::Key_Escape);
        } else {
            QTest::mouseRelease(mainWindow(), Qt::LeftButton, {}, at);
        }
        const QString cursorAfter = cursorNow();
        const bool grabbedAfter = QWidget::mouseGrabber() != nullptr;
        const QString boardAfter = boardNow();
        if (end == QLatin1String("right over the gap") || end == QLatin1String("Esc")) {
            QTest::mouseMove(mainWindow(), cellCentre(gap) + QPoint(5, 5));
            QTest::mouseRelease(mainWindow(), Qt::LeftButton, {}, cellCentre(gap) + QPoint(5, 5));
        }

        const QString expected = describe(moves ? swapped(before, from, gap) : before);
        QCOMPARE(cursorDuring, QStringLiteral("drag"));
        QVERIFY(grabbedDuring);
        QCOMPARE(cursorAfter, QStringLiteral("none"));
        QVERIFY(!grabbedAfter);
        QCOMPARE(boardAfter, expected);
        QCOMPARE(boardNow(), expected);
        QCOMPARE(dropped.drops(), moves ? 1 : 0);
        QCOMPARE(boxes.seen().size(), 0);
    }

    // Tiles are dragged, never pressed: no way of using the mouse on them gives a press or a click.
    void noTileIsEverPressed_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::newRow("click in place") << "click";
        QTest::newRow("double click") << "double click";
        QTest::newRow("right click") << "right click";
        QTest::newRow("drag onto another tile") << "drag onto a tile";
        QTest::newRow("drag into the gap") << "drag into the gap";
    }
    void noTileIsEverPressed()
    {
        QFETCH(QString, gesture);
        arrange(reversedLayout({2, 2}));
        TileButton *dragged = tileAt({2, 3});
        const QPoint at = cellCentre({2, 3});
        TilePresses presses;
        BoxWatcher boxes;

        if (gesture == QLatin1String("click"))
            QTest::mouseClick(mainWindow(), Qt::LeftButton, {}, at);
        else if (gesture == QLatin1String("double click"))
            QTest::mouseDClick(mainWindow(), Qt::LeftButton, {}, at);
        else if (gesture == QLatin1String("right click"))
            QTest::mouseClick(mainWindow(), Qt::RightButton, {}, at);
        else if (gesture == QLatin1String("drag onto a tile"))
            drag(at, cellCentre({1, 1}));
        else
            drag(at, cellCentre({2, 2}));

        QCOMPARE(presses.count(), 0);
        QVERIFY(!dragged->isDown());
        QCOMPARE(boxes.seen().size(), 0);
    }
};

QTEST_MAIN(DragTest)
#include "drag_test.moc"
