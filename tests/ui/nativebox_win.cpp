// What Windows itself knows, read through the Win32 API as a user's tools would see it: its message
// box, the foreground, the frames of windows.
#include "nativebox.h"

#include <QGuiApplication>
#include <QWidget>

#include <windows.h>

namespace {

QString textOf(HWND hwnd)
{
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    return QString::fromWCharArray(text);
}

QString classOf(HWND hwnd)
{
    wchar_t name[128] = {};
    GetClassNameW(hwnd, name, 128);
    return QString::fromWCharArray(name);
}

struct Search {
    HWND box = nullptr;
    bool othersEnabled = false;
};

BOOL CALLBACK visit(HWND hwnd, LPARAM data)
{
    auto &search = *reinterpret_cast<Search *>(data);
    if (!IsWindowVisible(hwnd))
        return TRUE;
    if (classOf(hwnd) == QLatin1String("#32770"))
        search.box = hwnd;
    else if (IsWindowEnabled(hwnd))
        search.othersEnabled = true;
    return TRUE;
}

} // namespace

void harness::bringToFront(QWidget *window)
{
    // The thread that owns the foreground may hand it over; borrow its input state for the call.
    const auto hwnd = reinterpret_cast<HWND>(window->winId());
    const DWORD foreground = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    const DWORD ours = GetCurrentThreadId();
    const bool attached = foreground && foreground != ours && AttachThreadInput(foreground, ours, TRUE);
    SetForegroundWindow(hwnd);
    SetActiveWindow(hwnd);
    if (attached)
        AttachThreadInput(foreground, ours, FALSE);
    // While the previous test's windows go, Qt can lose track of the focus that Windows then gives
    // the new window: Windows has it active and focused, Qt has no focus window. Give the focus
    // anew, so that Qt hears of it.
    if (GetFocus() == hwnd && !QGuiApplication::focusWindow())
        SetFocus(nullptr);
    SetFocus(hwnd);
}

bool harness::answerNativeBox(NativeBox &box)
{
    Search search;
    EnumThreadWindows(GetCurrentThreadId(), visit, reinterpret_cast<LPARAM>(&search));
    if (!search.box)
        return false;

    box.title = textOf(search.box);
    box.othersEnabled = search.othersEnabled;
    RECT frame;
    GetWindowRect(search.box, &frame);
    box.frame = QRect(frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
    HWND ok = nullptr;
    int buttons = 0;
    for (HWND child = GetWindow(search.box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        const QString cls = classOf(child);
        if (cls == QLatin1String("Button")) {
            ++buttons;
            box.buttons.append(textOf(child));
            if (GetDlgCtrlID(child) == IDOK)
                ok = child;
        } else if (cls == QLatin1String("Static")) {
            if ((GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                box.icon = box.icon || SendMessageW(child, STM_GETICON, 0, 0) != 0;
            else if (!textOf(child).isEmpty())
                box.text = textOf(child);
        }
    }
    box.okOnly = buttons == 1 && ok;
    SendMessageW(search.box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
    return true;
}

QPoint harness::framePosition(const QWidget *window)
{
    RECT frame = {};
    GetWindowRect(reinterpret_cast<HWND>(window->winId()), &frame);
    return QPoint(frame.left, frame.top);
}
