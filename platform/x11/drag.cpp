// X11: the widget under the pointer in one request that can travel with others, where Qt waits for one or two exchanges.
#include "drag.h"

#include "x11/connection.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace {

// Where a top-level window stands: its root window, and the child of the root that holds it (the
// window itself, or the frame a window manager put around it). Learnt afresh at each press, for
// the questions of that drag.
struct Place {
    xcb_window_t window = XCB_NONE;
    xcb_window_t root = XCB_NONE;
    xcb_window_t topmost = XCB_NONE;
};
Place place;

Place placeOf(xcb_connection_t *c, xcb_window_t window)
{
    Place found;
    for (xcb_window_t w = window; w != XCB_NONE;) {
        const x11::Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        if (!tree)
            return {};
        found.root = tree->root;
        const xcb_window_t parent = tree->parent;
        if (parent == found.root || parent == XCB_NONE) {
            found.window = window;
            found.topmost = w;
            break;
        }
        w = parent;
    }
    return found;
}

} // namespace

void WidgetAt::learn(QWidget *window)
{
    xcb_connection_t *c = x11::connection();
    place = c && window && window->windowHandle() ? placeOf(c, static_cast<xcb_window_t>(window->winId())) : Place();
}

// The question: which child of the root lies at the point, asked from the window's own corner so
// that no screen arithmetic is needed. The window is on top there when that child is the window or
// its frame and the point lies inside the window. The answer describes the moment the server took
// the question, so requests sent after it (giving the pointer up) cannot change it.
WidgetAt::WidgetAt(QWidget *window, QPoint globalPosition)
    : m_window(window)
    , m_position(globalPosition)
{
    xcb_connection_t *c = x11::connection();
    QWindow *handle = window ? window->windowHandle() : nullptr;
    if (!c || !handle)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    if (place.window != id)
        learn(window);
    if (place.topmost == XCB_NONE)
        return;
    const QPointF native = QPointF(window->mapFromGlobal(globalPosition)) * handle->devicePixelRatio();
    m_question = xcb_translate_coordinates(c, id, place.root, static_cast<int16_t>(std::lround(native.x())),
        static_cast<int16_t>(std::lround(native.y())))
                     .sequence;
    xcb_flush(c);
}

WidgetAt::~WidgetAt()
{
    if (m_question)
        if (xcb_connection_t *c = x11::connection())
            xcb_discard_reply(c, m_question);
}

QWidget *WidgetAt::widget()
{
    xcb_connection_t *c = x11::connection();
    if (!m_question || !c)
        return inWindow(); // another platform (offscreen, Wayland), or a window not yet made
    xcb_generic_error_t *error = nullptr;
    const x11::Reply<xcb_translate_coordinates_reply_t> reply(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates_cookie_t{m_question}, &error));
    const x11::Reply<xcb_generic_error_t> failed(error);
    m_question = 0;
    const bool onTop = reply && place.topmost != XCB_NONE && reply->child == place.topmost;
    return onTop ? inWindow() : nullptr;
}
