// The system's own message box, where the program shows one (Windows): found, read, answered with its OK.
#pragma once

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

} // namespace harness
