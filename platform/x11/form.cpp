// The forms on X11: the About window asks the window manager to keep it off the taskbar; frames as it states them.
#include "form.h"
#include "x11/accessible.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMargins>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

// A screen reader is told places in the screen's pixels from the first widget on.
Q_COREAPP_STARTUP_FUNCTION(installScreenAccessible)

void adoptForm(QWidget *)
{
}

namespace {

// The offscreen and Wayland platforms answer as X11 too, but with no connection.
xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 && QGuiApplication::platformName() == QLatin1String("xcb") ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, strlen(name), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_NONE);
}

} // namespace

void setSkipTaskbar(QWidget *window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return;
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const auto id = static_cast<xcb_window_t>(window->winId());

    // Qt keeps the states it finds on an unmapped window, so adding ours before it maps is enough.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr),
        &std::free);
    if (reply) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
        for (int i = 0; i < count; ++i)
            if (atoms[i] == skipTaskbar)
                return;
    }
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &skipTaskbar);
    xcb_flush(connection);
}

QMargins statedFrame(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    xcb_connection_t *connection = x11Connection();
    if (!connection || !handle)
        return handle ? handle->frameMargins() : QMargins();
    // Qt falls back on the window tree where the property is missing, which KWin, say, fills in only after
    // the window is mapped, and meanwhile the tree shows a frame still being made (one pixel wide).
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, static_cast<xcb_window_t>(handle->winId()),
                                                atom(connection, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return QMargins();
    // Left, right, top, bottom in the server's pixels; Qt's are those divided by the window's scale.
    const auto *extents = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    const qreal scale = handle->devicePixelRatio();
    const auto logical = [scale](uint32_t pixels) { return qRound(pixels / scale); };
    return QMargins(logical(extents[0]), logical(extents[2]), logical(extents[1]), logical(extents[3]));
}
