// Window systems on which the program's message box is Qt's own: there is never a native one.
#include "nativebox.h"

#include <QWidget>

bool harness::answerNativeBox(NativeBox &)
{
    return false;
}

bool harness::readNativeBox(NativeBox &)
{
    return false;
}

bool harness::sendToNativeBox(BoxInput)
{
    return false;
}

bool harness::takesInput(QWindow *)
{
    return true; // Qt's own modal box blocks the other windows in Qt itself
}

void harness::bringToFront(QWidget *window)
{
    window->activateWindow();
}

QPoint harness::framePosition(const QWidget *window)
{
    return window->frameGeometry().topLeft();
}
