// X11: presses on blocked windows, read from the X events before Qt drops them.
#include "presses.h"

#include "x11/connection.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>
#include <QWindow>

#include <cstring>

namespace {

// Qt takes the mouse through XInput 2 where the server has it, so presses come as its events.
uint8_t xinputOpcode(xcb_connection_t *c)
{
    const char name[] = "XInputExtension";
    const x11::Reply<xcb_query_extension_reply_t> reply(
        xcb_query_extension_reply(c, xcb_query_extension(c, sizeof name - 1, name), nullptr));
    return reply && reply->present ? reply->major_opcode : 0;
}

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
    PressWatch(QWidget *modal, uint8_t xinput, std::function<void(std::uint32_t)> pressed)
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
                m_lastTime = press.time;
                m_pressed(press.time);
                break;
            }
        }
        return false; // Qt drops it itself
    }

private:
    QWidget *m_modal;
    uint8_t m_xinput;
    std::function<void(std::uint32_t)> m_pressed;
    xcb_timestamp_t m_lastTime = 0;
};

} // namespace

void onBlockedPress(QWidget *modal, std::function<void(std::uint32_t)> pressed)
{
    if (xcb_connection_t *c = x11::connection())
        new PressWatch(modal, xinputOpcode(c), std::move(pressed));
}
