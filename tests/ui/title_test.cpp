// The application's title, made from the executable's path.
#include "title.h"

#include <QDir>
#include <QTest>

class TitleTest : public QObject
{
    Q_OBJECT

private slots:
    // The rows expect the file name without its directory, cut at its first dot, with its first
    // character kept as it is and the rest lowered.
    void titleFromPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("lower case") << "/usr/bin/kvadrelka" << "kvadrelka";
        QTest::newRow("upper case with extension") << "/opt/KVADRELKA.EXE" << "Kvadrelka";
        QTest::newRow("mixed case") << "/opt/KvadRelka" << "Kvadrelka";
        QTest::newRow("cut at the first dot") << "/opt/Project1.tar.gz" << "Project1";
        QTest::newRow("dots in the directory") << "/home/a.b/c.d/Game.exe" << "Game";
        QTest::newRow("Cyrillic") << "/opt/КВАДРЕЛЬКА.exe" << "Квадрелька";
        QTest::newRow("Cyrillic, lower first") << "/opt/кВАДРЕЛЬКА" << "квадрелька";
        QTest::newRow("relative, no directory") << "PUZZLE" << "Puzzle";
        // The first character here is a surrogate pair, so the expectation holds only if both
        // halves are kept together and untouched.
        QTest::newRow("first character outside the BMP") << QString::fromUtf8("/opt/\U0001D538BC.exe")
                                                       << QString::fromUtf8("\U0001D538bc");
        QTest::newRow("Windows path as Qt gives it") << "C:/Games/KVADRELKA.EXE" << "Kvadrelka";
        QTest::newRow("version in the name") << "C:/Program Files/Kvadrelka/kvadrelka.v2.exe" << "kvadrelka";
        // The row is added only where the native separator is a backslash, since elsewhere a
        // backslash is an ordinary file-name character.
        if (QDir::separator() == u'\\')
            QTest::newRow("Windows path, native") << "C:\\Games\\KVADRELKA.EXE" << "Kvadrelka";
        // Cutting at the first dot leaves nothing before it, so the title is empty.
        QTest::newRow("leading dot") << "/opt/.Hidden" << "";
        QTest::newRow("empty") << "" << "";
    }
    void titleFromPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        // The leading :: is needed because this slot has the same name as the function under test.
        QCOMPARE(::titleFromPath(path), title);
    }
};

QTEST_MAIN(TitleTest)
#include "title_test.moc"
