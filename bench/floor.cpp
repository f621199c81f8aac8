// The toolkit's floor: a bare Qt Widgets window of Квадрелька's shape, with none of its logic.
#include <QApplication>
#include <QFrame>
#include <QPushButton>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Квадрелька"));
    window.setFixedSize(216, 283);
    window.move(319, 194);

    auto *panel = new QFrame(&window);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setGeometry(8, 8, 200, 200);
    // Tiles are laid row by row from the top left; for n = 6, (5 % 4, 5 / 4) = (1, 1) puts it at
    // (50, 50), the second cell of the second row.
    for (int n = 1; n <= 16; ++n) {
        auto *tile = new QPushButton(QString::number(n), panel);
        tile->setGeometry(50 * ((n - 1) % 4), 50 * ((n - 1) / 4), 50, 50);
        // Tile 16 is made but hidden, so the bottom-right cell at (150, 150) shows bare panel as
        // the gap.
        tile->setVisible(n != 16);
    }
    (new QPushButton(QStringLiteral("Новая игра"), &window))->setGeometry(8, 216, 97, 25);
    (new QPushButton(QStringLiteral("В ы х о д"), &window))->setGeometry(8, 248, 201, 25);
    (new QPushButton(QStringLiteral("О программе"), &window))->setGeometry(112, 216, 97, 25);

    window.show();
    return application.exec();
}
