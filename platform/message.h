// The modal message box: the text, no icon, one OK, the application's title as caption.
#pragma once

class QString;
class QWidget;

// Shows the box with its whole frame centred on the screen of `window`, and returns when it is dismissed.
void showMessage(const QString &text, QWidget *window);
