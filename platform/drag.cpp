// Automatic-mode dragging: a press on a source starts the drag, the drop target under the pointer answers.
#include "drag.h"

#include "cursors.h"
#include "droppanel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

QWidget *WidgetAt::inWindow() const
{
    QWidget *window = m_window.data();
    if (!window)
        return nullptr;
    const QPoint local = window->mapFromGlobal(m_position);
    if (!window->rect().contains(local))
        return nullptr;
    QWidget *child = window->childAt(local); // visible children only
    return child ? child : window;
}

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
    WidgetAt::learn(source->window());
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

namespace {

// Only the board panel takes drags. Whatever else lies under the pointer refuses, and a refusal
// is not passed on to its parent; hidden widgets are never found. The panels hear where the drag
// went, the one it left, then the one it is over, which answers whether it would take a drop.
bool pass(QWidget *source, DropPanel *from, DropPanel *to, QPoint globalPosition)
{
    if (from && from != to)
        from->acceptsDrag(source, from->mapFromGlobal(globalPosition), DropPanel::DragState::Leave);
    return to
        && to->acceptsDrag(source, to->mapFromGlobal(globalPosition),
            to != from ? DropPanel::DragState::Enter : DropPanel::DragState::Move);
}

} // namespace

void Drag::moveTo(QPoint globalPosition)
{
    auto *target = qobject_cast<DropPanel *>(WidgetAt(m_source->window(), globalPosition).widget());
    const bool entered = target != m_target;
    const bool accepted = pass(m_source, m_target, target, globalPosition);
    m_target = target;
    if (accepted != m_accepted || entered) {
        m_accepted = accepted;
        QGuiApplication::changeOverrideCursor(accepted ? Cursors::accepting() : Cursors::refusing());
    }
}

// A release over the panel asks it once more; only a yes drops. The drag is over, the grab and
// the cursor given back, before the panel hears of the release, so whatever the drop opens is
// undisturbed. What lies under the pointer is asked first and read after the grab is given back:
// the window system answers both at once, and the drop waits for one exchange with it, not two.
void Drag::finish(QPoint globalPosition)
{
    WidgetAt under(m_source->window(), globalPosition);
    const QPointer<QWidget> source = m_source;
    const QPointer<DropPanel> left = m_target;
    end();
    const QPointer<DropPanel> target = qobject_cast<DropPanel *>(under.widget());
    const QPoint position = target ? target->mapFromGlobal(globalPosition) : QPoint();
    const bool accepted = pass(source, left, target, globalPosition) && target
        && target->acceptsDrag(source, position, DropPanel::DragState::Leave);
    if (accepted && target && source)
        target->dropFrom(source, position);
}

void Drag::end()
{
    qApp->removeEventFilter(this);
    // Over before the grab is given back: the window system may report that as a loss of the mouse.
    const QPointer<QWidget> source = m_source;
    m_source = nullptr;
    m_target = nullptr;
    if (source)
        source->releaseMouse();
    QGuiApplication::restoreOverrideCursor();
}

// Every drag ends exactly once: by a release of the left or right button, or cancelled by
// Esc or by losing the mouse (the window deactivated, the source hidden or gone, a move
// that arrives with no button held, and on Windows another window taking the capture).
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
