// Two screens side by side: the About window comes onto the active window's screen, and "Победа" opens centred on the main window's.
#include "harness.h"

#include "Unit1.h"
#include "Unit2.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

using namespace harness;

namespace {

constexpr QPoint MainDesigned(319, 194);
constexpr QPoint AboutDesigned(415, 252);

QScreen *screen(int index)
{
    return QGuiApplication::screens().at(index);
}

// A place given relative to a screen's top-left corner, on the screen.
QPoint on(int index, QPoint place)
{
    return screen(index)->geometry().topLeft() + place;
}

// Puts the main window's frame at `place` and makes it the active window, as the user would.
bool putMainWindow(QPoint place)
{
    Form1->move(place);
    Form1->activateWindow();
    return Form1->frameGeometry().topLeft() == place && QTest::qWaitForWindowActive(Form1);
}

bool pressAbout()
{
    QTest::mouseClick(mainWindow(), Qt::LeftButton, {}, centreOf(button(Form1, "Button3")));
    return Form2->isVisible() && QTest::qWaitForWindowActive(Form2);
}

} // namespace

class ScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        watchBindingWarnings();
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(screen(0)->geometry().topLeft(), QPoint(0, 0));
    }
    void init()
    {
        ShowCount = 0;
        QVERIFY(openWindows());
    }
    void cleanup()
    {
        const QString problems = endTest();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // The About window is shown with the main window on `first`, perhaps moved by the user to
    // `moved` on that screen and closed, then shown again with the main window on `second`.
    // It keeps its place on its screen, and comes to the same place on the active window's
    // screen when that is another.
    void aboutWindowFollowsTheActiveWindow_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<QPoint>("moved"); // (0, 0): not moved
        QTest::addColumn<int>("second"); // -1: shown once
        QTest::addColumn<int>("expectedScreen");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("both on screen 1") << 0 << QPoint() << -1 << 0 << AboutDesigned;
        QTest::newRow("main window on screen 2") << 1 << QPoint() << -1 << 1 << AboutDesigned;
        QTest::newRow("main window gone to screen 2 between showings") << 0 << QPoint() << 1 << 1 << AboutDesigned;
        QTest::newRow("moved on screen 2, main window still there") << 1 << QPoint(600, 500) << 1 << 1 << QPoint(600, 500);
        QTest::newRow("moved on screen 2, main window back on screen 1") << 1 << QPoint(600, 500) << 0 << 0 << QPoint(600, 500);
    }
    void aboutWindowFollowsTheActiveWindow()
    {
        QFETCH(int, first);
        QFETCH(QPoint, moved);
        QFETCH(int, second);
        QFETCH(int, expectedScreen);
        QFETCH(QPoint, expected);

        QVERIFY(putMainWindow(on(first, MainDesigned)));
        QVERIFY(pressAbout());
        if (second >= 0) {
            if (!moved.isNull())
                Form2->move(on(first, moved));
            Form2->close();
            QVERIFY(putMainWindow(on(second, MainDesigned)));
            QVERIFY(pressAbout());
        }

        QCOMPARE(Form2->frameGeometry().topLeft(), on(expectedScreen, expected));
        QCOMPARE(Form2->size(), QSize(218, 62));
    }

    // Pressed again while it is open, it only comes to the front: it stays on its screen.
    void openAboutWindowStaysOnItsScreen()
    {
        QVERIFY(pressAbout());
        QVERIFY(putMainWindow(on(1, MainDesigned)));

        QVERIFY(pressAbout());

        QCOMPARE(Form2->frameGeometry().topLeft(), AboutDesigned);
    }

    void victoryBoxIsCentredOnTheMainWindowsScreen_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("screen 1") << 0;
        QTest::newRow("screen 2") << 1;
    }
    void victoryBoxIsCentredOnTheMainWindowsScreen()
    {
        QFETCH(int, index);
        QVERIFY(putMainWindow(on(index, MainDesigned)));
        arrange(swapped(solvedLayout(), {3, 4}, {4, 4}));
        BoxWatcher watcher;

        drag(cellCentre({4, 4}), cellCentre({3, 4}));

        QCOMPARE(watcher.seen().size(), 1);
        const QRect frame = watcher.seen().first().frame;
        const QRect area = screen(index)->availableGeometry();
        // Twice the centres, so that odd sizes compare exactly; within 2 pixels.
        const QPoint off = frame.topLeft() * 2 + QPoint(frame.width(), frame.height())
            - (area.topLeft() * 2 + QPoint(area.width(), area.height()));
        QVERIFY2(qAbs(off.x()) <= 4 && qAbs(off.y()) <= 4,
            qPrintable(QStringLiteral("frame %1,%2 %3x%4 on the screen %5,%6 %7x%8")
                           .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                           .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));
    }
};

QTEST_MAIN(ScreensTest)
#include "screens_test.moc"
