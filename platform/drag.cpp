// Automatic-mode dragging: a press on a source starts the drag, the drop target under the pointer answers.
#include "drag.h"

#include "cursors.h"
#include "droppanel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace {

// Only the board panel takes drags. Whatever else lies under the pointer refuses, and a
// refusal is not passed on to its parent; hidden widgets are never found.
DropPanel *targetAt(QPoint globalPosition)
{
    return qobject_cast<DropPanel *>(QApplication::widgetAt(globalPosition));
}

} // namespace

Drag &Drag::instance()
{
    static Drag drag;
    return drag;
}

QWidget *Drag::source()
{
    return instance().m_source;
}

void Drag::begin(QWidget *source, QPoint globalPosition)
{
    Drag &drag = instance();
    if (drag.m_source)
        drag.end();

    drag.m_source = source;
    drag.m_target = nullptr;
    drag.m_accepted = false;
    qApp->installEventFilter(&drag);
    source->grabMouse();
    QGuiApplication::setOverrideCursor(Cursors::refusing());
    drag.moveTo(globalPosition);
}

void Drag::cancel()
{
    Drag &drag = instance();
    if (drag.m_source)
        drag.end();
}

void Drag::forget(QWidget *source)
{
    if (source && source == instance().m_source)
        cancel();
}

void Drag::moveTo(QPoint globalPosition)
{
    DropPanel *target = targetAt(globalPosition);
    if (target != m_target && m_target)
        m_target->acceptsDrag(m_source, m_target->mapFromGlobal(globalPosition), DropPanel::DragState::Leave);
    const bool entered = target != m_target;
    m_target = target;
    const bool accepted = target
        && target->acceptsDrag(m_source, target->mapFromGlobal(globalPosition),
            entered ? DropPanel::DragState::Enter : DropPanel::DragState::Move);
    if (accepted != m_accepted || entered) {
        m_accepted = accepted;
        QGuiApplication::changeOverrideCursor(accepted ? Cursors::accepting() : Cursors::refusing());
    }
}

// A release over the panel asks it once more; only a yes drops. The drag is over, the grab
// and the cursor given back, before the drop runs, so whatever the drop opens is undisturbed.
void Drag::finish(QPoint globalPosition)
{
    moveTo(globalPosition);
    const QPointer<DropPanel> target = m_target;
    const QPointer<QWidget> source = m_source;
    const QPoint position = target ? target->mapFromGlobal(globalPosition) : QPoint();
    const bool accepted = target && target->acceptsDrag(source, position, DropPanel::DragState::Leave);
    end();
    if (accepted && target && source)
        target->dropFrom(source, position);
}

void Drag::end()
{
    qApp->removeEventFilter(this);
    if (m_source)
        m_source->releaseMouse();
    m_source = nullptr;
    m_target = nullptr;
    QGuiApplication::restoreOverrideCursor();
}

// Every drag ends exactly once: by a release of the left or right button, or cancelled by
// Esc or by losing the mouse (the window deactivated, the source hidden or gone, a move
// that arrives with no button held).
bool Drag::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        if (watched != m_source)
            break;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = mouse->globalPosition().toPoint();
        if (event->type() == QEvent::MouseMove) {
            if (mouse->buttons() & (Qt::LeftButton | Qt::RightButton))
                moveTo(at);
            else
                end();
        } else if (event->type() == QEvent::MouseButtonRelease
                   && (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton)) {
            finish(at);
        }
        return true;
    }
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            end();
            return true;
        }
        break;
    case QEvent::Hide:
        if (watched == m_source)
            end();
        break;
    case QEvent::WindowDeactivate:
        if (m_source && watched == m_source->window())
            end();
        break;
    default:
        break;
    }
    return false;
}
