// A shown window shown anew where it stands, in front and with the focus.
#pragma once

#include <cstdint>

class QWidget;

// Shows a shown window anew where it stands, as the window system shows a new window: in front and with the
// focus under every window manager and compositor, where some neither raise nor focus a window that only
// asks (sway). On X11 the native window is withdrawn and mapped again under Qt, which keeps taking the
// window as active: after Qt's own hide() and show() the program takes it as inactive even once the
// window manager has given it the focus back. Elsewhere it is hidden and shown again. `pressTime`, the time
// of the press that brings it back (see onBlockedPress), makes that press the user's last act, so that
// focus-stealing prevention lets the window take the focus; 0 where no press does.
void showAnew(QWidget *window, std::uint32_t pressTime = 0);
