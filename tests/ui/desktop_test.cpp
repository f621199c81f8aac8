// The desktop a run of the desktop machines' tier stands in is the one the windows get: its style, and the face their text is drawn in.
#include "harness.h"

#include "Unit1.h"
#include "Unit2.h"
#include "tilebutton.h"

#include <QFontInfo>
#include <QPushButton>
#include <QStyle>
#include <QTest>

using namespace harness;

class DesktopTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(openWindows()); }
    void cleanup()
    {
        const QString problems = endTest();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void windowsTakeTheDesktopsStyleAndFace()
    {
        const QString style = qEnvironmentVariable("KVADRELKA_DESKTOP_STYLE");
        const QString face = qEnvironmentVariable("KVADRELKA_DESKTOP_FACE");
        QVERIFY2(!style.isEmpty() && !face.isEmpty(), "run without KVADRELKA_DESKTOP_STYLE and _FACE");

        QCOMPARE(Form1->style()->name().toLower(), style.toLower());
        QCOMPARE(QFontInfo(button(Form1, "Button1")->font()).family(), face);
        QCOMPARE(QFontInfo(tile(1)->font()).family(), face);
        QCOMPARE(QFontInfo(button(Form2, "Button1")->font()).family(), face);
    }
};

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
