// The two pointers of a drag: the theme's where the pointer theme draws them, pictures of our own where it does not.
#include "cursors.h"

#include <QBitmap>
#include <QCursor>
#include <QPainter>
#include <QPolygon>

namespace {

constexpr int Side = 32;

// A cursor from two 1-bit pictures, as every window system can show it: `ink` paints black,
// `shape` what is opaque; opaque without ink is white.
template <typename Draw>
QCursor drawn(Draw draw, QPoint hotSpot)
{
    QBitmap ink(Side, Side), shape(Side, Side);
    ink.fill(Qt::color0);
    shape.fill(Qt::color0);
    {
        QPainter inkPainter(&ink), shapePainter(&shape);
        draw(inkPainter, shapePainter);
    }
    return QCursor(ink, shape, hotSpot.x(), hotSpot.y());
}

// The arrow with a small box at its tail: "this goes here". The hot spot is the arrow's tip.
QCursor drawnAccepting()
{
    return drawn([](QPainter &ink, QPainter &shape) {
        const QPolygon arrow({{1, 1}, {1, 18}, {5, 14}, {8, 21}, {11, 20}, {8, 13}, {13, 13}});
        const QRect box(13, 19, 13, 9);
        shape.setPen(Qt::color1);
        shape.setBrush(Qt::color1);
        shape.drawPolygon(arrow);
        shape.drawRect(box);
        ink.setPen(Qt::color1);
        ink.setBrush(Qt::NoBrush);
        ink.drawPolygon(arrow);
        ink.drawRect(box);
    }, {1, 1});
}

// A ring with a bar across it, black on a white rim: "not here". The hot spot is its centre.
QCursor drawnRefusing()
{
    return drawn([](QPainter &ink, QPainter &shape) {
        shape.setPen(Qt::NoPen);
        shape.setBrush(Qt::color1);
        shape.drawEllipse(QRect(3, 3, 27, 27));
        ink.setPen(Qt::NoPen);
        ink.setBrush(Qt::color1);
        ink.drawEllipse(QRect(4, 4, 25, 25));
        ink.setBrush(Qt::color0);
        ink.drawEllipse(QRect(8, 8, 17, 17));
        ink.setPen(QPen(Qt::color1, 4, Qt::SolidLine, Qt::FlatCap));
        ink.drawLine(QPoint(9, 9), QPoint(24, 24));
    }, {16, 16});
}

// The theme's picture for the shape when it has one; otherwise ours. Kept for the life of the
// process (never freed, so no pixmap outlives the application object in a destructor).
const QCursor *made(Qt::CursorShape shape, QCursor (*ours)())
{
    return new QCursor(Cursors::themeDraws(shape) ? QCursor(shape) : ours());
}

} // namespace

const QCursor &Cursors::accepting()
{
    static const QCursor *const cursor = made(Qt::DragMoveCursor, drawnAccepting);
    return *cursor;
}

const QCursor &Cursors::refusing()
{
    static const QCursor *const cursor = made(Qt::ForbiddenCursor, drawnRefusing);
    return *cursor;
}
