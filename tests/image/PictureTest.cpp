// BMP and JPEG, the two formats of the picture road: bottom-up BGR rows
// padded to 4 bytes.

#include "image/DecodedImage.h"

#include "Fixtures.h"

#include <cstdio>
#include <jpeglib.h>

#include <gtest/gtest.h>

#include <cstdlib>

using fixtures::Bytes;
using fixtures::Writer;
using fixtures::BmpSpec;
using fixtures::makeBmp;

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// Two rows of three pixels, top row first: odd width, so every delivered row
// carries three bytes of padding.
using Picture = std::vector<Rgb>;
// A colour's place in this list is also its palette index in the 4-bit and 8-bit files. The
// components are all 0 or 255, so they survive being cut to five or six bits.
const Picture Colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}, {255, 255, 0}};
const Picture BlackAndWhite = {{255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {0, 0, 0}};

// What the decoder must deliver for a 3 x 2 picture: bottom row first, blue before red, and three
// zero bytes after the 9 of each row to reach 12. The padding is compared along with the pixels,
// so it has to be zero.
Bytes expectedBgr(const Picture& p)
{
    Bytes out;
    for (int row : {1, 0}) {
        for (int x = 0; x < 3; ++x) {
            const Rgb& c = p[row * 3 + x];
            out.insert(out.end(), {c.b, c.g, c.r});
        }
        out.insert(out.end(), 3, 0);
    }
    return out;
}

// File rows (bottom first) of the picture, each pixel made by `encode`.
template <typename Encode>
std::vector<Bytes> bmpRows(const Picture& p, Encode encode)
{
    // The rows are returned without padding, bottom row first, which is the order of a file with
    // positive height.
    std::vector<Bytes> rows;
    for (int row : {1, 0}) {
        Writer w;
        for (int x = 0; x < 3; ++x)
            encode(w, p[row * 3 + x]);
        rows.push_back(w.bytes);
    }
    return rows;
}

// Palette entries (blue, green, red, reserved) for the six colours.
Bytes sixColourPalette(int entryBytes)
{
    Writer w;
    for (const Rgb& c : Colours) {
        w.u8(c.b).u8(c.g).u8(c.r);
        // Entries have a fourth byte except after the old 12-byte header, whose palette has three
        // bytes an entry.
        if (entryBytes == 4)
            w.u8(0);
    }
    return w.bytes;
}

// A colour missing from the list gives 0, the index of red, without a warning, so this is only for
// pixels taken from Colours.
int indexOf(const Rgb& c)
{
    for (size_t i = 0; i < Colours.size(); ++i)
        if (Colours[i].r == c.r && Colours[i].g == c.g && Colours[i].b == c.b)
            return int(i);
    return 0;
}

}  // namespace

