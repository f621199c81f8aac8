// What the window system itself knows: its own message box, where the program shows one (Windows),
// found, read and answered with its OK; where it has a window's frame.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;
class QWindow;

namespace harness {

struct NativeBox {
    QString title;
    QString text;
    QStringList buttons;
    bool okOnly = false; // one button, the system's OK
    bool icon = false;
    QRect frame;
    bool othersEnabled = false; // some other window of the program still takes input while it is open
    bool active = false; // the box is the active window, so that keys go to it
};

// If a box of the system's own is open in this thread, reads it, presses its OK and returns true.
bool answerNativeBox(NativeBox &box);

// If a box of the system's own is open in this thread, reads it and returns true; leaves it open.
bool readNativeBox(NativeBox &box);

// What a user does to the box. The input is posted to the box, whose own loop handles it once the
// caller returns to that loop: the box is gone only when the call that showed it has returned.
enum class BoxInput { Escape, Enter, CloseBox, Space, ClickOk };
bool sendToNativeBox(BoxInput input);

// Whether the window system lets input reach the window: Windows keeps it from the program's windows
// while its own box is open, which Qt does not know of.
bool takesInput(QWindow *window);

// Makes the window the active one, even where the system hands the foreground only to the program
// that holds it (Windows, after a test that left no window of ours).
void bringToFront(QWidget *window);

// The top-left corner of the window's frame as the window system has it (Qt may reckon the frame's
// size differently).
QPoint framePosition(const QWidget *window);

} // namespace harness
