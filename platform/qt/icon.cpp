// The program's icon where Qt alone gives it to the windows.
#include "form.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

void setApplicationIcon(const char *const *xpm)
{
    // Read by Qt's own reader of XPM: read from a file, the picture would first send Qt through every
    // image plugin installed on the system.
    QApplication::setWindowIcon(QPixmap(xpm));
}
