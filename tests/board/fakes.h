// Plain stand-ins for the tiles, their panel and the random source.
#pragma once

#include "board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Fakes that let the board code be tested without real widgets. FakePanel creates FakeTile
// objects. Each tile adds itself to the panel's live list when it is built and removes itself when
// it is destroyed, and the panel deletes any tiles still alive when it is destroyed. Each tile
// setter stores its value and appends an entry to the tile's log. ScriptedRandom and SeededRandom
// feed deals either a fixed list of draws or a seeded engine. BoardTest clears the board's tile
// table and gap record around each test and finds a numbered tile through its home cell.
struct FakePanel;

struct FakeTile : board::Tile {
    explicit FakeTile(FakePanel &owner);
    ~FakeTile() override;

    void placeOn(board::Panel &panel) override;
    void setLeft(int value) override { m_left = value; record("left " + std::to_string(value)); }
    void setTop(int value) override { m_top = value; record("top " + std::to_string(value)); }
    void setHeight(int value) override { height = value; record("height " + std::to_string(value)); }
    void setWidth(int value) override { width = value; record("width " + std::to_string(value)); }
    void setCaption(const std::string &value) override { caption = value; record("caption " + value); }
    void setTag(int value) override { m_tag = value; record("tag " + std::to_string(value)); }
    void setAutomaticDrag() override { automaticDrag = true; record("drag"); }
    void setVisible(bool value) override { visible = value; record(value ? "show" : "hide"); }
    int left() const override { return m_left; }
    int top() const override { return m_top; }
    int tag() const override { return m_tag; }

    void record(const std::string &what);

    FakePanel &owner;
    // createTile increments created before constructing the tile, so the first tile gets serial 1.
    int serial; // which tile the panel made, counting from 1
    board::Panel *parent = nullptr;
    int m_left = 0, m_top = 0, m_tag = 0, height = 0, width = 0;
    std::string caption;
    bool automaticDrag = false;
    bool visible = true;
    // Entries are kept in call order, starting with "create"; a setter adds its name and value,
    // for example "left 50".
    std::vector<std::string> log;
};

struct FakePanel : board::Panel {
    board::Tile *createTile() override
    {
        ++created;
        return new FakeTile(*this);
    }
    ~FakePanel() override
    {
        // Each delete runs ~FakeTile, which erases that tile from live, so the list shrinks and
        // the loop ends.
        while (!live.empty())
            delete live.back();
    }

    int created = 0;
    // Counts every FakeTile destroyed, whether the panel deleted it or other code did.
    int freed = 0;
    std::vector<FakeTile *> live;
};

inline FakeTile::FakeTile(FakePanel &panel) : owner(panel), serial(panel.created)
{
    panel.live.push_back(this);
    record("create");
}

inline FakeTile::~FakeTile()
{
    ++owner.freed;
    // Removes every copy of this pointer from live, so the list never names a freed tile.
    owner.live.erase(std::remove(owner.live.begin(), owner.live.end(), this), owner.live.end());
}

inline void FakeTile::placeOn(board::Panel &panel)
{
    parent = &panel;
    record("parent");
}

inline void FakeTile::record(const std::string &what)
{
    log.push_back(what);
}

// Hands out a fixed list of draws and checks that each is asked for with the expected range.
struct ScriptedRandom : board::RandomSource {
    explicit ScriptedRandom(std::deque<std::pair<int, int>> draws) : script(std::move(draws)) {}

    void reseed() override
    {
        // A reseed is only allowed before the first draw.
        EXPECT_EQ(drawsTaken, 0) << "reseeded after drawing";
        ++reseeds;
    }
    int draw(int n) override
    {
        EXPECT_FALSE(script.empty()) << "more draws than scripted";
        // After the failed expectation, returning 0 lets the deal run to its end.
        if (script.empty())
            return 0;
        const auto [range, value] = script.front();
        script.pop_front();
        // A range mismatch is reported, but the scripted value is still returned and the draw
        // still counts.
        EXPECT_EQ(n, range) << "draw " << drawsTaken;
        ++drawsTaken;
        return value;
    }

    std::deque<std::pair<int, int>> script; // (range asked for, value drawn)
    int reseeds = 0;
    int drawsTaken = 0;
};

// A fixed-seed source for tests that want many varied deals.
struct SeededRandom : board::RandomSource {
    explicit SeededRandom(unsigned seed) : engine(seed) {}
    void reseed() override {}
    // Draws evenly from 0 through n - 1, so n must be at least 1.
    int draw(int n) override { return std::uniform_int_distribution<int>(0, n - 1)(engine); }
    std::mt19937 engine;
};

// Every test starts from a process that has dealt nothing.
struct BoardTest : ::testing::Test {
    void SetUp() override
    {
        // Both calls run before the next test, so no test sees tiles or a gap left over from
        // another one.
        board::forgetTiles();
        board::GapCol = board::GapRow = 0;
    }
    // TearDown runs before the panel member is destroyed, so the table is cleared while its tiles
    // are still alive.
    void TearDown() override { board::forgetTiles(); }

    FakeTile &tile(int number)
    {
        const board::Cell home = board::homeCell(number);
        // The static_cast holds because every tile in the table came from this fixture's
        // FakePanel.
        return static_cast<FakeTile &>(*board::Tiles(home.col, home.row));
    }

    FakePanel panel;
};
