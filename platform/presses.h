// Presses that Qt drops: the mouse pressed on a window that a modal window blocks.
#pragma once

#include <functional>

class QWidget;

// While `modal` lives, calls `pressed` for every mouse press that the window system reports on another
// window of the program (Qt drops them, as that window is blocked). X11 reports them; elsewhere such a
// press shows only as the focus going to the pressed window, and this watches nothing.
void onBlockedPress(QWidget *modal, std::function<void()> pressed);

// Shows a shown window anew where it stands, as the window system shows a new window: in front and with the
// focus under every window manager and compositor, where some neither raise nor focus a window that only
// asks (sway). On X11 the native window is withdrawn and mapped again under Qt, which keeps taking the
// window as active: after Qt's own hide() and show() the program takes it as inactive even once the
// window manager has given it the focus back. Elsewhere it is hidden and shown again.
void showAnew(QWidget *window);
