// Квадрелька: the main window first (it deals the first puzzle), then the About window, then the message loop.
#include "Unit1.h"
#include "Unit2.h"
#include "session.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

int main(int argc, char *argv[])
{
    chooseWindowSystem();
    QApplication application(argc, argv);
    // Read by Qt's own PNG reader: left to find the format itself, Qt would first load every image
    // plugin installed on the system to ask each of them.
    QImageReader icon(QStringLiteral(":/kvadrelka.png"), "png");
    icon.setAutoDetectImageFormat(false);
    QApplication::setWindowIcon(QPixmap::fromImage(icon.read()));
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
