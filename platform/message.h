// The modal message box: the text, no icon, one OK, the application's title as caption.
#pragma once

class QString;

void showMessage(const QString &text);
