// What the window system itself knows: its own message box, where the program shows one (Windows),
// found, read and answered with its OK; where it has a window's frame.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

namespace harness {

struct NativeBox {
    QString title;
    QString text;
    QStringList buttons;
    bool okOnly = false; // one button, the system's OK
    bool icon = false;
    QRect frame;
    bool othersEnabled = false; // some other window of the program still takes input while it is open
};

// If a box of the system's own is open in this thread, reads it, presses its OK and returns true.
bool answerNativeBox(NativeBox &box);

// Makes the window the active one, even where the system hands the foreground only to the program
// that holds it (Windows, after a test that left no window of ours).
void bringToFront(QWidget *window);

// The top-left corner of the window's frame as the window system has it (Qt may reckon the frame's
// size differently).
QPoint framePosition(const QWidget *window);

} // namespace harness
