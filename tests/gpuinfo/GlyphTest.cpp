#include "gpuinfo/GlyphFont.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using gpuinfo::GlyphBitmap;

TEST(GlyphImage, ScalesCoverageAndPutsTheBottomRowFirst)
{
    // 3 x 2 black box; rows padded to 4 bytes, the padding holds junk that
    // must not leak into the image.
    GlyphBitmap bitmap;
    bitmap.width = 3;
    bitmap.height = 2;
    bitmap.pitch = 4;
    bitmap.coverage = {0, 1, 32, 99,   // top row
                       63, 64, 16, 99};  // bottom row

    std::vector<std::uint8_t> image = gpuinfo::glyphImage(bitmap);
    ASSERT_EQ(image.size(), 3u * 2u * 4u);
    const int expectedAlpha[6] = {63 * 255 / 64, 255, 16 * 255 / 64,  // bottom row first
                                  0, 255 / 64, 32 * 255 / 64};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(image[i * 4 + 0], 255) << "pixel " << i;
        EXPECT_EQ(image[i * 4 + 1], 255) << "pixel " << i;
        EXPECT_EQ(image[i * 4 + 2], 255) << "pixel " << i;
        EXPECT_EQ(image[i * 4 + 3], expectedAlpha[i]) << "pixel " << i;
    }
}

TEST(GlyphImage, NoDataGivesNoImage)
{
    GlyphBitmap space;
    space.advanceX = 4;
    EXPECT_TRUE(gpuinfo::glyphImage(space).empty());
}

// The report face on this platform: fonts-liberation is one of the
// declared packages, and fontconfig maps the serif family onto it.
class ReportFont : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(font.open("Times New Roman", 700, 16));
        ASSERT_EQ(font.family(), "Liberation Serif");
        ASSERT_EQ(font.style(), "Bold");
    }

    GlyphBitmap glyph(unsigned code)
    {
        GlyphBitmap g;
        EXPECT_TRUE(font.glyph(code, g)) << "code " << code;
        return g;
    }

    gpuinfo::GlyphFont font;
};

TEST_F(ReportFont, CapitalSitsOnTheBaseline)
{
    GlyphBitmap h = glyph('H');
    ASSERT_TRUE(h.hasData());
    EXPECT_EQ(h.originY, h.height);  // the black box's bottom is the baseline
    EXPECT_GE(h.height, 10);
    EXPECT_LE(h.height, 12);
    EXPECT_NEAR(h.advanceX, 12, 1);  // 0.778 em
    EXPECT_EQ(h.advanceY, 0);
    EXPECT_EQ(h.pitch % 4, 0);
    EXPECT_GE(h.pitch, h.width);
    ASSERT_EQ(h.coverage.size(), static_cast<std::size_t>(h.pitch) * h.height);
    // A bold stem covers whole pixels, and nothing passes 64.
    EXPECT_EQ(*std::max_element(h.coverage.begin(), h.coverage.end()), gpuinfo::FullCoverage);
}

TEST_F(ReportFont, DescenderReachesBelowTheBaseline)
{
    GlyphBitmap p = glyph('p');
    ASSERT_TRUE(p.hasData());
    EXPECT_LT(p.originY, p.height);
    EXPECT_GE(p.height - p.originY, 3);
}

TEST_F(ReportFont, SpaceOnlyAdvances)
{
    GlyphBitmap space = glyph(' ');
    EXPECT_FALSE(space.hasData());
    EXPECT_GE(space.advanceX, 3);
    EXPECT_LE(space.advanceX, 5);
}

}  // namespace
