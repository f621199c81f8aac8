// The window system the program runs on, chosen before the application object is made.
#pragma once

// Where the desktop session offers X11 beside Wayland (XWayland), prefers X11: there the windows
// open where they were designed, the About window comes onto the active window's monitor and stays
// off the taskbar, none of which a Wayland client may decide. Native Wayland remains where the
// session has no X11, and whatever the user asked for (QT_QPA_PLATFORM, -platform) always wins.
// On Linux it also keeps GTK, which a desktop's platform theme may bring in, from presenting the program
// to screen readers beside Qt.
void chooseWindowSystem();
