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

// Up to `length` 32-bit values (atoms, windows, cardinals) of a window's property of that type; empty where
// the property is missing or of another type or format.
std::vector<uint32_t> property(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                               uint32_t length);

} // namespace x11
