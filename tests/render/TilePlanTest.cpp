// How the final render cuts the 8 x 8 supersampled image into tiles.
#include "render/Renderer.h"

#include <gtest/gtest.h>

namespace {

// The step lies just above 4096: a renderbuffer limit of 4097 gives 4096 tiles, while exactly 4096
// drops to 2048. Below 4096 the cases 2048 and 1024 are used in full.
TEST(TilePlan, LimitKeepsTilesWithinWhatCardsHandle)
{
    struct Case {
        int renderbufferLimit;
        int tileLimit;
    } cases[] = {{16384, 4096}, {8192, 4096}, {4097, 4096}, {4096, 2048}, {2048, 2048}, {1024, 1024}};
    for (const Case& c : cases)
        EXPECT_EQ(render::tileSizeLimit(c.renderbufferLimit), c.tileLimit) << c.renderbufferLimit;
}

TEST(TilePlan, SquareOutputOnALargeCardIsTwoByTwo)
{
    const render::TileState plan = render::planTiles(1024, 1024, render::tileSizeLimit(8192));
    EXPECT_EQ(plan.imageWidth, 8192);
    EXPECT_EQ(plan.imageHeight, 8192);
    EXPECT_EQ(plan.tileWidth, 4096);
    EXPECT_EQ(plan.tileHeight, 4096);
    EXPECT_EQ(plan.tileColumns, 2);
    EXPECT_EQ(plan.tileRows, 2);
    EXPECT_EQ(plan.currentTile, 0);
    // Positions are in output pixels, not supersampled ones: a 4096 tile covers 4096 / 8 = 512 of
    // them. Tiles count along a row first, so index 2 starts the second row at (0, 512).
    const int expected[4][2] = {{0, 0}, {512, 0}, {0, 512}, {512, 512}};
    for (int i = 0; i < 4; ++i) {
        const render::TilePlacement p = render::tilePlacement(plan, i);
        EXPECT_EQ(p.width, 4096);
        EXPECT_EQ(p.height, 4096);
        EXPECT_EQ(p.outputX, expected[i][0]) << "tile " << i;
        EXPECT_EQ(p.outputY, expected[i][1]) << "tile " << i;
    }
}

TEST(TilePlan, LastRowAndColumnTakeTheRemainder)
{
    // A card whose limit is exactly 4096 gets 2048 tiles.
    const render::TileState plan = render::planTiles(1000, 600, render::tileSizeLimit(4096));
    EXPECT_EQ(plan.imageWidth, 8000);
    EXPECT_EQ(plan.imageHeight, 4800);
    // 8000 / 2048 is 3.9, so four columns, the last 8000 - 3 * 2048 = 1856 wide. 4800 / 2048 is
    // 2.3, so three rows, the last 704 high.
    EXPECT_EQ(plan.tileColumns, 4);
    EXPECT_EQ(plan.tileRows, 3);
    int covered = 0;
    for (int i = 0; i < plan.tileColumns * plan.tileRows; ++i) {
        const render::TilePlacement p = render::tilePlacement(plan, i);
        EXPECT_EQ(p.row, i / 4);
        EXPECT_EQ(p.column, i % 4);
        EXPECT_EQ(p.width, p.column == 3 ? 1856 : 2048);
        EXPECT_EQ(p.height, p.row == 2 ? 704 : 2048);
        EXPECT_EQ(p.outputX, 256 * p.column);
        EXPECT_EQ(p.outputY, 256 * p.row);
        covered += p.width * p.height;
    }
    // Together with the positions checked above, the exact area rules out gaps and overlaps.
    EXPECT_EQ(covered, 8000 * 4800);
}

TEST(TilePlan, SmallOutputIsOneTileAndOddLimitsKeepWholeOutputPixels)
{
    render::TileState plan = render::planTiles(16, 16, 4096);
    EXPECT_EQ(plan.tileColumns * plan.tileRows, 1);
    EXPECT_EQ(render::tilePlacement(plan, 0).width, 128);

    // A limit that is no multiple of 8 would cut output pixels in two.
    plan = render::planTiles(100, 40, 300);
    // 300 is cut down to 37 whole output pixels, 37 * 8 = 296. An 800 wide image then needs three
    // columns, and the last starts at 2 * 296 / 8 = 74.
    EXPECT_EQ(plan.tileWidth, 296);
    EXPECT_EQ(plan.tileColumns, 3);
    EXPECT_EQ(render::tilePlacement(plan, 2).width, 800 - 2 * 296);
    EXPECT_EQ(render::tilePlacement(plan, 2).outputX, 74);
}

}  // namespace
