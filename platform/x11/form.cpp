// The forms on X11: the About window asks the window manager to keep it off the taskbar; frames as it states them.
#include "form.h"
#include "x11/accessible.h"
#include "x11/connection.h"

#include <QCoreApplication>
#include <QMargins>
#include <QWidget>
#include <QWindow>

#include <algorithm>

// A screen reader is told places in the screen's pixels from the first widget on.
Q_COREAPP_STARTUP_FUNCTION(installScreenAccessible)

void adoptForm(QWidget *)
{
}

void setSkipTaskbar(QWidget *window)
{
    xcb_connection_t *c = x11::connection();
    if (!c)
        return;
    const xcb_atom_t state = x11::atom(c, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = x11::atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    const auto id = static_cast<xcb_window_t>(window->winId());

    // Qt keeps the states it finds on an unmapped window, so adding ours before it maps is enough.
    const std::vector<uint32_t> states = x11::property(c, id, state, XCB_ATOM_ATOM, 64);
    if (std::find(states.begin(), states.end(), skipTaskbar) != states.end())
        return;
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &skipTaskbar);
    xcb_flush(c);
}

QMargins statedFrame(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    xcb_connection_t *c = x11::connection();
    if (!c || !handle)
        return handle ? handle->frameMargins() : QMargins();
    // Qt falls back on the window tree where the property is missing, which KWin, say, fills in only after
    // the window is mapped, and meanwhile the tree shows a frame still being made (one pixel wide).
    const std::vector<uint32_t> extents = x11::property(
        c, static_cast<xcb_window_t>(handle->winId()), x11::atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
    if (extents.size() != 4)
        return QMargins();
    // Left, right, top, bottom in the server's pixels; Qt's are those divided by the window's scale.
    const qreal scale = handle->devicePixelRatio();
    const auto logical = [scale](uint32_t pixels) { return qRound(pixels / scale); };
    return QMargins(logical(extents[0]), logical(extents[2]), logical(extents[1]), logical(extents[3]));
}
