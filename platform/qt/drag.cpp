// Qt alone: the widget under the pointer is found in the window that holds the pointer during the drag.
#include "drag.h"

#include <QWidget>

WidgetAt::WidgetAt(QWidget *window, QPoint globalPosition)
    : m_window(window)
    , m_position(globalPosition)
{
}

WidgetAt::~WidgetAt() = default;

void WidgetAt::learn(QWidget *)
{
}

QWidget *WidgetAt::widget()
{
    return inWindow();
}
