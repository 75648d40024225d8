/*
 * Feeds bitmap files held in memory to the banner reader: the built-in picture, a small valid
 * file, and copies of it with one header field or the length spoiled. The reader gives either a
 * bitmap or an empty optional.
 */
#include "gpuinfo/Banner.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

TEST(Banner, BuiltInPictureIs256By64)
{
    std::optional<gpuinfo::BannerBitmap> banner = gpuinfo::builtInBanner();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->width, 256);
    EXPECT_EQ(banner->height, 64);
}

TEST(Banner, ReadsAWholeBitmap)
{
    // 5 pixels need 15 bytes a row, padded to 16.
    std::vector<std::uint8_t> file = gpuinfo::blankBitmapFile(5, 3);
    std::optional<gpuinfo::BannerBitmap> banner = gpuinfo::readBanner(file.data(), file.size());
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->width, 5);
    EXPECT_EQ(banner->height, 3);
    // bits points into the caller's buffer, not to a copy, so file must outlive banner.
    EXPECT_EQ(banner->bits, file.data() + gpuinfo::BitmapFileHeaderSize);
}

TEST(Banner, BrokenDataGivesNoBanner)
{
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    // Offsets follow the little-endian BMP headers. FD FF FF FF at 22 makes the height -3, and
    // 0x40 in the top byte of the width makes it 0x40000005, whose row size in bytes overflows a
    // signed 32-bit integer.
    const Case cases[] = {
        {"no signature", [](auto& f) { f[0] = 'X'; }},
        {"header cut short", [](auto& f) { f.resize(40); }},
        {"pixels cut short", [](auto& f) { f.pop_back(); }},
        {"32 bits a pixel", [](auto& f) { f[28] = 32; }},
        {"compressed", [](auto& f) { f[30] = 1; }},
        {"two planes", [](auto& f) { f[26] = 2; }},
        {"top-down rows", [](auto& f) { f[22] = 0xFD, f[23] = f[24] = f[25] = 0xFF; }},
        {"zero width", [](auto& f) { f[18] = 0; }},
        {"huge width", [](auto& f) { f[21] = 0x40; }},
        {"pixels past the end", [](auto& f) { f[10] = 60; }},
        {"pixels inside the header", [](auto& f) { f[10] = 20; }},
        {"short info header", [](auto& f) { f[14] = 12; }},
    };
    for (const Case& c : cases) {
        // A fresh valid file for each case, so the single damage alone explains the refusal.
        std::vector<std::uint8_t> file = gpuinfo::blankBitmapFile(5, 3);
        c.damage(file);
        EXPECT_FALSE(gpuinfo::readBanner(file.data(), file.size())) << c.what;
    }
    EXPECT_FALSE(gpuinfo::readBanner(nullptr, 0));
}

}  // namespace
