// X11: presses on blocked windows, read from the X events before Qt drops them; a window shown anew under Qt.
#include "presses.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 && QGuiApplication::platformName() == QLatin1String("xcb") ? x11->connection() : nullptr;
}

// Qt takes the mouse through XInput 2 where the server has it, so presses come as its events.
uint8_t xinputOpcode(xcb_connection_t *c)
{
    const char name[] = "XInputExtension";
    std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
        xcb_query_extension_reply(c, xcb_query_extension(c, sizeof name - 1, name), nullptr), &std::free);
    return reply && reply->present ? reply->major_opcode : 0;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_NONE);
}

// The time of the press on a blocked window that is being answered, for the window shown anew; none after.
xcb_timestamp_t lastPressTime = 0;

struct Press {
    xcb_window_t window = XCB_NONE; // none for any other event
    xcb_timestamp_t time = 0;
};

Press pressOf(const xcb_generic_event_t *event, uint8_t xinput)
{
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_BUTTON_PRESS) {
        const auto *press = reinterpret_cast<const xcb_button_press_event_t *>(event);
        return {press->event, press->time};
    }
    const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
    constexpr uint16_t XIButtonPress = 4;
    constexpr size_t TimeAt = 12, EventWindowAt = 24; // in XInput 2's device events
    if (type != XCB_GE_GENERIC || !xinput || generic->extension != xinput || generic->event_type != XIButtonPress)
        return {};
    Press press;
    std::memcpy(&press.time, reinterpret_cast<const char *>(event) + TimeAt, sizeof press.time);
    std::memcpy(&press.window, reinterpret_cast<const char *>(event) + EventWindowAt, sizeof press.window);
    return press;
}

class PressWatch : public QObject, public QAbstractNativeEventFilter
{
public:
    PressWatch(QWidget *modal, uint8_t xinput, std::function<void()> pressed)
        : QObject(modal)
        , m_modal(modal)
        , m_xinput(xinput)
        , m_pressed(std::move(pressed))
    {
        qApp->installNativeEventFilter(this);
    }

    ~PressWatch() override { qApp->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const Press press = pressOf(static_cast<const xcb_generic_event_t *>(message), m_xinput);
        const QWindow *modal = m_modal->windowHandle();
        if (press.window == XCB_NONE || !modal || !m_modal->isVisible()
            || press.window == static_cast<xcb_window_t>(modal->winId()))
            return false;
        // One press may come twice, from the pointer device itself and from the pointer it drives.
        if (press.time == m_lastTime)
            return false;
        for (const QWindow *w : QGuiApplication::topLevelWindows()) {
            if (w->handle() && w->isVisible() && static_cast<xcb_window_t>(w->winId()) == press.window) {
                m_lastTime = lastPressTime = press.time;
                m_pressed();
                break;
            }
        }
        return false; // Qt drops it itself
    }

private:
    QWidget *m_modal;
    uint8_t m_xinput;
    std::function<void()> m_pressed;
    xcb_timestamp_t m_lastTime = 0;
};

// Maps a window that is being withdrawn again once the window manager has let it go: ICCCM asks a client
// to wait for that (WM_STATE withdrawn, or gone) before it maps the window anew, as the window manager
// clears what it kept on the window as it lets go (the states _NET_WM_STATE lists: modal, off the taskbar).
// Those are put back first, with the press that brings the window back as the user's last act, so that
// focus-stealing prevention lets it take the focus.
class Remap : public QObject, public QAbstractNativeEventFilter
{
public:
    static constexpr char name[] = "kvadrelka-remap";
    static constexpr uint32_t WithdrawnState = 0; // in WM_STATE

