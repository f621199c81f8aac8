// A push button that is a tile: it carries a number and is dragged, never pressed.
#include "tilebutton.h"

#include "drag.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// The keys that press a push button; on a tile they do nothing, whatever the desktop's theme says.
bool pressesButtons(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Enter:
    case Qt::Key_Return:
    case Qt::Key_Select:
        return true;
    default:
        return false;
    }
}

} // namespace

TileButton::TileButton(QWidget *owner)
    : QPushButton(owner)
{
    setAutoDefault(false);
    // The board sizes every tile itself: showing one must not first work out a preferred
    // size, which would load the font before the window is even mapped.
    setAttribute(Qt::WA_Resized);
}

TileButton::~TileButton()
{
    Drag::forget(this);
}

void TileButton::placeOn(board::Panel &panel)
{
    if (auto *widget = dynamic_cast<QWidget *>(&panel); widget && widget != parentWidget())
        setParent(widget);
    QPushButton::setVisible(true);
}

void TileButton::setLeft(int left) { move(left, y()); }
void TileButton::setTop(int top) { move(x(), top); }
void TileButton::setHeight(int height) { resize(width(), height); }
void TileButton::setWidth(int width) { resize(width, height()); }
void TileButton::setCaption(const std::string &caption) { setText(QString::fromStdString(caption)); }
void TileButton::setTag(int tag) { m_tag = tag; }
void TileButton::setAutomaticDrag() { m_automaticDrag = true; }
void TileButton::setVisible(bool visible) { QPushButton::setVisible(visible); }
int TileButton::left() const { return x(); }
int TileButton::top() const { return y(); }
int TileButton::tag() const { return m_tag; }

void TileButton::mousePressEvent(QMouseEvent *event)
{
    if (m_automaticDrag && event->button() == Qt::LeftButton) {
        event->accept();
        Drag::begin(this, event->globalPosition().toPoint());
        return;
    }
    QPushButton::mousePressEvent(event);
}

void TileButton::keyPressEvent(QKeyEvent *event)
{
    if (pressesButtons(event))
        event->accept();
    else
        QPushButton::keyPressEvent(event);
}

void TileButton::keyReleaseEvent(QKeyEvent *event)
{
    if (pressesButtons(event))
        event->accept();
    else
        QPushButton::keyReleaseEvent(event);
}
