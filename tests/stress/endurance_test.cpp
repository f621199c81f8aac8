// Thousands of deals in one process: still sixteen tiles, and no memory kept from the deals before.
#include "Unit1.h"
#include "Unit2.h"
#include "board.h"
#include "droppanel.h"
#include "resident.h"
#include "tilebutton.h"

#include <QApplication>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <set>

#if defined(__SANITIZE_ADDRESS__)
#define KVADRELKA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVADRELKA_ASAN 1
#endif
#endif

namespace {

#ifdef KVADRELKA_ASAN
// Under AddressSanitizer a deal is many times slower, and freed memory waits in quarantine, so the
// resident size says nothing about leaks (LeakSanitizer, at exit, does).
constexpr int DefaultDeals = 1000;
constexpr bool MeasureMemory = false;
#else
constexpr int DefaultDeals = 10000;
constexpr bool MeasureMemory = true;
#endif
constexpr int WarmUpDeals = 500; // lets the allocator and Qt's caches reach their working size
constexpr long long MemoryAllowance = 1 << 20;

int dealsFromEnvironment()
{
    bool ok = false;
    const int deals = qEnvironmentVariableIntValue("KVADRELKA_ENDURANCE_DEALS", &ok);
    return ok && deals > 0 ? deals : DefaultDeals;
}

int liveTiles()
{
    int alive = 0;
    for (QWidget *widget : QApplication::allWidgets())
        alive += qobject_cast<TileButton *>(widget) != nullptr;
    return alive;
}

} // namespace

class EnduranceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_form1 = std::make_unique<TForm1>();
        Form1 = m_form1.get();
        m_form2 = std::make_unique<TForm2>();
        Form2 = m_form2.get();
        m_form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form1.get()));
        m_panel = m_form1->findChild<DropPanel *>(QStringLiteral("Panel1"));
        QVERIFY(m_panel);
    }

    void cleanupTestCase()
    {
        Form2 = nullptr;
        m_form2.reset();
        Form1 = nullptr;
        m_form1.reset();
        QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window outlived the test");
    }

    void manyDealsKeepSixteenTilesAndTheMemory()
    {
        const int deals = dealsFromEnvironment();
        for (int i = 0; i < WarmUpDeals; ++i)
            QVERIFY2(deal(), qPrintable(QStringLiteral("warm-up deal %1: %2").arg(i).arg(m_broken)));
        const long long before = residentBytes();
        QVERIFY(before > 0);

        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < deals; ++i)
            QVERIFY2(deal(), qPrintable(QStringLiteral("deal %1: %2").arg(i).arg(m_broken)));
        const long long after = residentBytes();

        qInfo("%d deals after %d to warm up, in %lld ms; resident %lld KiB before, %lld KiB after (%+lld KiB)%s", deals,
            WarmUpDeals, qint64(clock.elapsed()), before / 1024, after / 1024, (after - before) / 1024,
            MeasureMemory ? "" : "; not bounded under AddressSanitizer");
        if (MeasureMemory)
            QVERIFY2(after - before <= MemoryAllowance,
                qPrintable(QStringLiteral("the resident size grew by %1 KiB").arg((after - before) / 1024)));
    }

private:
    // One deal by the new-game command, then the event loop's turn (painting included); says
    // whether the board still has exactly its sixteen tiles, and no other tile lives on.
    bool deal()
    {
        m_form1->Button1Click();
        QCoreApplication::processEvents();

        const auto children = m_panel->findChildren<TileButton *>(Qt::FindDirectChildrenOnly);
        std::set<TileButton *> table;
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 4; ++c)
                table.insert(dynamic_cast<TileButton *>(board::Tiles(c, r)));
        if (children.size() != 16)
            m_broken = QStringLiteral("Panel1 holds %1 tiles").arg(children.size());
        else if (const int alive = liveTiles(); alive != 16)
            m_broken = QStringLiteral("%1 tiles exist").arg(alive);
        else if (table.size() != 16 || table.count(nullptr)
                 || !std::all_of(table.begin(), table.end(), [&](TileButton *t) { return children.contains(t); }))
            m_broken = QStringLiteral("the tile table does not name the sixteen tiles on Panel1");
        else
            return true;
        return false;
    }

    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TForm2> m_form2;
    DropPanel *m_panel = nullptr;
    QString m_broken;
};

QTEST_MAIN(EnduranceTest)
#include "endurance_test.moc"
