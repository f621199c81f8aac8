// The main window: its frame and layout, the deal on the board, the keyboard, "Новая игра" and "В ы х о д".
#include "harness.h"

#include "Unit1.h"
#include "board.h"
#include "droppanel.h"
#include "tilebutton.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <set>
#include <vector>

using namespace harness;

namespace {

QString nameOf(QWidget *widget)
{
    if (auto *t = qobject_cast<TileButton *>(widget))
        return QStringLiteral("tile %1").arg(t->text());
    return widget ? widget->objectName() : QStringLiteral("nothing");
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { watchBindingWarnings(); }
    void init() { QVERIFY(openWindows()); }
    void cleanup()
    {
        const QString problems = endTest();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void isAFixedDialogWhereItWasDesigned()
    {
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Квадрелька"));
        QCOMPARE(Form1->size(), QSize(216, 283));
        QCOMPARE(Form1->minimumSize(), QSize(216, 283));
        QCOMPARE(Form1->maximumSize(), QSize(216, 283));
        QCOMPARE(Form1->frameGeometry().topLeft(), QPoint(319, 194));
        const Qt::WindowFlags flags = Form1->windowFlags();
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
    }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::newRow("board panel") << "Panel1" << QRect(8, 8, 200, 200) << QString();
        QTest::newRow("new game") << "Button1" << QRect(8, 216, 97, 25) << "Новая игра";
        QTest::newRow("exit") << "Button2" << QRect(8, 248, 201, 25) << "В ы х о д";
        QTest::newRow("about") << "Button3" << QRect(112, 216, 97, 25) << "О программе";
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        auto *control = Form1->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
        QVERIFY(control);
        QCOMPARE(control->geometry(), geometry);
        QVERIFY(control->isVisible());
        if (auto *pushButton = qobject_cast<QPushButton *>(control))
            QCOMPARE(pushButton->text(), text);
        else
            QVERIFY(qobject_cast<DropPanel *>(control));
    }

    // Fifteen visible tiles on fifteen different cells, tile 16 hidden on the sixteenth, and the
    // gap record naming that cell; over many deals, so most gap cells come up.
    void everyDealCoversThePanelButTheGap()
    {
        std::set<std::pair<int, int>> gaps;
        for (int deal = 0; deal < 40; ++deal) {
            if (deal > 0)
                Form1->Button1Click();
            QCOMPARE(tiles().size(), 16);
            std::set<std::pair<int, int>> covered;
            for (int n = 1; n <= 16; ++n) {
                TileButton *t = tile(n);
                QVERIFY(t);
                QCOMPARE(t->parentWidget(), panel());
                QCOMPARE(t->text(), QString::number(n));
                QCOMPARE(t->size(), QSize(50, 50));
                QCOMPARE(t->x() % 50, 0);
                QCOMPARE(t->y() % 50, 0);
                QVERIFY(t->x() >= 0 && t->x() <= 150 && t->y() >= 0 && t->y() <= 150);
                QCOMPARE(t->isVisible(), n != 16);
                covered.insert({t->x(), t->y()});
            }
            QCOMPARE(covered.size(), 16u);
            const board::Cell hidden = board::cellOf(*tile(16));
            QCOMPARE(int(board::GapCol), hidden.col);
            QCOMPARE(int(board::GapRow), hidden.row);
            QCOMPARE(tileAt({hidden.col, hidden.row}), nullptr);
            gaps.insert({hidden.col, hidden.row});
        }
        QVERIFY(gaps.size() > 1); // the deals differ
    }

    void newGameDealsAfresh()
    {
        std::vector<QPointer<TileButton>> old;
        for (int n = 1; n <= 16; ++n)
            old.emplace_back(tile(n));

        QTest::mouseClick(mainWindow(), Qt::LeftButton, {}, centreOf(button(Form1, "Button1")));

        for (const auto &t : old)
            QVERIFY(t.isNull());
        QCOMPARE(tiles().size(), 16);
        QCOMPARE(Form1->findChildren<TileButton *>().size(), 16);
        for (int n = 1; n <= 16; ++n)
            QVERIFY(tiles().contains(tile(n)));
        QCOMPARE(QApplication::focusWidget(), tile(1));
    }

    // Tab runs through tiles 1 .. 15 (16 is hidden) and the three commands, never the panel,
    // from tile 1, which has the focus when the window opens and after every deal.
    void tabOrder_data()
    {
        QTest::addColumn<int>("newGames");
        QTest::newRow("first showing") << 0;
        QTest::newRow("after a new game") << 1;
        QTest::newRow("after three new games") << 3;
    }
    void tabOrder()
    {
        QFETCH(int, newGames);
        for (int i = 0; i < newGames; ++i)
            QTest::mouseClick(mainWindow(), Qt::LeftButton, {}, centreOf(button(Form1, "Button1")));
        QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("tile 1"));

        QStringList expected;
        for (int n = 2; n <= 15; ++n)
            expected << QStringLiteral("tile %1").arg(n);
        expected << "Button1" << "Button2" << "Button3" << "tile 1";
        QStringList visited;
        for (int i = 0; i < expected.size(); ++i) {
            QTest::keyClick(mainWindow(), Qt::Key_Tab);
            visited << nameOf(QApplication::focusWidget());
        }
        QCOMPARE(visited, expected);
        QVERIFY(!(panel()->focusPolicy() & Qt::TabFocus));
    }

    // A tile next to the gap, focused: the keys that press buttons neither press it nor move it.
    void keysDoNothingOnATile_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Return") << int(Qt::Key_Return);
    }
    void keysDoNothingOnATile()
    {
        QFETCH(int, key);
        const Layout layout = reversedLayout({2, 2});
        arrange(layout);
        TileButton *focused = tileAt({2, 3});
        focused->setFocus();
        QCOMPARE(QApplication::focusWidget(), focused);
        TilePresses presses;
        BoxWatcher boxes;

        QTest::keyClick(mainWindow(), Qt::Key(key));

        QCOMPARE(presses.count(), 0);
        QCOMPARE(boardNow(), describe(layout));
        QCOMPARE(tiles().size(), 16);
        QVERIFY(tiles().contains(focused));
        QCOMPARE(QApplication::focusWidget(), focused);
        QVERIFY(boxes.seen().isEmpty());
    }

    void keysPressACommand_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("key");
        QTest::newRow("Новая игра, Space") << "Button1" << int(Qt::Key_Space);
        QTest::newRow("Новая игра, Enter") << "Button1" << int(Qt::Key_Enter);
        QTest::newRow("Новая игра, Return") << "Button1" << int(Qt::Key_Return);
        QTest::newRow("О программе, Space") << "Button3" << int(Qt::Key_Space);
        QTest::newRow("О программе, Enter") << "Button3" << int(Qt::Key_Enter);
    }
    void keysPressACommand()
    {
        QFETCH(QString, name);
        QFETCH(int, key);
        QPushButton *command = button(Form1, name.toLatin1());
        command->setFocus();
        QCOMPARE(QApplication::focusWidget(), command);
        QSignalSpy clicked(command, &QPushButton::clicked);

        QTest::keyClick(mainWindow(), Qt::Key(key));

        QCOMPARE(clicked.count(), 1);
    }

    void exitEndsTheProgram()
    {
        QCOMPARE(runLoop([] { QTest::mouseClick(mainWindow(), Qt::LeftButton, {}, centreOf(button(Form1, "Button2"))); }), 0);
        QVERIFY(!Form1->isVisible());
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
