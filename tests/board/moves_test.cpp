// Moves into the gap, the solved test and solvability.
#include "fakes.h"

using namespace board;

namespace {

struct MovesTest : BoardTest {
    // Deals the numerical order: five exchanges of tiles 1 and 2 leave them swapped, which
    // cannot be solved, and the extra exchange swaps them back.
    void dealInOrder()
    {
        std::deque<std::pair<int, int>> draws{{10, 0}};
        for (int i = 0; i < 6; ++i)
            for (int v : {i < 5 ? 0 : 1, 0, i < 5 ? 1 : 0, 0})
                draws.push_back({4, v});
        ScriptedRandom random(draws);
        deal(panel, random);
        ASSERT_TRUE(random.script.empty());
        ASSERT_TRUE(isSolved());
    }

    // Puts the gap on (c, r) by exchanging tile 16 with the tile standing there.
    void moveGapTo(Cell cell)
    {
        // Assumes hidden tile 16 stands on the current gap. Exchanging positions keeps that true
        // for the new gap, and tile 16 stays hidden.
        FakeTile &there = tileAt(cell);
        FakeTile &hidden = tile(16);
        const int left = there.left(), top = there.top();
        there.setLeft(hidden.left());
        there.setTop(hidden.top());
        hidden.setLeft(left);
        hidden.setTop(top);
        GapCol = static_cast<std::uint8_t>(cell.col);
        GapRow = static_cast<std::uint8_t>(cell.row);
    }

    FakeTile &tileAt(Cell cell)
    {
        // A visible tile wins. The second pass can only find a hidden tile, such as tile 16 on the
        // gap, so tileAt of the gap returns tile 16.
        for (FakeTile *t : panel.live)
            if (t->visible && cellOf(*t) == cell)
                return *t;
        for (FakeTile *t : panel.live)
            if (cellOf(*t) == cell)
                return *t;
        throw std::logic_error("no tile on that cell");
    }
};

struct DropCase {
    Cell gap;
    Cell from;
    bool moves;
};

std::ostream &operator<<(std::ostream &out, const DropCase &c)
{
    return out << "gap (" << c.gap.col << "," << c.gap.row << ") tile at (" << c.from.col << ","
               << c.from.row << ")";
}

struct DropRule : MovesTest, ::testing::WithParamInterface<DropCase> {};

} // namespace

TEST_P(DropRule, MovesOnlyATileThatSharesASideWithTheGap)
{
    const DropCase &c = GetParam();
    dealInOrder();
    moveGapTo(c.gap);
    FakeTile &dropped = tileAt(c.from);
    const int tag = dropped.tag();

    // drop reports whether the tile moved. If it did, the tile and the gap trade cells; either way
    // the tag is unchanged.
    EXPECT_EQ(drop(dropped), c.moves);

    const Cell tileNow = c.moves ? c.gap : c.from;
    const Cell gapNow = c.moves ? c.from : c.gap;
    EXPECT_EQ(cellOf(dropped), tileNow);
    EXPECT_EQ((Cell{GapCol, GapRow}), gapNow);
    EXPECT_EQ(dropped.tag(), tag);
    // Checks that the lookup by cell now finds the dropped tile, with no other visible tile on
    // that cell.
    EXPECT_EQ(&tileAt(tileNow), &dropped);
}

INSTANTIATE_TEST_SUITE_P(Neighbours, DropRule, ::testing::Values(
    DropCase{{2, 2}, {2, 3}, true},   // below
    DropCase{{2, 2}, {2, 1}, true},   // above
    DropCase{{2, 2}, {3, 2}, true},   // right
    DropCase{{2, 2}, {1, 2}, true},   // left
    DropCase{{4, 4}, {4, 3}, true},
    DropCase{{4, 4}, {3, 4}, true},
    DropCase{{1, 1}, {2, 1}, true},
    DropCase{{1, 1}, {1, 2}, true},
    DropCase{{2, 2}, {1, 1}, false},  // diagonals
    DropCase{{2, 2}, {3, 3}, false},
    DropCase{{2, 2}, {3, 1}, false},
    DropCase{{2, 2}, {1, 3}, false},
    DropCase{{2, 2}, {2, 4}, false},  // farther away
    DropCase{{2, 2}, {4, 2}, false},
    DropCase{{1, 2}, {4, 1}, false},  // no wrapping from one row's end to the next row's start
    DropCase{{4, 1}, {1, 2}, false},
    DropCase{{1, 1}, {4, 1}, false},  // nor across the board's edges
    DropCase{{1, 1}, {1, 4}, false},
    DropCase{{4, 4}, {1, 4}, false},
    DropCase{{4, 4}, {4, 1}, false}));

