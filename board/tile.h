// What the board needs of a tile and of the panel that owns the tiles; the windows supply the real ones.
#pragma once

#include <string>

namespace board {

class Panel;

class Tile {
public:
    virtual ~Tile() = default; // freeing a tile also takes it off its panel

    virtual void placeOn(Panel &panel) = 0;
    virtual void setLeft(int left) = 0;
    virtual void setTop(int top) = 0;
    virtual void setHeight(int height) = 0;
    virtual void setWidth(int width) = 0;
    virtual void setCaption(const std::string &caption) = 0;
    virtual void setTag(int tag) = 0;
    virtual void setAutomaticDrag() = 0;
    virtual void setVisible(bool visible) = 0;

    virtual int left() const = 0;
    virtual int top() const = 0;
    virtual int tag() const = 0;
};

class Panel {
public:
    virtual ~Panel() = default;

    // A new tile owned by this panel; the panel frees it when it goes, unless the board frees it first.
    virtual Tile *createTile() = 0;
};

} // namespace board
