// Dealing a new puzzle: tiles created and freed, their layout, the scramble and the gap.
#include "fakes.h"

#include <set>

using namespace board;

namespace {

std::deque<std::pair<int, int>> exchangeDraws(std::initializer_list<int> cells)
{
    std::deque<std::pair<int, int>> draws;
    for (int cell : cells)
        draws.push_back({4, cell - 1});
    return draws;
}

std::deque<std::pair<int, int>> script(int exchanges, std::initializer_list<int> cells)
{
    auto draws = exchangeDraws(cells);
    draws.push_front({10, exchanges - 5});
    return draws;
}

} // namespace

TEST_F(BoardTest, FirstDealFreesNothingAndSecondReplacesAllSixteenTiles)
{
    SeededRandom random(1);
    deal(panel, random);
    EXPECT_EQ(panel.created, 16);
    EXPECT_EQ(panel.freed, 0);

    deal(panel, random);
    EXPECT_EQ(panel.created, 32);
    EXPECT_EQ(panel.freed, 16);
    EXPECT_EQ(panel.live.size(), 16u);
    for (FakeTile *tile : panel.live)
        EXPECT_GT(tile->serial, 16) << "a tile of the previous deal survived";
}

TEST_F(BoardTest, EachTileIsLaidOutInOrderWithEveryProperty)
{
    SeededRandom random(2);
    deal(panel, random);
    for (int n = 1; n <= 16; ++n) {
        FakeTile &t = tile(n);
        const Cell home = homeCell(n);
        const std::vector<std::string> expected{"create", "parent",
            "left " + std::to_string(cellLeft(home.col)), "top " + std::to_string(cellTop(home.row)),
            "height 50", "width 50", "caption " + std::to_string(n), "tag " + std::to_string(n), "drag"};
        ASSERT_GE(t.log.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(t.log.begin(), t.log.begin() + expected.size()), expected)
            << "tile " << n;
        EXPECT_EQ(t.parent, &panel);
    }
    EXPECT_EQ(panel.live[0], &tile(1)) << "tiles are created row by row";
    EXPECT_EQ(panel.live[4], &tile(5));
}

TEST_F(BoardTest, EveryDealLeavesFifteenVisibleTilesOnDistinctCellsAndTheGapUnderTile16)
{
    SeededRandom random(3);
    std::set<std::pair<int, int>> gaps;
    for (int round = 0; round < 300; ++round) {
        deal(panel, random);
        std::set<std::pair<int, int>> cells;
        for (int n = 1; n <= 16; ++n) {
            FakeTile &t = tile(n);
            EXPECT_EQ(t.left() % CellSize, 0);
            EXPECT_EQ(t.top() % CellSize, 0);
            const Cell at = cellOf(t);
            ASSERT_TRUE(at.col >= 1 && at.col <= 4 && at.row >= 1 && at.row <= 4);
            cells.insert({at.col, at.row});
            EXPECT_EQ(t.visible, n != 16) << "tile " << n;
            EXPECT_EQ(t.tag(), n);
            EXPECT_EQ(t.caption, std::to_string(n));
        }
        EXPECT_EQ(cells.size(), 16u);
        EXPECT_EQ(cellOf(tile(16)), (Cell{GapCol, GapRow}));
        EXPECT_TRUE(isSolvable());
        gaps.insert({GapCol, GapRow});
    }
    EXPECT_GT(gaps.size(), 1u) << "the gap is not always at (4, 4)";
}

TEST_F(BoardTest, ScriptedDrawsPinTheirOrderTheRedrawAndTheNumberOfExchanges)
{
    // Five exchanges. The first pick names one entry twice and is drawn again; picks are
    // column then row, first tile then second, and name tiles by number, not by cell.
    ScriptedRandom random(script(5, {
        1, 1, 1, 1,  1, 1, 2, 1, // 1 <-> 2 after a redraw
        2, 1, 1, 3,              // tile 2 (now at (1, 1)) <-> tile 9
        4, 4, 3, 4,              // tile 16 <-> tile 15
        1, 2, 2, 2,  1, 2, 2, 2, // 5 <-> 6 twice: no change
    }));
    deal(panel, random);

    EXPECT_EQ(random.reseeds, 1);
    EXPECT_TRUE(random.script.empty());
    const std::pair<int, Cell> expected[] = {
        {1, {2, 1}}, {2, {1, 3}}, {9, {1, 1}}, {15, {4, 4}}, {16, {3, 4}}, {5, {1, 2}}, {6, {2, 2}}, {14, {2, 4}}};
    for (const auto &[number, cell] : expected)
        EXPECT_EQ(cellOf(tile(number)), cell) << "tile " << number;
    EXPECT_EQ(GapCol, 3);
    EXPECT_EQ(GapRow, 4);
    EXPECT_FALSE(isSolved());
}

TEST_F(BoardTest, AnUnsolvableScrambleGetsOneMoreExchangeThatSparesTile16)
{
    // 1 <-> 2 once and 3 <-> 4 four times cannot be solved by moves; the extra exchange
    // rejects a pick of tile 16 and then happens to swap 1 and 2 back: the numerical order.
    ScriptedRandom random(script(5, {
        1, 1, 2, 1,
        3, 1, 4, 1,  3, 1, 4, 1,  3, 1, 4, 1,  3, 1, 4, 1,
        4, 4, 1, 1, // names tile 16: drawn again
        2, 1, 1, 1,
    }));
    deal(panel, random);

    EXPECT_TRUE(random.script.empty());
    for (int n = 1; n <= 16; ++n)
        EXPECT_EQ(cellOf(tile(n)), homeCell(n)) << "tile " << n;
    EXPECT_FALSE(tile(16).visible);
    EXPECT_TRUE(isSolvable());
    EXPECT_TRUE(isSolved());
}

TEST_F(BoardTest, ClockSeededDealsAreAllSolvable)
{
    ClockRandom random;
    for (int round = 0; round < 2000; ++round) {
        deal(panel, random);
        ASSERT_TRUE(isSolvable()) << "deal " << round;
    }
}