TEST_F(MovesTest, ASolvedBoardStaysSolvedUntilATileLeavesHome)
{
    dealInOrder();
    // Tile 1 on (1, 1) is not beside the gap at (4, 4), so the drop is refused and the board stays
    // solved.
    EXPECT_FALSE(drop(tile(1)));
    EXPECT_TRUE(isSolved());

    // Tiles 12 and 15 are each beside the gap at (4, 4). The first drop moves the tile into the
    // gap, and the second brings it back, because the gap is now on its home cell.
    for (int number : {12, 15}) {
        SCOPED_TRACE(number);
        EXPECT_TRUE(drop(tile(number)));
        EXPECT_FALSE(isSolved());
        EXPECT_TRUE(drop(tile(number)));
        EXPECT_TRUE(isSolved()) << "the move that brings the last tile home solves the board";
    }
}

TEST_F(MovesTest, SolvedWithTile16HiddenAwayFromItsHome)
{
    // Tile 16 hidden at (3, 4), tile 15 standing on (4, 4).
    ScriptedRandom random({{10, 0}, {4, 3}, {4, 3}, {4, 2}, {4, 3}, {4, 0}, {4, 0}, {4, 1}, {4, 0},
        {4, 0}, {4, 0}, {4, 1}, {4, 0}, {4, 1}, {4, 1}, {4, 2}, {4, 1}, {4, 1}, {4, 1}, {4, 2}, {4, 1}});
    deal(panel, random);
    ASSERT_TRUE(random.script.empty());
    ASSERT_EQ((Cell{GapCol, GapRow}), (Cell{3, 4}));
    EXPECT_FALSE(isSolved());

    // Tile 15 moves onto (3, 4), where tile 16 still stands. The board then counts as solved, so
    // the solved test does not look at tile 16's own position.
    EXPECT_TRUE(drop(tile(15)));
    EXPECT_EQ(cellOf(tile(16)), (Cell{3, 4})) << "the hidden tile never moves";
    EXPECT_TRUE(isSolved());
}

TEST_F(MovesTest, SolvabilityOfKnownPositions)
{
    dealInOrder();
    EXPECT_TRUE(isSolvable());

    std::mt19937 engine(7);
    for (int round = 0; round < 20; ++round) {
        // Most of these drops pick a tile that is not beside the gap and are refused. Every drop
        // that succeeds is a legal move, so the position stays solvable.
        for (int step = 0; step < 200; ++step) {
            const int number = std::uniform_int_distribution<int>(1, 15)(engine);
            drop(tile(number));
        }
        ASSERT_TRUE(isSolvable()) << "reached by moves, round " << round;

        // The two numbers always differ by 4 modulo 15, so they never name the same tile; round 0
        // exchanges tiles 1 and 5.
        FakeTile &a = tile(round % 15 + 1);
        FakeTile &b = tile((round + 4) % 15 + 1);
        const int left = a.left(), top = a.top();
        a.setLeft(b.left());
        a.setTop(b.top());
        b.setLeft(left);
        b.setTop(top);
        ASSERT_FALSE(isSolvable()) << "one exchange of two visible tiles, round " << round;
        // Exchanging the two tiles back restores the reachable position before the next round.
        b.setLeft(a.left());
        b.setTop(a.top());
        a.setLeft(left);
        a.setTop(top);
    }
}
