// The About window: its frame and texts, the caption cycle over showings, its keys, and closing it beside the main window.
#include "harness.h"
#include "nativebox.h"

#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace harness;

namespace {

// "О программе" pressed with the mouse, as the user does.
bool pressAbout()
{
    QTest::mouseClick(mainWindow(), Qt::LeftButton, {}, centreOf(button(Form1, "Button3")));
    return Form2->isVisible() && QTest::qWaitForWindowActive(Form2);
}

QPushButton *okButton()
{
    return button(Form2, "Button1");
}

QString caption()
{
    return okButton()->text();
}

} // namespace

class AboutWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { watchBindingWarnings(); }
    void init()
    {
        ShowCount = 0; // as at the start of the program
        QVERIFY(openWindows());
        QVERIFY(!Form2->isVisible());
    }
    void cleanup()
    {
        const QString problems = endTest();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void isAFixedDialogWhereItWasDesigned()
    {
        QVERIFY(pressAbout());
        QCOMPARE(Form2->windowTitle(), QStringLiteral("О программе"));
        QCOMPARE(Form2->size(), QSize(218, 62));
        QCOMPARE(Form2->minimumSize(), QSize(218, 62));
        QCOMPARE(Form2->maximumSize(), QSize(218, 62));
        QCOMPARE(framePosition(Form2), QPoint(415, 252));
        QVERIFY(!(Form2->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

        auto *label1 = Form2->findChild<QLabel *>(QStringLiteral("Label1"));
        auto *label2 = Form2->findChild<QLabel *>(QStringLiteral("Label2"));
        QVERIFY(label1 && label2);
        QCOMPARE(label1->text(), QStringLiteral("Эмулятор знаменитой игры \"Квадрелька\""));
        QVERIFY(label1->wordWrap());
        QVERIFY(label1->autoFillBackground());
        QVERIFY(label2->autoFillBackground());
        QVERIFY(!label2->text().isEmpty());
    }

    void captionCyclesOverShowings()
    {
        QStringList captions;
        QList<int> counts;
        for (int showing = 0; showing < 4; ++showing) {
            QVERIFY(pressAbout());
            captions << caption();
            counts << ShowCount;
            QTest::mouseClick(Form2->windowHandle(), Qt::LeftButton, {}, centreOf(okButton()));
            QVERIFY(!Form2->isVisible());
        }
        QCOMPARE(captions, QStringList({"Хорошо", "Здорово", "Плохо", "Хорошо"}));
        QCOMPARE(counts, QList<int>({1, 2, 3, 4}));
    }

    // Pressed again while it is open, it only comes back to the front and takes the focus.
    void showingAgainWhileOpenIsNoNewShowing()
    {
        QVERIFY(pressAbout());
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));

        QVERIFY(pressAbout());

        QCOMPARE(caption(), QStringLiteral("Хорошо"));
        QCOMPARE(ShowCount, 1);
        QVERIFY(Form2->isActiveWindow());
    }

    void closingThenShowingAdvances_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("closed by its button") << true;
        QTest::newRow("closed by close()") << false;
    }
    void closingThenShowingAdvances()
    {
        QFETCH(bool, byButton);
        QVERIFY(pressAbout());
        if (byButton)
            QTest::mouseClick(Form2->windowHandle(), Qt::LeftButton, {}, centreOf(okButton()));
        else
            Form2->close();
        QVERIFY(!Form2->isVisible());
        QVERIFY(Form1->isVisible());

        QVERIFY(pressAbout());

        QCOMPARE(caption(), QStringLiteral("Здорово"));
        QCOMPARE(ShowCount, 2);
    }

    // 65535 is a multiple of 3: the showing at it and the one after the wrap both read "Хорошо".
    void captionAcrossTheWrap()
    {
        ShowCount = 65535;
        QVERIFY(pressAbout());
        QCOMPARE(caption(), QStringLiteral("Хорошо"));
        QCOMPARE(ShowCount, 0);
        Form2->close();

        QVERIFY(pressAbout());
        QCOMPARE(caption(), QStringLiteral("Хорошо"));
        QCOMPARE(ShowCount, 1);
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << false;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << true;
        QTest::newRow("Return") << int(Qt::Key_Return) << true;
        QTest::newRow("Space") << int(Qt::Key_Space) << true;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(bool, closes);
        QVERIFY(pressAbout());
        QCOMPARE(QApplication::focusWidget(), okButton());

        QTest::keyClick(Form2->windowHandle(), Qt::Key(key));

        QCOMPARE(Form2->isVisible(), !closes);
        QVERIFY(Form1->isVisible());
    }

    // Closing the About window leaves the program running; closing the main window ends it,
    // even with the About window open.
    void onlyTheMainWindowEndsTheProgram()
    {
        QVERIFY(pressAbout());

        QCOMPARE(runLoop([] { QTest::mouseClick(Form2->windowHandle(), Qt::LeftButton, {}, centreOf(okButton())); }), 2);
        QVERIFY(!Form2->isVisible());
        QVERIFY(Form1->isVisible());

        QVERIFY(pressAbout());
        QCOMPARE(runLoop([] { Form1->close(); }), 0);
        QVERIFY(!Form1->isVisible());
    }
};

QTEST_MAIN(AboutWindowTest)
#include "about_window_test.moc"
