// What Windows itself knows, read through the Win32 API as a user's tools would see it: its message
// box, the foreground, the frames of windows.
#include "nativebox.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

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

namespace {

HWND openBox(bool *othersEnabled = nullptr)
{
    Search search;
    EnumThreadWindows(GetCurrentThreadId(), visit, reinterpret_cast<LPARAM>(&search));
    if (othersEnabled)
        *othersEnabled = search.othersEnabled;
    return search.box;
}

HWND okButton(HWND box)
{
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsWindowVisible(child) && classOf(child) == QLatin1String("Button") && GetDlgCtrlID(child) == IDOK)
            return child;
    return nullptr;
}

} // namespace

bool harness::readNativeBox(NativeBox &box)
{
    const HWND found = openBox(&box.othersEnabled);
    if (!found)
        return false;

    box.title = textOf(found);
    box.active = GetActiveWindow() == found;
    RECT frame;
    GetWindowRect(found, &frame);
    box.frame = QRect(frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
    int buttons = 0;
    for (HWND child = GetWindow(found, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        const QString cls = classOf(child);
        if (cls == QLatin1String("Button")) {
            ++buttons;
            box.buttons.append(textOf(child));
        } else if (cls == QLatin1String("Static")) {
            if ((GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                box.icon = box.icon || SendMessageW(child, STM_GETICON, 0, 0) != 0;
            else if (!textOf(child).isEmpty())
                box.text = textOf(child);
        }
    }
    box.okOnly = buttons == 1 && okButton(found);
    return true;
}

bool harness::answerNativeBox(NativeBox &box)
{
    if (!readNativeBox(box))
        return false;
    const HWND found = openBox();
    const HWND ok = okButton(found);
    SendMessageW(found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
    return true;
}

bool harness::sendToNativeBox(BoxInput input)
{
    const HWND box = openBox();
    const HWND ok = box ? okButton(box) : nullptr;
    if (!ok)
        return false;
    // Keys go where the focus is, as the keyboard sends them; the box's loop reads them as a dialog does.
    const HWND focus = GetFocus() && IsChild(box, GetFocus()) ? GetFocus() : box;
    const auto key = [focus](WPARAM vk) {
        const LPARAM scan = LPARAM(MapVirtualKeyW(UINT(vk), MAPVK_VK_TO_VSC)) << 16;
        PostMessageW(focus, WM_KEYDOWN, vk, scan | 1);
        PostMessageW(focus, WM_KEYUP, vk, scan | 1 | (LPARAM(3) << 30));
    };
    switch (input) {
    case BoxInput::Escape:
        key(VK_ESCAPE);
        break;
    case BoxInput::Enter:
        key(VK_RETURN);
        break;
    case BoxInput::Space:
        key(VK_SPACE);
        break;
    case BoxInput::CloseBox:
        PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case BoxInput::ClickOk: {
        RECT rect;
        GetClientRect(ok, &rect);
        const LPARAM centre = MAKELPARAM((rect.right - rect.left) / 2, (rect.bottom - rect.top) / 2);
        PostMessageW(ok, WM_LBUTTONDOWN, MK_LBUTTON, centre);
        PostMessageW(ok, WM_LBUTTONUP, 0, centre);
        break;
    }
    }
    return true;
}

bool harness::takesInput(QWindow *window)
{
    return IsWindowEnabled(reinterpret_cast<HWND>(window->winId()));
}

QPoint harness::framePosition(const QWidget *window)
{
    RECT frame = {};
    GetWindowRect(reinterpret_cast<HWND>(window->winId()), &frame);
    return QPoint(frame.left, frame.top);
}
