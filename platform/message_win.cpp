// The modal message box on Windows: the system's own, as Windows programs show it.
#include "message.h"

#include "title.h"

#include <QString>

#include <windows.h>

void showMessage(const QString &text, QWidget *)
{
    // Task-modal with no owner: every window of the program is disabled while it is open, and the
    // system centres it on the screen. One OK, which Enter and Esc answer; no icon.
    const QString title = applicationTitle();
    MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(text.utf16()), reinterpret_cast<LPCWSTR>(title.utf16()),
        MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
}