TEST(BmpReader, VariantsDeliverTheSameUprightPadded24BitRows)
{
    auto bgr = [](Writer& w, const Rgb& c) { w.u8(c.b).u8(c.g).u8(c.r); };
    auto index8 = [](Writer& w, const Rgb& c) { w.u8(indexOf(c)); };
    // 255 >> 3 is 31, and the test expects 255 back, so the reader must stretch the five-bit range
    // to the full byte; a plain shift would give 248.
    auto rgb555 = [](Writer& w, const Rgb& c) { w.le16((c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3); };
    // Green has six bits here, so it loses only two: pure green is 63 << 5 = 0x07E0, the middle
    // mask below.
    auto rgb565 = [](Writer& w, const Rgb& c) { w.le16((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3); };
    // The alpha byte is there but the picture road drops it.
    auto bgra = [](Writer& w, const Rgb& c) { w.u8(c.b).u8(c.g).u8(c.r).u8(7); };
    // Red comes first here, the reverse of the usual order. A reader that ignored the header's
    // masks would swap red and blue.
    auto rgbx = [](Writer& w, const Rgb& c) { w.u8(c.r).u8(c.g).u8(c.b).u8(0); };

    std::vector<Bytes> rows4;   // 4-bit: two pixels a byte, high nibble first
    // The bottom row has indices 3, 4, 5 and becomes 0x34, 0x50; the top row has 0, 1, 2 and
    // becomes 0x01, 0x20. The low nibble of the second byte belongs to no pixel.
    for (int row : {1, 0})
        rows4.push_back({uint8_t(indexOf(Colours[row * 3]) << 4 | indexOf(Colours[row * 3 + 1])),
                         uint8_t(indexOf(Colours[row * 3 + 2]) << 4)});
    // Only the three highest bits are pixels. The ones that fill the rest of 0x5F must not reach
    // the output.
    const std::vector<Bytes> rows1 = {{0x5F /* 010 */}, {0xA0 /* 101 */}};   // 1 = white
    Writer blackWhite;
    blackWhite.le32(0).le32(0x00FFFFFF);
    std::vector<Bytes> topDown = bmpRows(Colours, bgr);
    // A negative height means that the file starts with the top row, so the two rows change places
    // while the expected picture stays the same.
    std::swap(topDown[0], topDown[1]);
    Writer masks565;
    masks565.le32(0xF800).le32(0x07E0).le32(0x001F);

    struct Case {
        const char* name;
        BmpSpec spec;
        std::vector<Bytes> rows;
        // A reference is enough, as both pictures are constants that outlive the cases.
        const Picture& picture;
    } cases[] = {
        {"1-bit", {.bitCount = 1, .afterHeader = blackWhite.bytes}, rows1, BlackAndWhite},
        {"4-bit", {.bitCount = 4, .coloursUsed = 6, .afterHeader = sixColourPalette(4)}, rows4, Colours},
        {"8-bit", {.bitCount = 8, .coloursUsed = 6, .afterHeader = sixColourPalette(4)}, bmpRows(Colours, index8), Colours},
        {"8-bit core header", {.infoSize = 12, .bitCount = 8, .afterHeader = [] {
             Bytes p = sixColourPalette(3);
             // The 12-byte header has no field for the number of colours, so an 8-bit file must
             // carry all 256 entries, 768 bytes. The six real ones are followed by black.
             p.resize(256 * 3, 0);
             return p;
         }()},
         bmpRows(Colours, index8), Colours},
        {"16-bit 5-5-5", {.bitCount = 16}, bmpRows(Colours, rgb555), Colours},
        {"16-bit bit fields 5-6-5", {.bitCount = 16, .compression = 3, .afterHeader = masks565.bytes},
         bmpRows(Colours, rgb565), Colours},
        {"24-bit bottom-up", {}, bmpRows(Colours, bgr), Colours},
        {"24-bit top-down", {.height = -2}, topDown, Colours},
        {"32-bit with alpha", {.bitCount = 32}, bmpRows(Colours, bgra), Colours},
        {"32-bit bit fields in a V5 header",
         {.infoSize = 124, .bitCount = 32, .compression = 3, .headerMasks = {0xFF, 0xFF00, 0xFF0000, 0}},
         bmpRows(Colours, rgbx), Colours},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = makeBmp(c.spec, c.rows);
        image::DecodedImage img;
        ASSERT_TRUE(image::decodeBmp(file.data(), file.size(), img));
        EXPECT_EQ(img.width, 3);
        EXPECT_EQ(img.height, 2);
        EXPECT_EQ(img.format, GLenum(GL_BGR));
        EXPECT_EQ(img.unpackAlignment, 4);
        EXPECT_EQ(img.pixels, expectedBgr(c.picture));
    }
}

TEST(BmpReader, RefusesWhatItCannotReadWithoutReadingPastTheFile)
{
    auto bgr = [](Writer& w, const Rgb& c) { w.u8(c.b).u8(c.g).u8(c.r); };
    Bytes good = makeBmp({}, bmpRows(Colours, bgr));
    // Takes the three bytes of padding and five bytes of pixels from the last row in the file.
    Bytes truncated(good.begin(), good.end() - 8);
    Bytes rle = makeBmp({.bitCount = 8, .compression = 1, .afterHeader = sixColourPalette(4)}, {{3, 0}, {3, 1}, {0, 1}});
    Bytes twoBit = makeBmp({.bitCount = 2}, {{0}, {0}});
    Bytes zeroWidth = makeBmp({.width = 0}, {{}, {}});
    // These sizes declare 8000 x 3 x 8000 = 192000000 bytes of pixels, against the three that are
    // there.
    Bytes huge = makeBmp({.width = 8000, .height = 8000}, {{1, 2, 3}});   // within the cap, not the file
    Bytes masksMissing = makeBmp({.bitCount = 16, .compression = 3}, {});
    // Leaves the two headers and the first of the three masks.
    masksMissing.resize(14 + 40 + 4);
    // Ends six bytes into the info header, right after the 14 bytes of the file header and before
    // the width.
    Bytes header(good.begin(), good.begin() + 20);
    // Header fields at the ends of their range, where sums and products of
    // them would wrap.
    auto patched = [&](size_t at, uint32_t value) {
        // Works on a copy and writes the value low byte first, as BMP stores its fields, so each
        // patched file differs from the good one in a single field.
        Bytes b = good;
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(value >> (8 * i));
        return b;
    };
    // Offset 10 holds where the pixels start and offset 14 the size of the info header. Either one
    // plus a small number wraps to a small value in 32 bits.
    Bytes pixelsFar = patched(10, 0xFFFFFFFF), infoHuge = patched(14, 0xFFFFFFFF);
    // Offset 18 is the width and 22 the height. 0x80000000 reads as -2147483648, the one negative
    // height whose positive counterpart does not fit in a signed 32-bit integer.
    Bytes widest = patched(18, 0x7FFFFFFF), tallestTopDown = patched(22, 0x80000000);
    for (const Bytes* file : {&truncated, &rle, &twoBit, &zeroWidth, &huge, &masksMissing, &header, &pixelsFar, &infoHuge,
                              &widest, &tallestTopDown}) {
        image::DecodedImage img;
        EXPECT_FALSE(image::decodeBmp(file->data(), file->size(), img)) << (file - &truncated);
        EXPECT_TRUE(img.pixels.empty());
    }
    // The last row may lack its padding.
    Bytes unpadded(good.begin(), good.end() - 3);
    image::DecodedImage img;
    EXPECT_TRUE(image::decodeBmp(unpadded.data(), unpadded.size(), img));
}

namespace {

// 16 x 16 in four blocks: red top left, green top right, blue bottom left,
// white bottom right; interleaved in `components` a pixel by `toBytes`.
template <typename ToBytes>
Bytes quadrants(ToBytes toBytes)
{
    // Four different colours, so a picture that is mirrored, turned upside down or has red and
    // blue swapped cannot pass for the right one.
    const Rgb blocks[2][2] = {{{255, 0, 0}, {0, 255, 0}}, {{0, 0, 255}, {255, 255, 255}}};
    Bytes out;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            Bytes px = toBytes(blocks[y / 8][x / 8]);
            out.insert(out.end(), px.begin(), px.end());
        }
    return out;
}

// BGR at (x, y) of a decoded picture, y from the top of the image.
Bytes bgrAt(const image::DecodedImage& img, int x, int y)
{
    // Rounds the row up to a multiple of four: 48 bytes for 16 pixels stay 48, and 9 bytes for 3
    // pixels would become 12. The rows are stored bottom first, so y = 12 of 16 is stored row 3.
    const size_t stride = (size_t(img.width) * 3 + 3) & ~size_t(3);
    auto at = img.pixels.begin() + (img.height - 1 - y) * stride + x * 3;
    return Bytes(at, at + 3);
}

void expectNear(const Bytes& actual, const Bytes& expected, int tolerance)
{
    // The sizes are checked first because the loop indexes both lists by the length of one. A
    // failure here leaves only this helper, and the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

}  // namespace

TEST(JpegReader, ColourSpacesAndProgressiveDecodeUprightAsBgr)
{
    auto rgb = [](const Rgb& c) { return Bytes{c.r, c.g, c.b}; };
    // The mean of the components: red, green and blue each give 255 / 3 = 85 and white gives 255,
    // the values expected further down.
    auto grey = [](const Rgb& c) { return Bytes{uint8_t((c.r + c.g + c.b) / 3)}; };
    // CMYK files go through a colour profile (FormatsTest.cpp).
    struct Case {
        const char* name;
        Bytes file;
        bool grey;
    } cases[] = {
        {"baseline", fixtures::makeJpeg(16, 16, JCS_RGB, quadrants(rgb)), false},
        {"progressive", fixtures::makeJpeg(16, 16, JCS_RGB, quadrants(rgb), true), false},
        {"greyscale", fixtures::makeJpeg(16, 16, JCS_GRAYSCALE, quadrants(grey)), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image::DecodedImage img;
        ASSERT_TRUE(image::decodeJpeg(c.file.data(), c.file.size(), img));
        EXPECT_EQ(img.width, 16);
        EXPECT_EQ(img.height, 16);
        EXPECT_EQ(img.format, GLenum(GL_BGR));
        EXPECT_EQ(img.unpackAlignment, 4);
        // JPEG is lossy, so the colours are compared within a tolerance, at points well inside
        // each 8 x 8 block. For grey two points are enough to tell up from down: only the bottom
        // right block is white.
        if (c.grey) {
            expectNear(bgrAt(img, 3, 3), {85, 85, 85}, 6);
            expectNear(bgrAt(img, 12, 12), {255, 255, 255}, 6);
        } else {
            expectNear(bgrAt(img, 3, 3), {0, 0, 255}, 10);
            expectNear(bgrAt(img, 12, 3), {0, 255, 0}, 10);
            expectNear(bgrAt(img, 3, 12), {255, 0, 0}, 10);
            expectNear(bgrAt(img, 12, 12), {255, 255, 255}, 10);
        }
    }
}

// By default libjpeg answers a fatal error by ending the process. Reaching the checks after these
// calls shows that decodeJpeg turns such an error into a false result.
TEST(JpegReader, BrokenDataFailsWithoutEndingTheProcess)
{
    Bytes good = fixtures::makeJpeg(16, 16, JCS_RGB, Bytes(16 * 16 * 3, 128));
    // 40 bytes cannot hold even one quantisation table of 64 values, so the file ends long before
    // its scan.
    Bytes headerCut(good.begin(), good.begin() + 40);
    // A start and an end marker around a frame header whose length of 2 covers nothing but the
    // length field itself.
    Bytes garbage = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x02, 0x13, 0x37, 0xFF, 0xD9};
    Bytes noJpeg = {'B', 'M', 0, 0};
    for (const Bytes* file : {&headerCut, &garbage, &noJpeg}) {
        image::DecodedImage img;
        EXPECT_FALSE(image::decodeJpeg(file->data(), file->size(), img));
        EXPECT_TRUE(img.pixels.empty());
    }
    // A file cut inside its scan still gives the picture at its size, the
    // missing part filled in, as the platform decoders do.
    Bytes noise(32 * 32 * 3);
    // Repeatable values that jump from byte to byte: 0, 138, 25, 163. Such pixels compress badly,
    // so the scan makes up most of the file and cutting off the last quarter lands inside it.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 7919 % 251);
    Bytes busy = fixtures::makeJpeg(32, 32, JCS_RGB, noise);
    Bytes scanCut(busy.begin(), busy.end() - busy.size() / 4);
    image::DecodedImage img;
    ASSERT_TRUE(image::decodeJpeg(scanCut.data(), scanCut.size(), img));
    EXPECT_EQ(img.width, 32);
}
