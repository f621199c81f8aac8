// The main window: its frame and layout, the deal on the board, the keyboard, "Новая игра" and "В ы х о д".
#include "harness.h"
#include "nativebox.h"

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

#include <algorithm>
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

QStringList tileNames(int first, int last)
{
    QStringList names;
    for (int n = first; n <= last; ++n)
        names << QStringLiteral("tile %1").arg(n);
    return names;
}

// Presses Tab (or Shift+Tab) `steps` times; where the focus went after each.
QStringList tabWalk(int steps, Qt::KeyboardModifiers modifiers = {})
{
    QStringList visited;
    for (int i = 0; i < steps; ++i) {
        QTest::keyClick(mainWindow(), Qt::Key_Tab, modifiers);
        visited << nameOf(QApplication::focusWidget());
    }
    return visited;
}

// The tab stops of the main window's focus chain, from the window on: the order Tab follows
// from wherever the focus is, and the first stop for a window activated with nothing focused.
QStringList focusChain()
{
    QStringList stops;
    for (QWidget *w = Form1->nextInFocusChain(); w && w != Form1; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            stops << nameOf(w);
    return stops;
}

std::vector<QPointer<TileButton>> dealtTiles()
{
    std::vector<QPointer<TileButton>> dealt;
    for (int n = 1; n <= 16; ++n)
        dealt.emplace_back(tile(n));
    return dealt;
}

bool allFreed(const std::vector<QPointer<TileButton>> &dealt)
{
    return std::all_of(dealt.begin(), dealt.end(), [](const QPointer<TileButton> &t) { return t.isNull(); });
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
        QCOMPARE(framePosition(Form1), QPoint(319, 194));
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

    // Whatever face and style the desktop gives, no number and no command is cut.
    void textsAreDrawnWhole()
    {
        QStringList cut;
        for (TileButton *t : tiles()) {
            if (t->isVisible())
                cut << cutText(t);
        }
        for (const char *name : {"Button1", "Button2", "Button3"})
            cut << cutText(button(Form1, name));
        cut.removeAll(QString());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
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
        const std::vector<QPointer<TileButton>> old = dealtTiles();

        QTest::mouseClick(mainWindow(), Qt::LeftButton, {}, centreOf(button(Form1, "Button1")));

        QVERIFY(allFreed(old));
        QCOMPARE(tiles().size(), 16);
        QCOMPARE(Form1->findChildren<TileButton *>().size(), 16);
        for (int n = 1; n <= 16; ++n)
            QVERIFY(tiles().contains(tile(n)));
    }

    // Tile 1 has the focus when the window first opens; Tab runs through tiles 1 .. 15 (16 is
    // hidden) and then the three commands, never the panel.
    void tabOrderFromTheStart()
    {
        QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("tile 1"));
        QStringList expected = tileNames(2, 15);
        expected << "Button1" << "Button2" << "Button3" << "tile 1";
        QCOMPARE(tabWalk(expected.size()), expected);
        QCOMPARE(focusChain(), tileNames(1, 16) + QStringList({"Button1", "Button2", "Button3"}));
        QVERIFY(!(panel()->focusPolicy() & Qt::TabFocus));
    }

    // "Новая игра" pressed by the mouse or a key keeps the focus, so Space and Enter deal again and
    // again; each deal's tiles take their place in the tab order in front of the commands.
    void newGameKeepsTheFocus_data()
    {
        QTest::addColumn<int>("key"); // 0: a click
        QTest::newRow("mouse") << 0;
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }
    void newGameKeepsTheFocus()
    {
        QFETCH(int, key);
        QPushButton *newGame = button(Form1, "Button1");
        if (key) {
            QCOMPARE(tabWalk(15).last(), QStringLiteral("Button1")); // from tile 1, past tiles 2 .. 15
            QTest::keyClick(mainWindow(), Qt::Key(key));
        } else {
            QTest::mouseClick(mainWindow(), Qt::LeftButton, {}, centreOf(newGame));
        }
        QCOMPARE(QApplication::focusWidget(), newGame);

        for (const Qt::Key again : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
            const std::vector<QPointer<TileButton>> old = dealtTiles();
            QTest::keyClick(mainWindow(), again);
            QVERIFY(allFreed(old));
            QCOMPARE(tiles().size(), 16);
            QCOMPARE(QApplication::focusWidget(), newGame);
        }

        QStringList expected = QStringList({"Button2", "Button3"}) + tileNames(1, 15);
        expected << "Button1";
        QCOMPARE(tabWalk(expected.size()), expected);
        QCOMPARE(tabWalk(1, Qt::ShiftModifier), QStringList({"tile 15"}));
        QCOMPARE(focusChain(), tileNames(1, 16) + QStringList({"Button1", "Button2", "Button3"}));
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
