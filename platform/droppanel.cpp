// The board panel: a raised panel that owns the tiles and answers drags over it.
#include "droppanel.h"

#include "tilebutton.h"

DropPanel::DropPanel(QWidget *parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
}

board::Tile *DropPanel::createTile()
{
    return new TileButton(this);
}

bool DropPanel::acceptsDrag(QObject *source, QPoint position, DragState state)
{
    bool accept = false;
    emit dragOver(this, source, position.x(), position.y(), state, accept);
    return accept;
}

void DropPanel::dropFrom(QObject *source, QPoint position)
{
    emit dragDrop(this, source, position.x(), position.y());
}
