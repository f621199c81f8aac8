// A push button that is a tile: it carries a number and is dragged, never pressed.
#pragma once

#include "tile.h"

#include <QPushButton>

// A board::Tile realised as a push button. The board's setters move, resize and caption it, and
// placeOn reparents it to the panel's widget and shows it. Once setAutomaticDrag is called, a left
// press starts a Drag at the press's screen point instead of pressing it. Keys that press buttons
// are swallowed.
class TileButton : public QPushButton, public board::Tile
{
    Q_OBJECT

public:
    explicit TileButton(QWidget *owner);
    ~TileButton() override;

    void placeOn(board::Panel &panel) override;
    void setLeft(int left) override;
    void setTop(int top) override;
    void setHeight(int height) override;
    void setWidth(int width) override;
    void setCaption(const std::string &caption) override;
    void setTag(int tag) override;
    void setAutomaticDrag() override;
    void setVisible(bool visible) override;
    int left() const override;
    int top() const override;
    int tag() const override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    // The number the board gives the tile; 0 until setTag.
    int m_tag = 0;
    bool m_automaticDrag = false;
};
