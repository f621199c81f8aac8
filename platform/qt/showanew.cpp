// Qt alone: a window shown anew is hidden and shown again.
#include "showanew.h"

#include <QWidget>

void showAnew(QWidget *window, std::uint32_t)
{
    window->hide();
    window->show();
}
