// What a screen reader is told of the widgets on X11: their places and sizes in the screen's own pixels.
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// The interface for a widget of the kinds the program's windows show (its forms, plain push buttons,
// labels of plain text, frames, the message box and its button box), the one Qt would make with its role,
// names, states and actions, but with its rectangle in the X server's pixels; nullptr for anything else,
// which keeps Qt's own. On a scaled
// display (Xft.dpi above 96) Qt's own interfaces tell its device-independent pixels, which are not the
// screen's, and a magnifier or a screen reader's mouse review would point beside the widget.
// On Wayland a client's places are the compositor's logical pixels, which Qt's already are.
QAccessibleInterface *screenAccessible(const QString &className, QObject *object);

// Puts screenAccessible before Qt's own factory, on the xcb platform only; called as the application
// object is made (by the X11 forms, which every program showing a form links).
void installScreenAccessible();
