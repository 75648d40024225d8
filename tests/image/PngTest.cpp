/*
 * Checks the two ways a PNG is decoded: from an open file into rows in the format of the source,
 * and from memory into 32-bit BGRA, with the colours multiplied by alpha on request. Both deliver
 * the bottom row first, while the fixtures are given rows top first, so the expected bytes appear
 * in reverse row order. The PNGs are built in memory; decodeThroughFile writes one to a temporary
 * folder for the first road, and the second takes the bytes directly. Damaged input must fail on
 * either road and leave the output empty.
 */
#include "image/DecodedImage.h"
#include "image/Png.h"

#include "Fixtures.h"
#include "support/GlTest.h"

#include <png.h>

#include <gtest/gtest.h>

using fixtures::Bytes;

namespace {

// Decodes PNG bytes the way the texture loader does: from an open file.
bool decodeThroughFile(const Bytes& png, image::DecodedImage& out, const std::string& name)
{
    std::string path = testing_support::makeTempDir("png") + "/" + name + ".png";
    testing_support::writeFile(path, png);
    // The caller opens and closes the file. The result is kept in `ok` so that the file is closed
    // after a failed decode too.
    FILE* f = std::fopen(path.c_str(), "rb");
    bool ok = image::decodePngFile(f, out);
    std::fclose(f);
    return ok;
}

}  // namespace

