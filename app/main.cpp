// Квадрелька: the main window first (it deals the first puzzle), then the About window, then the message loop.
#include "Unit1.h"
#include "Unit2.h"
#include "form.h"
#include "kvadrelka.xpm"
#include "session.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    chooseWindowSystem();
    QApplication application(argc, argv);
    setApplicationIcon(kvadrelka_xpm);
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
