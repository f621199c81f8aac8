// What the program's windows share: the dialog frame, the font, staying off the taskbar, and their screen.
#pragma once

#include <QPoint>

class QMargins;
class QObject;
class QScreen;
class QString;
class QWidget;

// The dialog frame (title, system menu and close box; no resizing, no minimise or maximise), the font,
// labels sized to their text, and the place on the screen where the window was designed, frame included.
void setupForm(QWidget *window, QPoint designed);

// What the window system adds to a form once its frame and place are set (one source file per system).
// On Windows: the dialog frame without an icon, a system menu of Move and Close, the program's
// application window as owner, which carries the program's one taskbar entry, and the designed place
// kept in the screen's own pixels at any display scaling. Elsewhere nothing.
void adoptForm(QWidget *window);

// The program's icon, drawn in the XPM it carries, for the application (one source file per system).
// On Windows the program's icon resource stands for it, on the taskbar only.
void setApplicationIcon(const char *const *xpm);

// Keeps a window that is about to be shown off the taskbar (X11; on Windows every form is owned and
// has no entry of its own anyway).
void setSkipTaskbar(QWidget *window);

// The frame round a shown window as the window manager states it (X11's _NET_FRAME_EXTENTS), none until
// it has: while it frames a window, what Qt works out from the window tree may be a passing state of it.
// Elsewhere what Qt knows.
QMargins statedFrame(const QWidget *window);

// The screen a window lies on: the one under the centre of its frame, else the one Qt gives it.
QScreen *screenOf(const QWidget *window);

// For a window about to be shown: when the active window lies on another screen, moves it there,
// to the same place relative to that screen's corner.
void followActiveWindow(QWidget *window);

// Whether the object is one of the program's forms, to a screen reader: a window built right on a plain
// QWidget (Qt would present it as a nameless filler), asked by its class's name as Qt's accessibility
// factories are.
bool isForm(const QString &className, const QObject *object);
