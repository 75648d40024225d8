// The print size a picture file states, one small file per format: each
// carries a 1500 x 2400 picture meant for 127 x 203.2 mm (300 dpi), or says
// nothing about paper.

#include "image/PrintSize.h"
#include "support/GlTest.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void put32be(Bytes& b, uint32_t v)
{
    // The counter is signed because it must fall to -8 to end the loop. Shifts of 24, 16, 8 and 0
    // send 1500 (0x5DC) out as 00 00 05 DC.
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}
void put16be(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void put16le(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32le(Bytes& b, uint32_t v)
{
    // The low half goes first, so 1500 becomes DC 05 00 00.
    put16le(b, v & 0xFFFF);
    put16le(b, v >> 16);
}

// Only the headers: the reader must not need the pixels (CRCs are zero).
Bytes png(uint32_t pixelsPerMetre, uint8_t unit)
{
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // A chunk length counts only the data, not the type or the CRC: two sides of 4 bytes and the
    // five bytes after them make 13.
    put32be(b, 13);
    b.insert(b.end(), {'I', 'H', 'D', 'R'});
    put32be(b, 1500);
    put32be(b, 2400);
    b.insert(b.end(), {8, 2, 0, 0, 0});
    put32be(b, 0);
    // A density of 0 leaves the whole chunk out, which is a different case from a chunk that is
    // present with unit 0.
    if (pixelsPerMetre) {
        // Two densities of 4 bytes and the unit byte make 9.
        put32be(b, 9);
        b.insert(b.end(), {'p', 'H', 'Y', 's'});
        put32be(b, pixelsPerMetre);
        put32be(b, pixelsPerMetre);
        b.push_back(unit);
        put32be(b, 0);
    }
    put32be(b, 0);
    b.insert(b.end(), {'I', 'E', 'N', 'D'});
    put32be(b, 0);
    return b;
}

Bytes jpeg(uint8_t unit, uint16_t density)
{
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0};
    // Unlike PNG chunk lengths, a JPEG segment length counts its own two bytes: 2 + 5 for the name
    // + 2 version + 1 unit + 4 densities + 2 thumbnail sides = 16.
    put16be(b, 16);
    b.insert(b.end(), {'J', 'F', 'I', 'F', 0, 1, 1, unit});
    put16be(b, density);
    put16be(b, density);
    b.insert(b.end(), {0, 0});
    // An EXIF block before the frame header, to be stepped over.
    b.insert(b.end(), {0xFF, 0xE1});
    put16be(b, 8);
    b.insert(b.end(), {'E', 'x', 'i', 'f', 0, 0});
    b.insert(b.end(), {0xFF, 0xC0});
    // 2 for the length, 1 for the sample depth, 4 for the sides, 1 for the component count and 3 x
    // 3 for the components make 17.
    put16be(b, 17);
    b.push_back(8);
    // The frame header states the height before the width, the reverse of the PNG header.
    put16be(b, 2400);
    put16be(b, 1500);
    b.insert(b.end(), {3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1});
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// Little-endian, the directory after a gap, resolution as rationals.
Bytes tiff(uint32_t resolution, uint16_t unit)
{
    Bytes b = {'I', 'I'};
    put16le(b, 42);
    put32le(b, 16);
    b.resize(16, 0);
    // File offset just past the directory: it starts at 16, then come the 2-byte entry count, five
    // entries of 12 bytes and the 4-byte link to a next directory, which gives 82. Adding or
    // dropping an entry must change both this sum and the count written below.
    const uint32_t rationals = 16 + 2 + 5 * 12 + 4;
    put16le(b, 5);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        put16le(b, tag);
        put16le(b, type);
        put32le(b, 1);
        // A 16-bit value sits in the first two bytes of the 4-byte value field and the rest is
        // padding. A rational does not fit there, so type 5 entries hold the offset of their 8
        // bytes instead.
        if (type == 3) {
            put16le(b, value);
            put16le(b, 0);
        } else {
            put32le(b, value);
        }
    };
    entry(256, 4, 1500);
    entry(257, 4, 2400);
    entry(282, 5, rationals);
    entry(283, 5, rationals + 8);
    entry(296, 3, unit);
    put32le(b, 0);
    // The buffer is now 82 bytes long, so the two fractions land at 82 and 90, where entries 282
    // and 283 point.
    for (int k = 0; k < 2; ++k) {
        put32le(b, resolution);
        put32le(b, 1);
    }
    return b;
}

void write(const std::string& path, const Bytes& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are on disk before a
    // reader opens the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(PrintSize, EachFormatStatesItsPrintSizeOrNone)
{
    const std::string dir = testing_support::makeTempDir("print-size");
    write(dir + "/300dpi.png", png(11811, 1));
    write(dir + "/unitless.png", png(11811, 0));
    write(dir + "/plain.png", png(0, 0));
    write(dir + "/300dpi.jpg", jpeg(1, 300));
    write(dir + "/118dpcm.jpeg", jpeg(2, 118));
    write(dir + "/aspect.jpg", jpeg(0, 1));
    write(dir + "/300dpi.tif", tiff(300, 2));
    write(dir + "/none.tiff", tiff(300, 1));
    std::ofstream(dir + "/mm.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='127mm' height='8in'/>";
    std::ofstream(dir + "/px.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='1500' height='2400'/>";
    {
        // The page size is in points of 1/72 inch: 360 is 5 inches or 127 mm, 576 is 8 inches or
        // 203.2 mm.
        cairo_surface_t* pdf = cairo_pdf_surface_create((dir + "/page.pdf").c_str(), 360, 576);
        cairo_t* cr = cairo_create(pdf);
        cairo_paint(cr);
        cairo_destroy(cr);
        // The PDF is completed when the last reference to the surface goes, so both the context
        // and the surface are released before the file is read.
        cairo_surface_destroy(pdf);
    }
    write(dir + "/broken.png", {0x89, 'P', 'N', 'G'});

    // Expected sizes follow from the stated density: 1500 / 11811 m is 127.0 mm, and 1500 / 118 cm
    // is 127.1 mm. The SVG in millimetres has no pixel count of its own, so 127 mm at 96 per inch
    // gives 480; the PDF reports its 360 points as the width. A file without a paper size still
    // reports its pixel width, while a broken or absent one reports zeros throughout.
    const struct {
        const char* file;
        int pixelWidth;
        double widthMm, heightMm;   // 0: no print size
    } cases[] = {
        {"300dpi.png", 1500, 127, 203.2},   // 11811 pixels a metre, as 300 dpi is stored
        {"unitless.png", 1500, 0, 0},
        {"plain.png", 1500, 0, 0},
        {"300dpi.jpg", 1500, 127, 203.2},
        {"118dpcm.jpeg", 1500, 127.1, 203.4},
        {"aspect.jpg", 1500, 0, 0},
        {"300dpi.tif", 1500, 127, 203.2},
        {"none.tiff", 1500, 0, 0},
        {"mm.svg", 480, 127, 203.2},
        {"px.svg", 1500, 0, 0},
        {"page.pdf", 360, 127, 203.2},
        {"broken.png", 0, 0, 0},
        {"missing.png", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const image::PrintSize s = image::readPrintSize(dir + "/" + c.file);
        EXPECT_EQ(s.pixelWidth, c.pixelWidth);
        // The tolerance absorbs the rounding of densities to whole numbers and of the table
        // itself: 2400 / 118 cm is 203.39 mm against 203.4.
        EXPECT_NEAR(s.widthMm, c.widthMm, 0.1);
        EXPECT_NEAR(s.heightMm, c.heightMm, 0.1);
    }
}

}  // namespace
