// Linux: X11 first where the session offers it, else whatever Qt finds (Wayland).
#include "session.h"

#include <QByteArray>
#include <QtGlobal>

void chooseWindowSystem()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb;wayland"));
}
