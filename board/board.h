// The puzzle board: the tile table, the gap, the deal, the exchange, the drop rule and the solved test.
#pragma once

#include "random.h"
#include "tile.h"

#include <cstdint>

namespace board {

constexpr int CellSize = 50;

struct Cell {
    int col; // 1 .. 4, left to right
    int row; // 1 .. 4, top to bottom
    bool operator==(const Cell &other) const { return col == other.col && row == other.row; }
};

// Entry (c, r) is always the tile whose home is (c, r); only the tiles' positions change.
class TileTable {
public:
    Tile *&operator()(int col, int row) { return m_entries[col - 1][row - 1]; }

private:
    Tile *m_entries[4][4] = {};
};

extern TileTable Tiles;
extern std::uint8_t GapCol;
extern std::uint8_t GapRow;

constexpr int cellLeft(int col) { return CellSize * (col - 1); }
constexpr int cellTop(int row) { return CellSize * (row - 1); }
constexpr int cellAt(int position) { return position / CellSize + 1; }
constexpr Cell homeCell(int number) { return {(number - 1) % 4 + 1, (number - 1) / 4 + 1}; }
Cell cellOf(const Tile &tile);

// Frees the previous tiles, lays out sixteen new ones on the panel, scrambles them and hides tile 16.
void deal(Panel &panel, RandomSource &random);

// Exchanges the positions of two different tiles, picked by number.
void exchange(RandomSource &random);

// Moves the tile into the gap if it stands next to it; says whether it moved.
bool drop(Tile &tile);

bool isSolved();
bool isSolvable();

// Drops every reference without freeing: for when the panel that owns the tiles goes first.
void forgetTiles();

} // namespace board
