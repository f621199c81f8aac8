// X11: a window shown anew under Qt, withdrawn and mapped again as ICCCM asks.
#include "showanew.h"

#include "x11/connection.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace {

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
        , m_wmState(x11::atom(c, "WM_STATE"))
        , m_netWmState(x11::atom(c, "_NET_WM_STATE"))
        , m_userTime(userTime)
        , m_states(x11::property(c, id, m_netWmState, XCB_ATOM_ATOM, 1024))
    {
        setObjectName(QLatin1String(name));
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
        const std::vector<uint32_t> state = x11::property(m_c, m_id, m_wmState, m_wmState, 2);
        return state.empty() || state[0] == WithdrawnState;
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
            const std::vector<uint32_t> own
                = x11::property(m_c, m_id, x11::atom(m_c, "_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW, 1);
            if (own.size() == 1)
                timeWindow = own[0];
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, timeWindow, x11::atom(m_c, "_NET_WM_USER_TIME"),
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

void showAnew(QWidget *window, std::uint32_t pressTime)
{
    xcb_connection_t *c = x11::connection();
    const QWindow *handle = window->windowHandle();
    if (!c || !handle || !window->isVisible()) {
        window->hide();
        window->show();
        return;
    }
    if (window->findChild<QObject *>(Remap::name, Qt::FindDirectChildrenOnly))
        return; // already on its way back
    const auto id = static_cast<xcb_window_t>(handle->winId());
    const x11::Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    if (!geometry)
        return;
    auto *remap = new Remap(window, c, id, pressTime);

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
