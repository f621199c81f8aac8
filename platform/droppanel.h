// The board panel: a raised panel that owns the tiles and answers drags over it.
#pragma once

#include "tile.h"

#include <QFrame>

class DropPanel : public QFrame, public board::Panel
{
    Q_OBJECT

public:
    enum class DragState { Enter, Leave, Move };
    Q_ENUM(DragState)

    explicit DropPanel(QWidget *parent = nullptr);

    board::Tile *createTile() override;

    // Asks the handler whether a drop here would be taken; no handler, no drop.
    bool acceptsDrag(QObject *source, QPoint position, DragState state);
    void dropFrom(QObject *source, QPoint position);

signals:
    void dragOver(QObject *sender, QObject *source, int x, int y, DropPanel::DragState state, bool &accept);
    void dragDrop(QObject *sender, QObject *source, int x, int y);
};
