// The modal message box: the text, no icon, one OK, the application's title as caption.
#include "message.h"

#include "title.h"

#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

void showMessage(const QString &text)
{
    // Without a parent the box opens centred on the screen once its size is known.
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.button(QMessageBox::Ok)->setIcon(QIcon()); // a plain "OK", whatever icons the style gives dialog buttons
    box.exec();
}
