// Linux: X11 first where the session offers it, else whatever Qt finds (Wayland).
#include "session.h"

#include <QByteArray>
#include <QtGlobal>

void chooseWindowSystem()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb;wayland"));
    // Under GNOME, Qt takes GTK's platform theme, which starts GTK, and GTK would announce the program to
    // screen readers a second time through its own bridge: an application of the same name with no
    // windows beside the real one. Qt's bridge alone speaks for the windows.
    qputenv("NO_AT_BRIDGE", QByteArrayLiteral("1"));
}
