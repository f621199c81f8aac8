// The About window: its frame and texts, the caption cycle over showings, its keys, and closing it beside the main window.
#include "harness.h"
#include "nativebox.h"

#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>
#include <QImage>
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

// Where a widget, drawn alone, differs from its background: what a person sees of its text.
QRect inkOf(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    const QRgb background = widget->palette().color(widget->backgroundRole()).rgb();
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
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

    // Once the window is first on the screen, each label takes its text's size in the form's font,
    // whatever face the system gives it. The credit is drawn whole within 160 x 13 pixels and ends above
    // the button; the title's second line lies under it.
    void labelsFitTheirText()
    {
        QVERIFY(pressAbout());
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        auto *label1 = Form2->findChild<QLabel *>(QStringLiteral("Label1"));
        auto *label2 = Form2->findChild<QLabel *>(QStringLiteral("Label2"));
        const QFontMetrics metrics(label2->font());
        const QRect ink = inkOf(label2);
        const QString sizes = QStringLiteral("credit %1 x %2 (ink %3 x %4), label %5 x %6; title label %7 x %8")
                                  .arg(metrics.horizontalAdvance(label2->text())).arg(metrics.height())
                                  .arg(ink.width()).arg(ink.height()).arg(label2->width()).arg(label2->height())
                                  .arg(label1->width()).arg(label1->height());
        QVERIFY2(ink.width() <= 160 && ink.height() <= 13, qPrintable(sizes));
        QVERIFY2(label2->width() >= metrics.horizontalAdvance(label2->text()) && label2->width() <= 160, qPrintable(sizes));
        QVERIFY2(label2->height() >= metrics.height() && label2->geometry().bottom() < okButton()->y(), qPrintable(sizes));
        QCOMPARE(label2->pos(), QPoint(8, 16));
        QVERIFY2(label1->width() == 209 && label1->height() == label1->heightForWidth(209)
                && label1->height() >= 2 * metrics.height(), qPrintable(sizes));
    }

    void captionCyclesOverShowings()
    {
        QStringList captions, cut;
        QList<int> counts;
        for (int showing = 0; showing < 4; ++showing) {
            QVERIFY(pressAbout());
            captions << caption();
            counts << ShowCount;
            cut << cutText(okButton());
            QTest::mouseClick(Form2->windowHandle(), Qt::LeftButton, {}, centreOf(okButton()));
            QVERIFY(!Form2->isVisible());
        }
        QCOMPARE(captions, QStringList({"Хорошо", "Здорово", "Плохо", "Хорошо"}));
        QCOMPARE(counts, QList<int>({1, 2, 3, 4}));
        cut.removeAll(QString());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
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
