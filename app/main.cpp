// Квадрелька: the main window first (it deals the first puzzle), then the About window, then the message loop.
#include "Unit1.h"
#include "Unit2.h"
#include "kvadrelka.xpm"
#include "session.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

int main(int argc, char *argv[])
{
    chooseWindowSystem();
    QApplication application(argc, argv);
    // The icon is built into the program as an XPM and read by Qt's own reader of it: read as a file,
    // Qt would first look through every image plugin installed on the system.
    QApplication::setWindowIcon(QPixmap(kvadrelka_xpm));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kvadrelka.Kvadrelka"));

    TForm1 form1;
    Form1 = &form1;
    TForm2 form2;
    Form2 = &form2;

    form1.show();
    const int status = application.exec();
    Form1 = nullptr;
    Form2 = nullptr;
    return status;
}
