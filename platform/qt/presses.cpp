// Qt alone: a press on a blocked window reaches nobody; the focus going to it is all there is to see.
#include "presses.h"

#include <QWidget>

void onBlockedPress(QWidget *, std::function<void()>)
{
}

void showAnew(QWidget *window)
{
    window->hide();
    window->show();
}