TEST(PngReader, EveryColourTypeArrivesAsBytesBottomRowFirst)
{
    // Sixteen-bit samples keep their high byte and are not rounded: 0x10FF becomes 0x10, although
    // 0x11 would be nearer. In grey1 the byte 0x80 holds the pixels 1, 0 and 0x40 holds 0, 1,
    // which widen to 255 and 0. In paletteAlpha the entry with alpha 0 keeps its green, so this
    // road does not multiply by alpha.
    struct Case {
        const char* name;
        int colourType;
        int bitDepth;
        std::vector<Bytes> rows;   // top first, as stored
        Bytes palette, transparency;
        GLenum format;
        Bytes expected;            // bottom row first
    } cases[] = {
        {"grey8", PNG_COLOR_TYPE_GRAY, 8, {{10, 20}, {30, 40}}, {}, {}, GL_LUMINANCE, {30, 40, 10, 20}},
        {"grey16", PNG_COLOR_TYPE_GRAY, 16, {{0x12, 0x34, 0xAB, 0xCD}, {0, 1, 0xFF, 0xFF}}, {}, {}, GL_LUMINANCE,
         {0, 0xFF, 0x12, 0xAB}},
        // Sub-byte grey is widened to whole bytes, not left packed.
        {"grey1", PNG_COLOR_TYPE_GRAY, 1, {{0x80}, {0x40}}, {}, {}, GL_LUMINANCE, {0, 255, 255, 0}},
        {"greyAlpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{1, 2, 3, 4}, {5, 6, 7, 8}}, {}, {}, GL_LUMINANCE_ALPHA,
         {5, 6, 7, 8, 1, 2, 3, 4}},
        {"rgb", PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, {}, {}, GL_RGB,
         {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
        {"rgb16", PNG_COLOR_TYPE_RGB, 16,
         {{0x10, 0xFF, 0x20, 0xFF, 0x30, 0xFF, 0x40, 0, 0x50, 0, 0x60, 0},
          {0x70, 1, 0x80, 1, 0x90, 1, 0xA0, 2, 0xB0, 2, 0xC0, 2}},
         {}, {}, GL_RGB, {0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60}},
        {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}}, {}, {},
         GL_RGBA, {9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8, {{0, 1}, {2, 0}}, {255, 0, 0, 0, 255, 0, 0, 0, 255}, {}, GL_RGB,
         {0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 255, 0}},
        // With a transparency chunk the expansion brings alpha along, and the
        // format has to say so or every pixel after the first is misread.
        {"paletteAlpha", PNG_COLOR_TYPE_PALETTE, 8, {{0, 1}, {2, 0}}, {255, 0, 0, 0, 255, 0, 0, 0, 255}, {255, 0, 128},
         GL_RGBA, {0, 0, 255, 128, 255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image::DecodedImage img;
        ASSERT_TRUE(decodeThroughFile(fixtures::makePng(2, 2, c.colourType, c.bitDepth, c.rows, c.palette, c.transparency),
                                      img, c.name));
        EXPECT_EQ(img.width, 2);
        EXPECT_EQ(img.height, 2);
        EXPECT_EQ(img.format, c.format);
        EXPECT_EQ(img.unpackAlignment, 1);
        EXPECT_EQ(img.pixels, c.expected);
    }
}

TEST(PngBitmap, PremultipliesOnRequestAndRowsStayBottomFirst)
{
    // Top row: (200,100,50,128) then opaque white; bottom row: transparent, then opaque blue.
    Bytes png = fixtures::makePng(2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8,
                                  {{200, 100, 50, 128, 255, 255, 255, 255}, {9, 9, 9, 0, 0, 0, 255, 255}});
    image::Bitmap32 bitmap;
    ASSERT_TRUE(image::decodePngToBitmap(png.data(), png.size(), true, bitmap));
    // Guards the ranges below, which reach up to byte 16. Bytes 0 to 7 are the bottom row and 8 to
    // 15 the top one.
    ASSERT_EQ(bitmap.bgra.size(), 16u);
    // Each colour is multiplied by 128 / 255: 200 gives 100, 100 gives 50 and 50 gives 25, stored
    // blue first. In the bottom row alpha 0 turns the 9s into zeros.
    EXPECT_EQ(Bytes(bitmap.bgra.begin() + 8, bitmap.bgra.begin() + 12), (Bytes{25, 50, 100, 128}));
    EXPECT_EQ(Bytes(bitmap.bgra.begin(), bitmap.bgra.begin() + 8), (Bytes{0, 0, 0, 0, 255, 0, 0, 255}));
    // Decodes into the bitmap that still holds the premultiplied picture, so the call must replace
    // its contents.
    ASSERT_TRUE(image::decodePngToBitmap(png.data(), png.size(), false, bitmap));
    EXPECT_EQ(Bytes(bitmap.bgra.begin() + 8, bitmap.bgra.begin() + 12), (Bytes{50, 100, 200, 128}));
}

TEST(PngBitmap, ColourTypesAndRefusals)
{
    Bytes grey = fixtures::makePng(1, 1, PNG_COLOR_TYPE_GRAY, 8, {{77}});
    Bytes paletteAlpha = fixtures::makePng(1, 1, PNG_COLOR_TYPE_PALETTE, 8, {{0}}, {200, 100, 50}, {128});
    Bytes greyAlpha = fixtures::makePng(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{77, 128}});
    image::Bitmap32 bitmap;
    ASSERT_TRUE(image::decodePngToBitmap(grey.data(), grey.size(), true, bitmap));
    EXPECT_EQ(bitmap.bgra, (Bytes{77, 77, 77, 255}));
    ASSERT_TRUE(image::decodePngToBitmap(paletteAlpha.data(), paletteAlpha.size(), true, bitmap));
    EXPECT_EQ(bitmap.bgra, (Bytes{25, 50, 100, 128}));
    // Grey with alpha is refused on this road, although the file road delivers it as
    // GL_LUMINANCE_ALPHA.
    EXPECT_FALSE(image::decodePngToBitmap(greyAlpha.data(), greyAlpha.size(), true, bitmap));
    Bytes notPng = grey;
    // Byte 1 is the P of the signature, so the data no longer counts as a PNG.
    notPng[1] = 'Q';
    EXPECT_FALSE(image::decodePngToBitmap(notPng.data(), notPng.size(), true, bitmap));
    // The bitmap held a pixel from the palette picture before the refusals, so a failed decode has
    // to clear old contents too.
    EXPECT_TRUE(bitmap.bgra.empty());
}

TEST(PngBitmap, TruncatedDataFailsThroughTheReadError)
{
    Bytes png = fixtures::makePng(4, 4, PNG_COLOR_TYPE_RGB, 8, std::vector<Bytes>(4, Bytes(12, 90)));
    // Eight bytes are the bare signature and 20 end inside the IHDR chunk. The closing IEND chunk
    // takes 12 bytes, so leaving out 20 also cuts into the chunk before it.
    for (size_t keep : {size_t(8), size_t(20), png.size() - 20}) {
        image::Bitmap32 bitmap;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(image::decodePngToBitmap(png.data(), keep, false, bitmap)) << keep;
        std::string err = testing::internal::GetCapturedStderr();
        // The text has to come from the memory reader, which shows that the shortage was noticed
        // while reading and not by some later check.
        EXPECT_NE(err.find("read error in read_data_memory (loadpng)"), std::string::npos) << err;
        EXPECT_TRUE(bitmap.bgra.empty());
    }
}

TEST(PngReader, ChunksLongerThanTheFileFailOnBothRoads)
{
    // Found by fuzzing: libpng set aside the declared length of a chunk
    // before reading it, here 2 GB for a file of a few dozen bytes.
    Bytes png = fixtures::makePng(4, 3, PNG_COLOR_TYPE_GRAY, 16, std::vector<Bytes>(3, Bytes(8, 7)));
    // A chunk has 12 bytes around its data for length, type and checksum, and IHDR has 13 bytes of
    // data, so the next chunk starts at byte 33.
    const size_t second = 8 + 12 + 13;   // after the signature and IHDR
    // A length of 0x7FFFFFFF, the largest that PNG allows, and the type of a text chunk. They
    // overwrite the length and type of the second chunk, and the file keeps its size.
    const uint8_t header[8] = {0x7F, 0xFF, 0xFF, 0xFF, 't', 'E', 'X', 't'};
    std::copy(std::begin(header), std::end(header), png.begin() + second);
    image::DecodedImage img;
    image::Bitmap32 bitmap;
    // Keeps the decoders' messages out of the test output. Their wording is not checked here, only
    // that both calls fail and leave nothing behind.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(decodeThroughFile(png, img, "huge-chunk"));
    EXPECT_FALSE(image::decodePngToBitmap(png.data(), png.size(), false, bitmap));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(img.pixels.empty());
    EXPECT_TRUE(bitmap.bgra.empty());
}
