// Window systems on which the program's message box is Qt's own: there is never a native one.
#include "nativebox.h"

bool harness::answerNativeBox(NativeBox &)
{
    return false;
}
