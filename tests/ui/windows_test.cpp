// What Windows itself knows of the two forms: their dialog frame, their system menu, and the one
// application window that owns them and stands for the program on the taskbar.
#include "harness.h"

#include "Unit1.h"
#include "Unit2.h"
#include "form.h"
#include "kvadrelka.xpm"
#include "title.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <windows.h>

using namespace harness;

namespace {

HWND handleOf(QWidget *form)
{
    return reinterpret_cast<HWND>(form->winId());
}

QString titleOf(HWND hwnd)
{
    wchar_t text[256] = {};
    GetWindowTextW(hwnd, text, 256);
    return QString::fromWCharArray(text);
}

LONG_PTR style(HWND hwnd) { return GetWindowLongPtrW(hwnd, GWL_STYLE); }
LONG_PTR exStyle(HWND hwnd) { return GetWindowLongPtrW(hwnd, GWL_EXSTYLE); }

// The items of a window's system menu by their commands, one disabled for good marked with a "-" (the
// states that follow the window's, such as Restore's, are set as the menu opens).
QStringList systemMenu(HWND hwnd)
{
    QStringList items;
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    for (int i = 0, n = menu ? GetMenuItemCount(menu) : 0; i < n; ++i) {
        const UINT id = GetMenuItemID(menu, i);
        if (id == 0 || id == 0xF141) // separators, and the About item that Wine adds to every system menu
            continue;
        const bool off = GetMenuState(menu, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED);
        items.append(QString::number(id, 16) + (off ? QStringLiteral("-") : QString()));
    }
    return items;
}

DWORD_PTR iconOf(HWND hwnd, WPARAM which)
{
    return static_cast<DWORD_PTR>(SendMessageW(hwnd, WM_GETICON, which, 0));
}

bool showAbout()
{
    QTest::mouseClick(mainWindow(), Qt::LeftButton, {}, centreOf(button(Form1, "Button3")));
    return QTest::qWaitForWindowActive(Form2);
}

// The system's own notion of shown: an owned window hidden with its owner is no longer visible to it.
bool shownByWindows(QWidget *form)
{
    return IsWindowVisible(handleOf(form));
}

} // namespace

class WindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setApplicationIcon(kvadrelka_xpm); } // as the program does
    void init() { QVERIFY(openWindows()); }
    void cleanup()
    {
        const QString problems = endTest();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // The dialog frame: a caption with a close box and nothing else, no resizing border, no icon;
    // its system menu holds Move and Close. Closing the About window destroys its native window, and
    // showing it again makes a new one: that one has the frame too, and the same owner.
    void formsHaveTheDialogFrame_data()
    {
        QTest::addColumn<int>("closings");
        QTest::newRow("first showing") << 0;
        QTest::newRow("shown again after two closings") << 2;
    }
    void formsHaveTheDialogFrame()
    {
        QFETCH(int, closings);
        QVERIFY(showAbout());
        const HWND owner = GetWindow(handleOf(Form2), GW_OWNER);
        for (int i = 0; i < closings; ++i) {
            Form2->close();
            QVERIFY(showAbout());
        }
        QCOMPARE(GetWindow(handleOf(Form2), GW_OWNER), owner);
        for (QWidget *form : {static_cast<QWidget *>(Form1), static_cast<QWidget *>(Form2)}) {
            const HWND hwnd = handleOf(form);
            QVERIFY2((style(hwnd) & (WS_CAPTION | WS_SYSMENU)) == (WS_CAPTION | WS_SYSMENU), qPrintable(form->windowTitle()));
            QCOMPARE(style(hwnd) & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), LONG_PTR(0));
            QVERIFY(exStyle(hwnd) & WS_EX_DLGMODALFRAME);
            QCOMPARE(iconOf(hwnd, ICON_SMALL), DWORD_PTR(0));
            QCOMPARE(iconOf(hwnd, ICON_BIG), DWORD_PTR(0));
            QCOMPARE(GetClassLongPtrW(hwnd, GCLP_HICONSM), ULONG_PTR(0));
            QCOMPARE(systemMenu(hwnd).join(u' '), QStringLiteral("f010 f060")); // Move, Close
        }
    }

    // One application window owns both forms: unowned, visible, titled with the application's title
    // and with the program's icon (its window class's), it is what the taskbar and the task switcher
    // list; the forms, owned, are not listed.
    void oneApplicationWindowOwnsBothForms()
    {
        QVERIFY(showAbout());
        const HWND application = GetWindow(handleOf(Form1), GW_OWNER);
        QVERIFY(application);
        QCOMPARE(GetWindow(handleOf(Form2), GW_OWNER), application);
        QVERIFY(!GetWindow(application, GW_OWNER));
        QVERIFY(IsWindowVisible(application));
        QCOMPARE(exStyle(application) & WS_EX_TOOLWINDOW, LONG_PTR(0));
        QVERIFY(style(application) & WS_MINIMIZEBOX); // the taskbar's click minimises it
        QCOMPARE(systemMenu(application).join(u' '), QStringLiteral("f120 f020 f060")); // Restore, Minimise, Close
        QCOMPARE(titleOf(application), applicationTitle());
        for (int which : {GCLP_HICON, GCLP_HICONSM}) {
            const auto icon = reinterpret_cast<HICON>(GetClassLongPtrW(application, which));
            QVERIFY(icon && icon != LoadIconW(nullptr, IDI_APPLICATION)); // the program's, not the system's
        }
        RECT rect;
        GetWindowRect(application, &rect);
        QCOMPARE(rect.right - rect.left, 0L);
        QCOMPARE(rect.bottom - rect.top, 0L);
        for (QWidget *form : {static_cast<QWidget *>(Form1), static_cast<QWidget *>(Form2)})
            QCOMPARE(exStyle(handleOf(form)) & WS_EX_APPWINDOW, LONG_PTR(0));
    }

    // Minimising the program from its taskbar entry hides both forms; restoring it brings both back,
    // and activating the entry activates the form last active.
    void minimiseAndRestoreFromTheTaskbar()
    {
        QVERIFY(showAbout());
        const std::uint16_t showings = ShowCount;
        const HWND application = GetWindow(handleOf(Form1), GW_OWNER);
        SendMessageW(application, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        QTRY_VERIFY(!shownByWindows(Form1) && !shownByWindows(Form2));

        SendMessageW(application, WM_SYSCOMMAND, SC_RESTORE, 0);
        QTRY_VERIFY(shownByWindows(Form1) && shownByWindows(Form2));
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form2));
        QCOMPARE(ShowCount, showings); // coming back is not a new showing
    }

    // The mouse taken from the main window in the middle of a drag, by another window that captures it or
    // by the window being disabled (as a dialog of the system's would), cancels the drag at once: the
    // pointer and the mouse are given back, and the release over the gap that follows drops nothing.
    void losingTheCaptureCancelsTheDrag_data()
    {
        QTest::addColumn<bool>("disable");
        QTest::newRow("another window captures the mouse") << false;
        QTest::newRow("the window is disabled") << true;
    }
    void losingTheCaptureCancelsTheDrag()
    {
        QFETCH(bool, disable);
        const QPoint gap(2, 2), from(2, 3);
        const Layout before = reversedLayout(gap);
        arrange(before);
        DropSpy dropped;
        // Another window of the thread, never shown, so that the main window stays active.
        const HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        QVERIFY(other);

        QTest::mousePress(mainWindow(), Qt::LeftButton, {}, cellCentre(from));
        QTest::mouseMove(mainWindow(), cellCentre(gap));
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(GetCapture(), handleOf(Form1));
        if (disable) {
            EnableWindow(handleOf(Form1), FALSE);
            EnableWindow(handleOf(Form1), TRUE);
        } else {
            SetCapture(other);
        }
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(!QWidget::mouseGrabber());
        QVERIFY(GetCapture() != handleOf(Form1));

        ReleaseCapture();
        DestroyWindow(other);
        QTest::mouseRelease(mainWindow(), Qt::LeftButton, {}, cellCentre(gap));
        QCOMPARE(boardNow(), describe(before));
        QCOMPARE(dropped.drops(), 0);
    }

    // Closing the taskbar entry closes the main form, by the path of its close box: the program ends.
    void closingTheTaskbarEntryEndsTheProgram()
    {
        QVERIFY(showAbout());
        const HWND application = GetWindow(handleOf(Form1), GW_OWNER);
        QCOMPARE(runLoop([application] { PostMessageW(application, WM_SYSCOMMAND, SC_CLOSE, 0); }), 0);
        QVERIFY(!Form1->isVisible());
    }
};

QTEST_MAIN(WindowsTest)
#include "windows_test.moc"