    Remap(QWidget *window, xcb_connection_t *c, xcb_window_t id, xcb_timestamp_t userTime)
        : QObject(window)
        , m_c(c)
        , m_id(id)
        , m_wmState(atom(c, "WM_STATE"))
        , m_netWmState(atom(c, "_NET_WM_STATE"))
        , m_userTime(userTime)
    {
        setObjectName(QLatin1String(name));
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> states(
            xcb_get_property_reply(c, xcb_get_property(c, 0, id, m_netWmState, XCB_ATOM_ATOM, 0, 1024), nullptr),
            &std::free);
        if (states && states->type == XCB_ATOM_ATOM && states->format == 32) {
            const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(states.get()));
            m_states.assign(atoms, atoms + xcb_get_property_value_length(states.get()) / 4);
        }
        m_managed = !withdrawn();
    }

    ~Remap() override { qApp->removeNativeEventFilter(this); }

    // Maps it at once where no window manager manages it, else once it has let it go (or after a second,
    // should it never say so).
    void mapOnceWithdrawn()
    {
        if (!m_managed)
            return map();
        qApp->installNativeEventFilter(this);
        QTimer::singleShot(1000, this, [this] { map(); });
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if (eventType != "xcb_generic_event_t" || (event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (change->window == m_id && change->atom == m_wmState && withdrawn())
            QMetaObject::invokeMethod(this, [this] { map(); }, Qt::QueuedConnection);
        return false;
    }

private:
    bool withdrawn() const
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> state(
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, m_id, m_wmState, m_wmState, 0, 2), nullptr),
            &std::free);
        return !state || xcb_get_property_value_length(state.get()) < 4
            || *static_cast<const uint32_t *>(xcb_get_property_value(state.get())) == WithdrawnState;
    }

    void map()
    {
        if (m_mapped)
            return;
        m_mapped = true;
        deleteLater();
        if (!static_cast<QWidget *>(parent())->isVisible()) // closed meanwhile
            return;
        if (!m_states.empty())
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_id, m_netWmState, XCB_ATOM_ATOM, 32,
                                uint32_t(m_states.size()), m_states.data());
        if (m_userTime) {
            xcb_window_t timeWindow = m_id; // Qt keeps the time on a window of its own where the window manager allows
            std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
                xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, m_id, atom(m_c, "_NET_WM_USER_TIME_WINDOW"),
                                                             XCB_ATOM_WINDOW, 0, 1), nullptr),
                &std::free);
            if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == 4)
                timeWindow = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, timeWindow, atom(m_c, "_NET_WM_USER_TIME"),
                                XCB_ATOM_CARDINAL, 32, 1, &m_userTime);
        }
        xcb_map_window(m_c, m_id);
        xcb_flush(m_c);
    }

    xcb_connection_t *m_c;
    xcb_window_t m_id;
    xcb_atom_t m_wmState, m_netWmState;
    xcb_timestamp_t m_userTime;
    std::vector<xcb_atom_t> m_states;
    bool m_managed = false;
    bool m_mapped = false;
};

} // namespace

void onBlockedPress(QWidget *modal, std::function<void()> pressed)
{
    if (xcb_connection_t *c = connection())
        new PressWatch(modal, xinputOpcode(c), std::move(pressed));
}

void showAnew(QWidget *window)
{
    xcb_connection_t *c = connection();
    const QWindow *handle = window->windowHandle();
    if (!c || !handle || !window->isVisible()) {
        window->hide();
        window->show();
        return;
    }
    if (window->findChild<QObject *>(Remap::name, Qt::FindDirectChildrenOnly))
        return; // already on its way back
    const auto id = static_cast<xcb_window_t>(handle->winId());
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr), &std::free);
    if (!geometry)
        return;
    auto *remap = new Remap(window, c, id, lastPressTime);
    lastPressTime = 0;

    // Withdrawn as ICCCM asks: the unmap, and a synthetic UnmapNotify to the root, as Qt's own hide() does.
    xcb_unmap_window(c, id);
    xcb_unmap_notify_event_t unmap = {};
    unmap.response_type = XCB_UNMAP_NOTIFY;
    unmap.event = geometry->root;
    unmap.window = id;
    xcb_send_event(c, false, geometry->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&unmap));
    xcb_flush(c);
    remap->mapOnceWithdrawn();
}
