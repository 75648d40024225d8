// The two older texture formats: PCX (always RGB, bottom row first) and TGA
// (RGB, RGBA, luminance, luminance-alpha; shown upright whichever way the
// file stores its rows).

#include "image/DecodedImage.h"

#include "Fixtures.h"

#include <gtest/gtest.h>

using fixtures::Bytes;
using fixtures::Writer;
using fixtures::PcxSpec;
using fixtures::pcxFile;
using fixtures::TgaSpec;
using fixtures::tgaFile;

namespace {

// Expected colour of entry i in the header's 16-colour palette, for i from 0 to 15: entry 8 is
// (128, 127, 8) and entry 15 is (240, 15, 15). From 16 on the first component would wrap round to
// 0.
Bytes headerColour(int i) { return {uint8_t(16 * i), uint8_t(255 - 16 * i), uint8_t(i)}; }

// Marker 12 and entries (i, 255-i, i/2).
Bytes pcxPalette(uint8_t marker = 12)
{
    // The result is one marker byte and 256 x 3 colour bytes, 769 in all. i / 2 drops the half, so
    // entry 255 is (255, 0, 127).
    Writer w;
    w.u8(marker);
    for (int i = 0; i < 256; ++i)
        w.u8(i).u8(255 - i).u8(i / 2);
    return w.bytes;
}

// Joins the parts in the order given; an empty part adds nothing. The tests use it both to put
// packet headers before data and to string expected pixels together.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

using Decoder = bool (*)(const uint8_t*, size_t, image::DecodedImage&, const std::string&, const image::DecodeLimits&);

// Runs one decoder on a file held in memory and returns what it wrote to stderr, with its verdict
// in `ok`. Only the decode call lies between starting and ending the capture, so the text can be
// compared whole. Captures cannot be nested, so a caller must not have one open already.
std::string capture(Decoder decode, const Bytes& file,
                    image::DecodedImage& img, bool& ok)
{
    testing::internal::CaptureStderr();
    ok = decode(file.data(), file.size(), img, "memory", image::DecodeLimits::current());
    return testing::internal::GetCapturedStderr();
}

// Broken files, each with the exact stderr it must produce.
struct Refusal {
    const char* name;
    Bytes file;
    // The whole of stderr, closing newline included: an extra warning or a second message fails
    // the case as much as a wrong one.
    std::string message;
};

void expectRefusals(Decoder decode, const std::vector<Refusal>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image::DecodedImage img;
        bool ok = true;
        EXPECT_EQ(capture(decode, c.file, img, ok), c.message);
        EXPECT_FALSE(ok);
        // A refusal must leave no pixels behind, even where the header was in order and the data
        // ran out halfway through the picture.
        EXPECT_TRUE(img.pixels.empty());
    }
}

}  // namespace

