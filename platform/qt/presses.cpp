// Qt alone: a press on a blocked window reaches nobody; the focus going to it is all there is to see.
#include "presses.h"

void onBlockedPress(QWidget *, std::function<void(std::uint32_t)>)
{
}
