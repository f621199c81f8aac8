// Window systems where Qt alone finds the widget under the pointer.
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
    return askQt();
}
