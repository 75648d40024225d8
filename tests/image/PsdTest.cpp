// The composite of Photoshop documents: raw and PackBits rows, channels 0-3
// into RGBA, the header checks and the warnings of damaged run-length data.

#include "image/DecodedImage.h"

#include "Fixtures.h"

#include <gtest/gtest.h>

using fixtures::Bytes;
using fixtures::Writer;
using fixtures::PsdSpec;
using fixtures::psdFile;
using fixtures::psdPlanes;

namespace {

// Interleaves planes into the RGBA the reader delivers, bottom row first.
Bytes rgbaOf(const std::vector<Bytes>& planes, size_t rows, size_t columns)
{
    // Planes hold their top row first, so rows are walked backwards; testing r before decrementing
    // it lets the unsigned counter stop after row 0. A plane that is not given reads as 255, which
    // makes three-plane pictures opaque. With Red, Green and Blue below, the first pixel out is
    // 40, 41, 42, 255.
    Bytes out;
    for (size_t r = rows; r-- > 0;)
        for (size_t c = 0; c < columns; ++c)
            for (size_t k = 0; k < 4; ++k)
                out.push_back(k < planes.size() ? planes[k][r * columns + c] : 255);
    return out;
}

// Two rows of three samples per plane. Red never repeats a value, Green repeats through its first
// row and Blue through its second, so run-length rows of both equal and differing samples occur.
const Bytes Red = {10, 20, 30, 40, 50, 60};
const Bytes Green = {11, 11, 11, 41, 51, 61};
const Bytes Blue = {12, 22, 32, 42, 42, 42};
const Bytes Fourth = {0, 128, 255, 255, 255, 64};

std::string decodeCapturingStderr(const Bytes& file, image::DecodedImage& img, bool& ok)
{
    // The capture has to be closed by the matching Get call before another can begin, so nothing
    // between the two may return early. The decoder's result travels through ok because the return
    // value is the text.
    testing::internal::CaptureStderr();
    ok = image::decodePsd(file.data(), file.size(), img, "doc.psd");
    return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(PsdReader, CompositesOfEveryKindInterleaveUpright)
{
    // Samples unlike those of the other planes, so a fifth channel leaking into the result would
    // change the pixels.
    const Bytes Extra = {1, 2, 3, 4, 5, 6};
    // storedPlanes is how many of the planes the decoder is expected to deliver; it is smaller
    // than the number in the file only where a fifth channel is present.
    struct Case {
        const char* name;
        PsdSpec spec;
        std::vector<Bytes> planes;
        size_t storedPlanes;
    } cases[] = {
        {"raw RGB", {}, {Red, Green, Blue}, 3},
        {"run-length RGB", {.compression = 1}, {Red, Green, Blue}, 3},
        {"RGB with transparency", {.channels = 4}, {Red, Green, Blue, Fourth}, 4},
        // The colour mode is not looked at: cyan, magenta, yellow land as
        // red, green, blue and black becomes the alpha.
        {"CMYK", {.channels = 4, .mode = 4, .compression = 1}, {Red, Green, Blue, Fourth}, 4},
        {"a fifth channel is not read", {.channels = 5}, {Red, Green, Blue, Fourth, Extra}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image::DecodedImage img;
        bool ok = false;
        // The empty text asserts that a sound file is decoded without a single warning.
        EXPECT_EQ(decodeCapturingStderr(psdPlanes(c.spec, c.planes), img, ok), "");
        ASSERT_TRUE(ok);
        EXPECT_EQ(img.width, 3);
        EXPECT_EQ(img.height, 2);
        EXPECT_EQ(img.format, GLenum(GL_RGBA));
        EXPECT_EQ(img.unpackAlignment, 1);
        // Only the delivered planes go into the expected picture: with three of them the alpha is
        // filled with 255, with four it comes from Fourth.
        EXPECT_EQ(img.pixels, rgbaOf(std::vector<Bytes>(c.planes.begin(), c.planes.begin() + c.storedPlanes), 2, 3));
    }
}

TEST(PsdReader, SixteenBitSamplesGiveTheirHighByte)
{
    // Samples are stored high byte first. The low byte is 255 - v, which never equals v for a
    // whole number, so 10 becomes 10, 245 and taking the wrong byte of a pair would show up.
    auto widen = [](const Bytes& plane) {
        Bytes out;
        for (uint8_t v : plane)
            out.insert(out.end(), {v, uint8_t(255 - v)});
        return out;
    };
    for (unsigned compression : {0u, 1u}) {
        PsdSpec s{.depth = 16, .compression = compression};
        image::DecodedImage img;
        // The row doubles to six bytes in the file, while the expected picture is the same as for
        // 8-bit samples.
        Bytes file = psdPlanes(s, {widen(Red), widen(Green), widen(Blue)});
        ASSERT_TRUE(image::decodePsd(file.data(), file.size(), img)) << compression;
        EXPECT_EQ(img.pixels, rgbaOf({Red, Green, Blue}, 2, 3)) << compression;
    }
}

TEST(PsdReader, RefusalsAndTheirMessages)
{
    const std::string badHeader = "### something isn't right about that header, giving up now.\n";
    // A complete document with only the fourth signature byte altered, so nothing but the
    // signature can cause the refusal.
    Bytes notPsd = psdPlanes({}, {Red, Green, Blue});
    notPsd[3] = 'T';
    // The signature is repaired in this copy, leaving its length of 20 as the only defect: the
    // fixed header takes 26 bytes.
    Bytes shortHeader = Bytes(notPsd.begin(), notPsd.begin() + 20);
    shortHeader[3] = 'S';
    // Two rows in three channels need six counts of 2 bytes, 12 in all, and only 4 are present.
    Bytes rleTableCut = psdFile({.compression = 1}, {0, 4, 0, 4});
    // A raw channel of 2 x 3 samples needs 6 bytes and gets 5. Running out in the first channel is
    // a refusal, whereas a shortfall in the last one is padded, as the damaged-row test shows.
    Bytes firstChannelCut = psdFile({}, {1, 2, 3, 4, 5});
    Bytes sectionCut = psdFile({}, {});
    // 35 bytes end inside the sections after the header, since the length fields of those three
    // sections alone take 12 bytes beyond the first 26.
    sectionCut.resize(26 + 4 + 3 + 2);
    // A section length that would wrap a 32-bit position.
    Bytes sectionHuge = psdPlanes({}, {Red, Green, Blue});
    // Bytes 26 to 29 are the length of the first section, directly behind the header.
    for (size_t i = 26; i < 30; ++i)
        sectionHuge[i] = 0xFF;
    // An empty message means the refusal is silent. Depths 0 and 33 fail the general header check,
    // but 1 and 32 pass it and are refused later with a message of their own, so the two groups
    // expect different text. Mode 0x8000 counts as negative because the field is read as a signed
    // 16-bit number.
    struct Case {
        const char* name;
        Bytes file;
        std::string message;
    } cases[] = {
        {"signature", notPsd, "# \"doc.psd\": couldn't read header, or is not a PSD/PSB\n"},
        {"header cut short", shortHeader, "# \"doc.psd\": couldn't read header, or is not a PSD/PSB\n"},
        {"large document", psdPlanes({.version = 2}, {Red, Green, Blue}), "# \"doc.psd\": version 2 not supported\n"},
        {"no channels", psdPlanes({.channels = 0}, {}), badHeader},
        {"65 channels", psdPlanes({.channels = 65}, {Red}), badHeader},
        {"no rows", psdPlanes({.rows = 0}, {}), badHeader},
        {"no columns", psdFile({.columns = 0}, {}), badHeader},
        {"depth 0", psdFile({.depth = 0}, {}), badHeader},
        {"depth 33", psdFile({.depth = 33}, {}), badHeader},
        {"negative mode", psdPlanes({.mode = 0x8000}, {Red, Green, Blue}), badHeader},
        // Greyscale, indexed, bitmap and duotone fail without a word.
        {"greyscale", psdPlanes({.channels = 1, .mode = 1}, {Red}), ""},
        {"two channels", psdPlanes({.channels = 2}, {Red, Green}), ""},
        {"1-bit", psdFile({.depth = 1}, Bytes(2 * 3 * 1, 0xFF)), "# \"doc.psd\": depth 1 not supported\n"},
        {"32-bit", psdFile({.depth = 32}, Bytes(2 * 3 * 3 * 4, 0)), "# \"doc.psd\": depth 32 not supported\n"},
        {"run-length table cut", rleTableCut, "# couldn't read RLE counts\n"},
        {"first channel cut", firstChannelCut, "# \"doc.psd\": file ends before the image data\n"},
        {"section cut", sectionCut, "# \"doc.psd\": file ends before the image data\n"},
        {"section of 0xFFFFFFFF bytes", sectionHuge, "# \"doc.psd\": file ends before the image data\n"},
        {"0x7FFFFFFF rows", psdPlanes({.rows = 0x7FFFFFFF}, {Red, Green, Blue}), badHeader},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image::DecodedImage img;
        bool ok = true;
        // Comparing the full text also shows that a refusal prints one message and not a second
        // one from a later stage.
        EXPECT_EQ(decodeCapturingStderr(c.file, img, ok), c.message);
        EXPECT_FALSE(ok);
        // A refused file must leave no partly filled picture behind; img is new for each case, so
        // old pixels cannot blur the check.
        EXPECT_TRUE(img.pixels.empty());
    }
}

TEST(PsdReader, ZipAndUnknownCompressionsGiveFlatImagesWithAMessagePerChannel)
{
    // The message appears once per channel, so the expected text is the line repeated by the
    // channel count.
    auto times = [](const std::string& line, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += line;
        return out;
    };
    const std::string zip = "## can't process ZIP outside layer\n";
    struct Case {
        unsigned compression;
        unsigned channels;
        std::string message;
        uint8_t value;
    } cases[] = {
        {2, 4, times(zip, 4), 0},   // black, and with a fourth channel transparent
        {3, 3, times(zip, 3), 0},
        {7, 3, times("## bad compression type: 7; skipping channel\n", 3), 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.compression);
        image::DecodedImage img;
        bool ok = false;
        // The payload byte 0x5A is none of the expected values, so data copied through by mistake
        // would be noticed.
        Bytes file = psdFile({.channels = c.channels, .compression = c.compression}, Bytes(64, 0x5A));
        EXPECT_EQ(decodeCapturingStderr(file, img, ok), c.message);
        ASSERT_TRUE(ok);
        // The alpha of a three-channel file is 255 whatever the compression; other components,
        // including a stored fourth channel, take the flat value. Compression 2 with four channels
        // is therefore 0 throughout.
        for (size_t i = 0; i < img.pixels.size(); ++i)
            ASSERT_EQ(img.pixels[i], i % 4 == 3 && c.channels == 3 ? 255 : c.value) << i;
    }
}

TEST(PsdReader, CountsThatCannotBeRowsTakeTheLastGoodOne)
{
    // Four columns; every coded row is two runs of two, four bytes long.
    PsdSpec s{.rows = 2, .columns = 4, .compression = 1};
    Writer w;
    // Channel 0 starts with zero counts (row-bytes, 4, stands in), channel 1
    // has a count above twice the row, channel 2 one below 2.
    for (unsigned count : {0u, 0u, 4u, 9u, 4u, 1u})
        w.be16(count);
    for (int row = 0; row < 6; ++row)
        w.u8(0xFF).u8(row * 10).u8(0xFF).u8(row * 10 + 1);
    image::DecodedImage img;
    bool ok = false;
    EXPECT_EQ(decodeCapturingStderr(psdFile(s, w.bytes), img, ok), "");
    ASSERT_TRUE(ok);
    // Plane k holds coded rows 2k and 2k + 1. These values appear only if every replaced count
    // came out as 4, since any other length would shift the start of the rows behind it.
    const Bytes plane0 = {0, 0, 1, 1, 10, 10, 11, 11}, plane1 = {20, 20, 21, 21, 30, 30, 31, 31},
                plane2 = {40, 40, 41, 41, 50, 50, 51, 51};
    EXPECT_EQ(img.pixels, rgbaOf({plane0, plane1, plane2}, 2, 4));
}

TEST(PsdReader, DamagedRowsArePaddedWithWarningsThatFallSilentAfterTen)
{
    // The warning count lives outside a single decode, so it is set to zero here; the sums below
    // depend on starting from none.
    image::resetPsdWarnings();
    // One row a channel: a literal longer than the row, a run longer than the
    // row, and a row whose data runs out.
    PsdSpec s{.rows = 1, .compression = 1};
    Writer w;
    // One count per channel, matching the 6, 2 and 2 bytes written next.
    w.be16(6).be16(2).be16(2);
    // Control byte 4 announces five literals for a row of three; the first three are kept.
    w.u8(4).u8(1).u8(2).u8(3).u8(4).u8(5);
    // 0xFC is -4, a run of five, which is clipped to three.
    w.u8(0xFC).u8(9);
    // Control byte 0 copies one literal, then the two bytes of the row are spent and the remaining
    // samples become 255.
    w.u8(0).u8(7);
    image::DecodedImage img;
    bool ok = false;
    EXPECT_EQ(decodeCapturingStderr(psdFile(s, w.bytes), img, ok),
              "#   warning: unpacked RLE data would overflow row (copy)\n"
              "#   warning: unpacked RLE data would overflow row (run)\n"
              "#   warning: not enough RLE data for row\n");
    ASSERT_TRUE(ok);
    EXPECT_EQ(img.pixels, (Bytes{1, 9, 7, 255, 2, 9, 255, 255, 3, 9, 255, 255}));

    // A raw composite cut inside its last channel pads the same way.
    Bytes raw = psdPlanes({}, {Red, Green, Blue});
    // The lost bytes are the last two samples of Blue's lower row. That row comes first in the
    // output, so the blue components at 2, 6 and 10 read 42, 255, 255.
    raw.resize(raw.size() - 2);
    EXPECT_EQ(decodeCapturingStderr(raw, img, ok), "#   warning: not enough data for row\n");
    ASSERT_TRUE(ok);
    EXPECT_EQ(img.pixels[2], 42);
    EXPECT_EQ(img.pixels[6], 255);
    EXPECT_EQ(img.pixels[10], 255);

    // Twelve overflowing rows: six more warnings, then the notice, then nothing.
    PsdSpec many{.rows = 4, .compression = 1};
    Writer m;
    for (int i = 0; i < 12; ++i)
        m.be16(2);
    for (int i = 0; i < 12; ++i)
        m.u8(0xFC).u8(i);
    std::string expected;
    // Four warnings have been printed above, so six more reach the limit of ten. The eleventh
    // overflow prints the notice and the twelfth prints nothing.
    for (int i = 0; i < 6; ++i)
        expected += "#   warning: unpacked RLE data would overflow row (run)\n";
    expected += "#   (further warnings suppressed)\n";
    EXPECT_EQ(decodeCapturingStderr(psdFile(many, m.bytes), img, ok), expected);
    EXPECT_TRUE(ok);
    // Decoding again stays silent because a new decode does not restart the count.
    EXPECT_EQ(decodeCapturingStderr(psdFile(many, m.bytes), img, ok), "");
    // Clears the spent count so that later tests in the same process see their warnings.
    image::resetPsdWarnings();
}
