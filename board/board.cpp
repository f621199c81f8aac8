// The puzzle board: the tile table, the gap, the deal, the exchange, the drop rule and the solved test.
#include "board.h"

#include <string>

namespace board {

TileTable Tiles;
std::uint8_t GapCol = 0;
std::uint8_t GapRow = 0;

namespace {

template<typename Rejected>
void exchangeDrawn(RandomSource &random, Rejected rejected)
{
    int c1, r1, c2, r2;
    do {
        c1 = random.draw(4) + 1;
        r1 = random.draw(4) + 1;
        c2 = random.draw(4) + 1;
        r2 = random.draw(4) + 1;
    } while ((c1 == c2 && r1 == r2) || rejected(c1, r1) || rejected(c2, r2));

    Tile &first = *Tiles(c1, r1);
    Tile &second = *Tiles(c2, r2);
    const int left = first.left();
    first.setLeft(second.left());
    second.setLeft(left);
    const int top = first.top();
    first.setTop(second.top());
    second.setTop(top);
}

} // namespace

Cell cellOf(const Tile &tile)
{
    return {cellAt(tile.left()), cellAt(tile.top())};
}

void deal(Panel &panel, RandomSource &random)
{
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 4; ++c)
            delete Tiles(c, r);

    random.reseed();

    int n = 1;
    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 4; ++c, ++n) {
            Tile *tile = panel.createTile();
            Tiles(c, r) = tile;
            tile->placeOn(panel);
            tile->setLeft(cellLeft(c));
            tile->setTop(cellTop(r));
            tile->setHeight(CellSize);
            tile->setWidth(CellSize);
            tile->setCaption(std::to_string(n));
            tile->setTag(n);
            tile->setAutomaticDrag();
        }
    }

    const int exchanges = random.draw(10) + 5;
    for (int i = 0; i < exchanges; ++i)
        exchange(random);

    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 4; ++c) {
            Tile &tile = *Tiles(c, r);
            if (tile.tag() == 16) {
                const Cell gap = cellOf(tile);
                GapCol = static_cast<std::uint8_t>(gap.col);
                GapRow = static_cast<std::uint8_t>(gap.row);
                tile.setVisible(false);
            }
        }
    }

    // Plain exchanges leave about half of all deals unsolvable. One more exchange of two
    // visible tiles flips the parity of the arrangement and leaves the gap where it is.
    if (!isSolvable())
        exchangeDrawn(random, [](int c, int r) { return c == 4 && r == 4; });
}

void exchange(RandomSource &random)
{
    exchangeDrawn(random, [](int, int) { return false; });
}

// A tile moves only from a cell that shares a side with the gap. The neighbours are formed
// without wrapping: next to a gap on an edge the missing side is row or column 0 or 5,
// which no tile stands on.
bool drop(Tile &tile)
{
    const auto [c, r] = cellOf(tile);
    const bool besideGap = (c == GapCol && r == GapRow + 1) || (c == GapCol && r == GapRow - 1)
        || (c == GapCol + 1 && r == GapRow) || (c == GapCol - 1 && r == GapRow);
    if (!besideGap)
        return false;

    tile.setLeft(cellLeft(GapCol));
    tile.setTop(cellTop(GapRow));
    GapCol = static_cast<std::uint8_t>(c);
    GapRow = static_cast<std::uint8_t>(r);
    return true;
}

// Solved when every tile stands on its home cell. Tile 16 stays where it was hidden, so for
// it the gap stands in: its home is (4, 4).
bool isSolved()
{
    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 4; ++c) {
            const Tile &tile = *Tiles(c, r);
            const bool home = (c == 4 && r == 4)
                ? GapCol == 4 && GapRow == 4
                : tile.left() == cellLeft(c) && tile.top() == cellTop(r);
            if (!home)
                return false;
        }
    }
    return true;
}

// Every move exchanges the gap with a neighbour: one transposition of the sixteen cells and
// one step of the gap. So a position can be solved exactly when the parity of its permutation
// (the gap counting as tile 16) equals the parity of the gap's taxicab distance from (4, 4).
bool isSolvable()
{
    int cellIndex[16];
    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 4; ++c) {
            const Cell at = (c == 4 && r == 4) ? Cell{GapCol, GapRow} : cellOf(*Tiles(c, r));
            cellIndex[(r - 1) * 4 + (c - 1)] = (at.row - 1) * 4 + (at.col - 1);
        }
    }
    int inversions = 0;
    for (int i = 0; i < 16; ++i)
        for (int j = i + 1; j < 16; ++j)
            inversions += cellIndex[i] > cellIndex[j];
    const int distance = (4 - GapCol) + (4 - GapRow);
    return inversions % 2 == distance % 2;
}

void forgetTiles()
{
    Tiles = TileTable();
}

} // namespace board
