// Presses that Qt drops: the mouse pressed on a window that a modal window blocks.
#pragma once

#include <cstdint>
#include <functional>

class QWidget;

// While `modal` lives, calls `pressed` for every mouse press that the window system reports on another
// window of the program (Qt drops them, as that window is blocked), with the press's time on the window
// system's clock (for showAnew). X11 reports them; elsewhere such a press shows only as the focus going to
// the pressed window, and this watches nothing.
void onBlockedPress(QWidget *modal, std::function<void(std::uint32_t time)> pressed);
