// The X connection and what every X11 source asks of it: atoms, replies, window properties.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace QNativeInterface {
struct QX11Application;
}

namespace x11 {

// Qt's X11 side of the application, or none where the program is not on the xcb platform: the
// offscreen and Wayland platforms may still reach an X display, but it is not theirs.
QNativeInterface::QX11Application *application();

// The program's X connection, or none as above.
xcb_connection_t *connection();

// A reply as xcb hands it out, freed with the C library's free.
struct Free {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

// The atom of that name, interned if need be; XCB_NONE where the server does not answer.
xcb_atom_t atom(xcb_connection_t *c, const char *name);

// The reply to a read of up to `length` 32-bit values of a window's property of that type; none where
// the property is missing or of another type or format.
Reply<xcb_get_property_reply_t> propertyReply(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name,
                                              xcb_atom_t type, uint32_t length);

// Those values read as T (atoms, windows, cardinals); empty as above.
template <typename T>
std::vector<T> property(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint32_t length)
{
    static_assert(sizeof(T) == 4, "a property of 32-bit values");
    const Reply<xcb_get_property_reply_t> reply = propertyReply(c, window, name, type, length);
    if (!reply)
        return {};
    const auto *values = static_cast<const T *>(xcb_get_property_value(reply.get()));
    return std::vector<T>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

} // namespace x11
