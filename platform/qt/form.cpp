// The forms on window systems that need nothing beyond Qt.
#include "form.h"

#include <QMargins>
#include <QWidget>
#include <QWindow>

void adoptForm(QWidget *)
{
}

void setSkipTaskbar(QWidget *)
{
}

QMargins statedFrame(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}
