// Window systems whose Qt platform draws every pointer shape itself.
#include "cursors.h"

bool Cursors::themeDraws(Qt::CursorShape)
{
    return true;
}
