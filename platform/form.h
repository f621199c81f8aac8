// What the program's windows share: the dialog frame, the font, staying off the taskbar, and their screen.
#pragma once

class QScreen;
class QWidget;

// The dialog frame (title, system menu and close box; no resizing, no minimise or maximise) and the font.
void setupForm(QWidget *window);

// Keeps a window that is about to be shown off the taskbar (X11 only; elsewhere nothing).
void setSkipTaskbar(QWidget *window);

// The screen a window lies on: the one under the centre of its frame, else the one Qt gives it.
QScreen *screenOf(const QWidget *window);

// For a window about to be shown: when the active window lies on another screen, moves it there,
// to the same place relative to that screen's corner.
void followActiveWindow(QWidget *window);
