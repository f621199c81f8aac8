// One window system only: Qt's choice stands.
#include "session.h"

void chooseWindowSystem()
{
}