// Each case holds a picture of 3 x 2 pixels and differs in how the file packs it, so one set of
// checks serves them all. PCX stores the top row first, which is why each expected list starts
// with the file's second row.
TEST(PcxReader, EveryDepthBecomesRgbBottomRowFirst)
{
    // 1-bit: top row 101, bottom row 011; a zero-length run (0xC0) first.
    Bytes mono = concat({{0xC0, 0x77}, fixtures::pcxRuns({0xA0, 0x00, 0x60, 0x00})});
    // Four planes of one bit: indices top 1 6 15, bottom 0 8 3.
    auto planeBits = [](std::initializer_list<int> indices, int plane) {
        // Gathers bit `plane` of each index into one byte, leftmost pixel in the highest bit. For
        // 1, 6, 15 and plane 0 the bits are 1, 0, 1, so the byte is 0xA0.
        uint8_t byte = 0, bit = 0x80;
        for (int i : indices) {
            if (i >> plane & 1)
                byte |= bit;
            bit >>= 1;
        }
        // The zero fills the line to the two bytes that .lineBytes = 2 declares for each plane.
        return Bytes{byte, 0};
    };
    // PCX keeps the planes of a row together: four planes of two bytes for the top row, then the
    // same for the bottom row, 16 bytes before run-length coding.
    Bytes fourPlaneStream;
    for (auto row : {std::initializer_list<int>{1, 6, 15}, std::initializer_list<int>{0, 8, 3}})
        for (int p = 0; p < 4; ++p)
            fourPlaneStream = concat({fourPlaneStream, planeBits(row, p)});
    // 24-bit of odd width, each plane padded to 4 bytes. The padding byte 9
    // runs on into the green plane, and the blue plane's 5s run on into the
    // next line.
    Bytes trueColour = {1, 2, 3, 9, 9, 9, 9, 9, 5, 5, 5, 5, 5, 5, 5, 5, 7, 8, 9, 0, 70, 80, 90, 0};
    Bytes trueColourCoded = fixtures::pcxRuns(trueColour);
    // With runs crossing the borders the code takes 3 bytes for 1, 2, 3, two for the five 9s, two
    // for the eight 5s and 8 for the rest, 15 in all. Runs stopped at the line end would take 17,
    // and stopped at every plane 18, so this limit proves that the decoder is given runs it must
    // carry over.
    ASSERT_LT(trueColourCoded.size(), 16u);   // the runs really cross

    auto rgb = [](std::initializer_list<Bytes> pixels) { return concat(pixels); };
    const Bytes p0 = pcxPalette();
    // The same formula as in pcxPalette, so that expected pixels can be written as palette
    // indices.
    auto entry = [](int i) { return Bytes{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)}; };
    // The 1-bit file starts with a run of length zero, whose value byte 0x77 must be skipped
    // without giving a pixel. The packed 4-bit case holds the same indices as the four planes,
    // high nibble first, and so expects the same pixels. In the 8-bit case the width comes from
    // the window, 12 - 10 + 1 = 3, not from xmax alone.
    struct Case {
        const char* name;
        Bytes file;
        Bytes expected;   // bottom row first
    } cases[] = {
        {"1-bit", pcxFile({.bitsPerPlane = 1, .lineBytes = 2}, mono),
         rgb({headerColour(0), headerColour(1), headerColour(1), headerColour(1), headerColour(0), headerColour(1)})},
        {"four planes", pcxFile({.bitsPerPlane = 1, .planes = 4, .lineBytes = 2}, fixtures::pcxRuns(fourPlaneStream)),
         rgb({headerColour(0), headerColour(8), headerColour(3), headerColour(1), headerColour(6), headerColour(15)})},
        {"4-bit packed", pcxFile({.bitsPerPlane = 4, .lineBytes = 2}, fixtures::pcxRuns({0x16, 0xF0, 0x08, 0x30})),
         rgb({headerColour(0), headerColour(8), headerColour(3), headerColour(1), headerColour(6), headerColour(15)})},
        {"8-bit", pcxFile({.xmin = 10, .xmax = 12}, fixtures::pcxRuns({0, 100, 255, 0, 7, 7, 7, 7}), p0),
         rgb({entry(7), entry(7), entry(7), entry(0), entry(100), entry(255)})},
        {"24-bit", pcxFile({.planes = 3}, trueColourCoded),
         rgb({{5, 7, 70}, {5, 8, 80}, {5, 9, 90}, {1, 9, 5}, {2, 9, 5}, {3, 9, 5}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image::DecodedImage img;
        bool ok = false;
        EXPECT_EQ(capture(image::decodePcx, c.file, img, ok), "");
        ASSERT_TRUE(ok);
        EXPECT_EQ(img.width, 3);
        EXPECT_EQ(img.height, 2);
        EXPECT_EQ(img.format, GLenum(GL_RGB));
        // Rows come out without padding: 3 pixels take 9 bytes, which an upload with an alignment
        // of 4 would misread.
        EXPECT_EQ(img.unpackAlignment, 1);
        EXPECT_EQ(img.pixels, c.expected);
    }
}

TEST(PcxReader, RefusalsAndTheirMessages)
{
    // Two lines of four bytes: three indices and one byte of padding each. 255 has both top bits
    // set, which marks a run in PCX, so it can only be stored as a run of one.
    const Bytes eight = fixtures::pcxRuns({0, 100, 255, 0, 7, 7, 7, 7});
    const std::string damaged = "error: pcx file is cut short or damaged!\n";
    // Plain bytes, one a byte of data: long enough to pass the size check,
    // short of the last line.
    Bytes literals;
    // The values stay below 0xC0, so each byte stands for itself and none is taken for a run. Two
    // lines of three planes of four bytes need 24 of them; the cut file has 20.
    for (uint8_t i = 1; i <= 24; ++i)
        literals.push_back(i);
    Bytes cut = pcxFile({.planes = 3}, Bytes(literals.begin(), literals.end() - 4));
    // Each file breaks one rule. The 60 bytes of value 10 open with the right manufacturer byte,
    // so the length has to refuse them. In the short-line case all 2 x 3 x 2 = 12 data bytes are
    // present, and only the line length of 2 for 3 pixels is wrong.
    expectRefusals(image::decodePcx, {
        {"manufacturer", pcxFile({.manufacturer = 5}, eight, pcxPalette()), "error: bad version number! (5)\n"},
        {"palette marker", pcxFile({}, eight, pcxPalette(0x0B)), "error: colormap's first byte must be 0x0c! (0xb)\n"},
        {"2 bits a pixel", pcxFile({.bitsPerPlane = 2}, eight), "error: unknown 2 bitcount pcx files\n"},
        {"four 8-bit planes", pcxFile({.planes = 4}, eight), "error: unknown 32 bitcount pcx files\n"},
        {"data cut short", cut, damaged},
        {"line shorter than the width", pcxFile({.planes = 3, .lineBytes = 2}, fixtures::pcxRuns(Bytes(12, 3))), damaged},
        {"xmax before xmin", pcxFile({.xmin = 5, .xmax = 2}, eight, pcxPalette()), damaged},
        {"header cut short", Bytes(60, 10), damaged},
        {"8-bit file shorter than its palette", pcxFile({}, eight), damaged},
        {"65535 bytes a line", pcxFile({.xmax = 65534, .lineBytes = 65535}, eight, pcxPalette()), damaged},
    });
}

// These 2 x 2 files store the bottom row first unless the descriptor says otherwise, so most cases
// keep the order of their pixels and change only the order of the components.
TEST(TgaReader, TypesAndDepthsConvertAndRowsComeOutBottomFirst)
{
    Bytes sixteen;   // 0x7FFF, 0x7C00, 0x03E0, 0x001F, little-endian
    Writer w16;
    w16.le16(0x7FFF).le16(0x7C00).le16(0x03E0).le16(0x001F);
    sixteen = w16.bytes;
    // Five bits are widened by a shift alone: 31 << 3 is 248, not 255. The four pixels are white,
    // red, green and blue.
    const Bytes fromSixteen = {248, 248, 248, 248, 0, 0, 0, 248, 0, 0, 0, 248};
    const Bytes bgr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Bytes asRgb = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10};
    const Bytes bgra = {1, 2, 3, 40, 4, 5, 6, 50, 7, 8, 9, 60, 10, 11, 12, 70};
    const Bytes asRgba = {3, 2, 1, 40, 6, 5, 4, 50, 9, 8, 7, 60, 12, 11, 10, 70};
    const Bytes map24 = {0, 0, 255, 0, 255, 0, 255, 0, 0};   // red, green, blue
    Writer map16w;
    map16w.le16(0x7C00).le16(0x03E0).le16(0x001F);
    // Blue, green, red, alpha for each entry. The three alphas differ, so an alpha taken from the
    // wrong entry shows.
    const Bytes map32 = {0, 0, 255, 10, 0, 255, 0, 20, 255, 0, 0, 30};
    // Picks blue, red, green, green from each of the maps. The first index is not 0, so a reader
    // that ignored the indices would fail on the first pixel.
    const Bytes indices = {2, 0, 1, 1};
    const Bytes mapped = {0, 0, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0};
    const Bytes mapped16 = {0, 0, 248, 248, 0, 0, 0, 248, 0, 0, 248, 0};
    const Bytes mappedAlpha = {0, 0, 255, 30, 255, 0, 0, 10, 0, 255, 0, 20, 0, 255, 0, 20};
    // A packet byte holds its pixel count less one in the low seven bits and marks a run with the
    // top bit: 0x82 repeats one pixel three times, 0x01 is followed by two separate pixels. The
    // run of three crosses from the first row into the second, as rows are two pixels wide. The
    // case with idLength 5 has bytes between header and map that must be skipped.
    struct Case {
        const char* name;
        Bytes file;
        GLenum format;
        Bytes expected;
    } cases[] = {
        {"16-bit", tgaFile({.depth = 16}, {}, sixteen), GL_RGB, fromSixteen},
        {"15-bit", tgaFile({.depth = 15}, {}, sixteen), GL_RGB, fromSixteen},
        {"24-bit", tgaFile({}, {}, bgr), GL_RGB, asRgb},
        {"24-bit run-length", tgaFile({.type = 10}, {}, {0x82, 1, 2, 3, 0x00, 4, 5, 6}), GL_RGB,
         {3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4}},
        {"32-bit with alpha", tgaFile({.depth = 32}, {}, bgra), GL_RGBA, asRgba},
        {"32-bit run-length", tgaFile({.type = 10, .depth = 32}, {}, concat({{0x03}, bgra})), GL_RGBA, asRgba},
        {"grey 8", tgaFile({.type = 3, .depth = 8}, {}, {10, 20, 30, 40}), GL_LUMINANCE, {10, 20, 30, 40}},
        {"grey 16", tgaFile({.type = 3, .depth = 16}, {}, {10, 1, 20, 2, 30, 3, 40, 4}), GL_LUMINANCE_ALPHA,
         {10, 1, 20, 2, 30, 3, 40, 4}},
        {"grey run-length", tgaFile({.type = 11, .depth = 8}, {}, {0x81, 10, 0x01, 20, 30}), GL_LUMINANCE,
         {10, 10, 20, 30}},
        {"colour-mapped", tgaFile({.idLength = 5, .mapType = 1, .type = 1, .mapLength = 3, .mapBits = 24, .depth = 8}, map24, indices),
         GL_RGB, mapped},
        {"colour-mapped run-length",
         tgaFile({.mapType = 1, .type = 9, .mapLength = 3, .mapBits = 24, .depth = 8}, map24, {0x00, 2, 0x00, 0, 0x81, 1}),
         GL_RGB, mapped},
        {"16-bit colour map", tgaFile({.mapType = 1, .type = 1, .mapLength = 3, .mapBits = 16, .depth = 8}, map16w.bytes, indices),
         GL_RGB, mapped16},
        {"32-bit colour map", tgaFile({.mapType = 1, .type = 1, .mapLength = 3, .mapBits = 32, .depth = 8}, map32, indices),
         GL_RGBA, mappedAlpha},
        // Stored top row first: turned over so that the picture stands upright.
        {"top-left origin", tgaFile({.descriptor = 0x20}, {}, bgr), GL_RGB, {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}},
        // A packet longer than what is left stops at the last pixel.
        {"packet past the end", tgaFile({.type = 10}, {}, {0x00, 1, 2, 3, 0xFF, 4, 5, 6}), GL_RGB,
         {3, 2, 1, 6, 5, 4, 6, 5, 4, 6, 5, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image::DecodedImage img;
        bool ok = false;
        // Success has to be silent, also for the packet that claims 128 pixels where three are
        // left.
        EXPECT_EQ(capture(image::decodeTga, c.file, img, ok), "");
        ASSERT_TRUE(ok);
        EXPECT_EQ(img.width, 2);
        EXPECT_EQ(img.height, 2);
        EXPECT_EQ(img.format, c.format);
        EXPECT_EQ(img.unpackAlignment, 1);
        EXPECT_EQ(img.pixels, c.expected);
    }
}

TEST(TgaReader, RefusalsAndTheirMessages)
{
    const std::string damaged = "error: TGA file is cut short or damaged!\n";
    const Bytes bgr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The cut packet file ends one byte short of its last pixel. The map of 32767 entries declares
    // 32767 x 4 = 131068 bytes where four follow. The largest picture would take 32767 x 32767 x 3
    // = 3221028867 bytes, more than a signed 32-bit integer holds, so its size has to be worked
    // out in a wider type before it is compared with anything.
    expectRefusals(image::decodeTga, {
        {"type 32", tgaFile({.type = 32}, {}, bgr), "error: unknown TGA image type 32!\n"},
        {"no image data", tgaFile({.type = 0}, {}, {}), "error: unknown TGA image type 0!\n"},
        {"pixels cut short", tgaFile({}, {}, Bytes(bgr.begin(), bgr.end() - 1)), damaged},
        {"packets cut short", tgaFile({.type = 10}, {}, {0x82, 1, 2, 3, 0x00, 4, 5}), damaged},
        {"no width", tgaFile({.width = 0}, {}, bgr), damaged},
        {"negative height", tgaFile({.height = -2}, {}, bgr), damaged},
        {"mapped without a map", tgaFile({.type = 1, .depth = 8}, {}, {0, 0, 0, 0}), damaged},
        {"map past the end", tgaFile({.mapType = 1, .type = 1, .mapLength = 300, .mapBits = 24, .depth = 8}, {1, 2, 3}, {}),
         damaged},
        {"8-bit true colour", tgaFile({.depth = 8}, {}, {1, 2, 3, 4}), damaged},
        {"header cut short", Bytes(10, 0), damaged},
        {"map of 32767 entries", tgaFile({.mapType = 1, .type = 1, .mapLength = 32767, .mapBits = 32, .depth = 8}, {1, 2, 3, 4}, {}),
         damaged},
        {"negative map length", tgaFile({.mapType = 1, .type = 1, .mapLength = -1, .mapBits = 32, .depth = 8}, {}, {0}), damaged},
        {"32767 x 32767 pixels", tgaFile({.type = 10, .width = 32767, .height = 32767}, {}, {0xFF, 1, 2, 3}), damaged},
    });
}
