// What the program's windows share: the dialog frame, the font, and staying off the taskbar.
#pragma once

class QWidget;

// The dialog frame (title, system menu and close box; no resizing, no minimise or maximise) and the font.
void setupForm(QWidget *window);

// Keeps a window that is about to be shown off the taskbar (X11 only; elsewhere nothing).
void setSkipTaskbar(QWidget *window);
