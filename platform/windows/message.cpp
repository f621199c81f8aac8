// The modal message box on Windows: the system's own, as Windows programs show it.
#include "message.h"

#include "title.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <windows.h>

namespace {

BOOL CALLBACK disable(HWND hwnd, LPARAM disabled)
{
    if (IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
        EnableWindow(hwnd, FALSE);
        reinterpret_cast<QList<HWND> *>(disabled)->append(hwnd);
    }
    return TRUE;
}

} // namespace

void showMessage(const QString &text, QWidget *window)
{
    // Owned by the form it is shown for (itself owned by the application window), the box adds no entry
    // of its own to the taskbar, always stands in front of that form, and opens centred on the screen
    // where the form stands. While it is open every other window of the program is disabled; one OK
    // answers Enter and Esc; there is no icon.
    const HWND owner = window ? reinterpret_cast<HWND>(window->winId()) : nullptr;
    QList<HWND> disabled;
    EnumThreadWindows(GetCurrentThreadId(), disable, reinterpret_cast<LPARAM>(&disabled));

    const QString title = applicationTitle();
    MessageBoxW(owner, reinterpret_cast<LPCWSTR>(text.utf16()), reinterpret_cast<LPCWSTR>(title.utf16()),
        MB_OK | MB_APPLMODAL | MB_SETFOREGROUND);

    for (HWND hwnd : disabled)
        EnableWindow(hwnd, TRUE);
}
