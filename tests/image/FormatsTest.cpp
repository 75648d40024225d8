// TIFF, WebP, SVG and PDF artwork, and the colour management behind CMYK
// and embedded profiles. Lossless files must decode exactly; colour that
// goes through a profile is held to lcms2's own command-line converter
// (transicc) given the same profile.

#include "image/DecodedImage.h"
#include "image/ImageFiles.h"
#include "image/Png.h"
#include "image/Texture.h"
#include "platform/Paths.h"
#include "support/GlTest.h"

#include "FormatFixtures.h"
#include "HugeFixtures.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cstdio>
#include <jpeglib.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

using fixtures::Bytes;
using fixtures::TiffLayout;

namespace {

// The pixel at (x, y), y from the top, of a decoded picture of alignment 1
// (or BGR rows padded to 4 bytes, turned back to RGB).
Bytes pixelAt(const image::DecodedImage& img, int x, int y)
{
    size_t channels = 0;
    switch (img.format) {
    case GL_LUMINANCE: channels = 1; break;
    case GL_LUMINANCE_ALPHA: channels = 2; break;
    case GL_RGBA: channels = 4; break;
    default: channels = 3; break;
    }
    // Rows are padded up to the alignment: 3 BGR pixels take 9 bytes, and (9 + 3) / 4 * 4 gives a
    // stride of 12. With alignment 1 the formula leaves the row length unchanged.
    const size_t stride = (size_t(img.width) * channels + size_t(img.unpackAlignment) - 1) /
                          size_t(img.unpackAlignment) * size_t(img.unpackAlignment);
    // Rows are stored bottom first, so y from the top becomes height - 1 - y: the top row of a
    // 2-row picture starts one stride in. x and y are not checked, so they must lie inside the
    // picture.
    auto at = img.pixels.begin() + ptrdiff_t(size_t(img.height - 1 - y) * stride + size_t(x) * channels);
    Bytes px(at, at + ptrdiff_t(channels));
    if (img.format == GL_BGR)
        std::swap(px[0], px[2]);
    return px;
}

// Every pixel, top row first, as the tests write their pictures.
Bytes topDown(const image::DecodedImage& img)
{
    // Going through pixelAt drops row padding and puts BGR in RGB order, so the result compares
    // directly with tightly packed expected bytes.
    Bytes all;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            Bytes px = pixelAt(img, x, y);
            all.insert(all.end(), px.begin(), px.end());
        }
    return all;
}

void expectNear(const Bytes& actual, const Bytes& expected, int tolerance, const std::string& what)
{
    // The size check guards the indexing below. A failed ASSERT leaves only this helper, so the
    // calling test goes on with its next statement.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(int(actual[i]), int(expected[i]), tolerance) << what << ", component " << i;
}

std::string shippedProfile()
{
    return platform::programFolder() + "/" + "profiles/coated-cmyk.icc";
}

// lcms2's transicc converting `inputs` (one pixel a line, in its units:
// CMYK in percent, RGB 0..255) from `profile` to sRGB, perceptual.
std::vector<Bytes> transicc(const std::string& profile, const std::vector<std::vector<double>>& inputs)
{
    const std::string in = testing_support::makeTempDir("transicc") + "/in.txt";
    std::ostringstream lines;
    for (const auto& values : inputs) {
        for (double v : values)
            lines << v << ' ';
        lines << '\n';
    }
    testing_support::writeFile(in, lines.str());
    // -n makes transicc print bare numbers, which the fscanf below relies on. Its error output is
    // dropped, so a missing tool or an unreadable profile shows only as fewer results than inputs.
    // Check the size before indexing the result.
    const std::string command = "transicc -i '" + profile + "' -o '*sRGB' -t 0 -n < '" + in + "' 2>/dev/null";
    std::vector<Bytes> out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    double r, g, b;
    while (std::fscanf(pipe, "%lf %lf %lf", &r, &g, &b) == 3) {
        // Clamping comes before rounding because a value outside 0 to 255 would wrap in the cast:
        // -1 would become 255 instead of 0.
        auto to8 = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); };
        out.push_back({to8(r), to8(g), to8(b)});
    }
    pclose(pipe);
    return out;
}

std::string saveBytes(const std::string& name, const Bytes& bytes)
{
    // transicc takes profiles by path, so one built in memory has to be written out before it can
    // serve as a reference.
    const std::string path = testing_support::makeTempDir("profiles") + "/" + name;
    testing_support::writeFile(path, bytes);
    return path;
}

// Three by two pixels, top row first.
const std::vector<std::vector<uint16_t>> Rgb6 = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                                                 {255, 255, 255}, {0, 0, 0}, {200, 100, 50}};

std::vector<uint16_t> flat(const std::vector<std::vector<uint16_t>>& pixels, int scale = 1)
{
    // Scale 257 widens 8 bits to 16 by repeating the byte: 255 becomes 65535 and 200 (0xC8)
    // becomes 0xC8C8, so the exact 8-bit value can be expected back.
    std::vector<uint16_t> out;
    for (const auto& p : pixels)
        for (uint16_t v : p)
            out.push_back(uint16_t(v * scale));
    return out;
}

Bytes bytesOf(const std::vector<std::vector<uint16_t>>& pixels)
{
    Bytes out;
    for (const auto& p : pixels)
        for (uint16_t v : p)
            out.push_back(uint8_t(v));
    return out;
}

// The rows of a 3 x 2 picture in the other order.
template <typename T>
std::vector<T> upsideDown(const std::vector<T>& pixels)
{
    std::vector<T> out(pixels.begin() + 3, pixels.end());
    out.insert(out.end(), pixels.begin(), pixels.begin() + 3);
    return out;
}

std::string decodeCapturing(const std::function<bool(image::DecodedImage&)>& decode, image::DecodedImage& img,
                            bool& ok)
{
    // The capture must end before any ASSERT can leave the test, which is why ok is handed back
    // instead of being checked here. The returned text is everything the decoder wrote to stderr,
    // empty if it wrote nothing.
    testing::internal::CaptureStderr();
    ok = decode(img);
    return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(TiffReader, LayoutsAndDepthsDecodeExactly)
{
    // Each picture is chosen so that the way back to 8 bits is exact, which lets the loop at the
    // end compare bytes without a tolerance.
    const Bytes rgb = bytesOf(Rgb6);
    std::vector<std::vector<uint16_t>> rgba, premultiplied;
    for (size_t i = 0; i < Rgb6.size(); ++i) {
        // Alphas that a premultiplied colour can be undone from exactly.
        const uint16_t a = uint16_t(i == 4 ? 0 : i % 2 ? 255 : 51);
        rgba.push_back({Rgb6[i][0], Rgb6[i][1], Rgb6[i][2], a});
        const bool fullComponents = i != 5;
        // Alpha 51 is a fifth of 255, so red (255, 0, 0) is stored as (51, 0, 0) and divides back
        // to 255 without rounding. Pixel 4 has alpha 0 but is black anyway, so no colour is lost
        // there.
        premultiplied.push_back({uint16_t(Rgb6[i][0] * a / 255), uint16_t(Rgb6[i][1] * a / 255),
                                 uint16_t(Rgb6[i][2] * a / 255), a});
        if (!fullComponents)   // 200, 100, 50 at alpha 255 comes back as it was
            premultiplied.back() = rgba.back();
    }
    const std::vector<std::vector<uint16_t>> grey = {{0}, {17}, {128}, {255}, {34}, {200}};
    std::vector<std::vector<uint16_t>> greyAlpha;
    for (size_t i = 0; i < grey.size(); ++i)
        greyAlpha.push_back({grey[i][0], uint16_t(i * 50)});
    // Palette: entries 0..3 are red, green, blue and white in 16 bits.
    const std::vector<uint16_t> map4 = [] {
        // TIFF keeps a colour map as all reds, then all greens, then all blues, so entry i of
        // channel c sits at c * 16 + i: the green of entry 1 is value 17. Entries 4 to 15 stay
        // black.
        std::vector<uint16_t> m(3 * 16, 0);
        const uint16_t entries[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 3; ++c)
                m[size_t(c) * 16 + size_t(i)] = uint16_t(entries[i][c] * 257);
        return m;
    }();
    std::vector<uint16_t> map8 = map4;   // the same entries in a 256-entry map
    map8.clear();
    // The 16-entry map cannot simply be extended, because the channels now start 256 values apart
    // instead of 16: the green of entry 1 moves from 17 to 257.
    map8.resize(3 * 256, 0);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 4; ++i)
            map8[size_t(c) * 256 + size_t(i)] = map4[size_t(c) * 16 + size_t(i)];
    const std::vector<uint16_t> indices = {0, 1, 2, 3, 3, 0};
    const Bytes paletteRgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0};

    // Values are in file order and expected is the upright picture, so the bottom-first case
    // passes reversed rows and expects the usual ones. The 16-pixel tiles are larger than the 3 x
    // 2 picture, so their padding must be cut off. In the white-is-zero case a 0 bit has to come
    // out as 255.
    struct Case {
        const char* name;
        TiffLayout layout;
        std::vector<uint16_t> values;
        GLenum format;
        Bytes expected;   // top row first
    } cases[] = {
        {"8-bit RGB", {}, flat(Rgb6), GL_RGB, rgb},
        {"deflate, two rows a strip", {.compression = COMPRESSION_ADOBE_DEFLATE, .rowsPerStrip = 2}, flat(Rgb6), GL_RGB,
         rgb},
        {"LZW", {.compression = COMPRESSION_LZW}, flat(Rgb6), GL_RGB, rgb},
        {"PackBits", {.compression = COMPRESSION_PACKBITS}, flat(Rgb6), GL_RGB, rgb},
        {"separate planes", {.planar = PLANARCONFIG_SEPARATE}, flat(Rgb6), GL_RGB, rgb},
        {"tiles", {.tileSide = 16}, flat(Rgb6), GL_RGB, rgb},
        {"tiles in separate planes", {.planar = PLANARCONFIG_SEPARATE, .tileSide = 16}, flat(Rgb6), GL_RGB, rgb},
        {"16-bit RGB", {.bits = 16}, flat(Rgb6, 257), GL_RGB, rgb},
        {"rows stored bottom first", {.orientation = ORIENTATION_BOTLEFT}, flat(upsideDown(Rgb6)), GL_RGB, rgb},
        {"RGBA", {.samples = 4, .extraSample = EXTRASAMPLE_UNASSALPHA}, flat(rgba), GL_RGBA, bytesOf(rgba)},
        {"premultiplied RGBA", {.samples = 4, .extraSample = EXTRASAMPLE_ASSOCALPHA}, flat(premultiplied), GL_RGBA,
         bytesOf(rgba)},
        {"16-bit RGBA", {.samples = 4, .bits = 16, .extraSample = EXTRASAMPLE_UNASSALPHA}, flat(rgba, 257), GL_RGBA,
         bytesOf(rgba)},
        {"8-bit grey", {.samples = 1, .photometric = PHOTOMETRIC_MINISBLACK}, flat(grey), GL_LUMINANCE, bytesOf(grey)},
        {"16-bit grey", {.samples = 1, .bits = 16, .photometric = PHOTOMETRIC_MINISBLACK}, flat(grey, 257),
         GL_LUMINANCE, bytesOf(grey)},
        {"grey with alpha", {.samples = 2, .photometric = PHOTOMETRIC_MINISBLACK, .extraSample = EXTRASAMPLE_UNASSALPHA},
         flat(greyAlpha), GL_LUMINANCE_ALPHA, bytesOf(greyAlpha)},
        {"1-bit, white is zero", {.samples = 1, .bits = 1, .photometric = PHOTOMETRIC_MINISWHITE}, {0, 1, 0, 1, 1, 0},
         GL_LUMINANCE, {255, 0, 255, 0, 0, 255}},
        {"4-bit palette", {.samples = 1, .bits = 4, .photometric = PHOTOMETRIC_PALETTE, .colourMap = map4}, indices,
         GL_RGB, paletteRgb},
        {"8-bit palette", {.samples = 1, .bits = 8, .photometric = PHOTOMETRIC_PALETTE, .colourMap = map8}, indices,
         GL_RGB, paletteRgb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = fixtures::makeTiff(c.layout, c.values);
        image::DecodedImage img;
        ASSERT_TRUE(image::decodeTiff(file.data(), file.size(), img));
        EXPECT_EQ(img.width, 3);
        EXPECT_EQ(img.height, 2);
        EXPECT_EQ(img.format, c.format);
        EXPECT_EQ(img.unpackAlignment, 1);
        EXPECT_EQ(topDown(img), c.expected);
    }
}

TEST(TiffReader, JpegCompressedYCbCrDecodesAsRgb)
{
    // One flat colour in a single strip of 16 rows gives the JPEG coder nothing but constant
    // blocks, so the centre should stray only by rounding, here at most 4 levels.
    std::vector<uint16_t> values;
    for (int i = 0; i < 16 * 16; ++i)
        values.insert(values.end(), {200, 60, 30});
    const Bytes file = fixtures::makeTiff(
        {.width = 16, .height = 16, .compression = COMPRESSION_JPEG, .rowsPerStrip = 16}, values);
    image::DecodedImage img;
    ASSERT_TRUE(image::decodeTiff(file.data(), file.size(), img));
    EXPECT_EQ(img.format, GLenum(GL_RGB));
    expectNear(pixelAt(img, 8, 8), {200, 60, 30}, 4, "centre");
}

namespace {

// Six CMYK inks in 8 bits: paper, the four solids and a mixture.
const std::vector<std::vector<uint16_t>> Inks = {{0, 0, 0, 0},   {255, 0, 0, 0}, {0, 255, 0, 0},
                                                 {0, 0, 255, 0}, {0, 0, 0, 255}, {64, 128, 32, 16}};

std::vector<std::vector<double>> percent(const std::vector<std::vector<uint16_t>>& inks)
{
    // Dividing by 2.55 takes 0..255 to the 0..100 transicc expects for inks: 255 becomes 100 and
    // 128 about 50.2.
    std::vector<std::vector<double>> out;
    for (const auto& p : inks)
        out.push_back({p[0] / 2.55, p[1] / 2.55, p[2] / 2.55, p[3] / 2.55});
    return out;
}

}  // namespace

// lcms2's 8-bit transforms interpolate a precomputed table where transicc
// computes in floating point: up to 3 levels apart.
TEST(CmykPictures, ConvertThroughTheirProfileOrTheShippedOne)
{
    // Checked first because a missing profile would otherwise only show as an empty transicc
    // result.
    ASSERT_TRUE(platform::fileExists(shippedProfile())) << shippedProfile();
    const std::vector<Bytes> shipped = transicc(shippedProfile(), percent(Inks));
    const Bytes plain = fixtures::plainCmykProfile();
    const std::vector<Bytes> own = transicc(saveBytes("plain-cmyk.icc", plain), percent(Inks));
    ASSERT_EQ(shipped.size(), Inks.size());
    ASSERT_EQ(own.size(), Inks.size());
    // The two profiles must tell apart: pure cyan differs a lot.
    ASSERT_GT(std::abs(int(shipped[1][0]) - int(own[1][0])) + std::abs(int(shipped[1][1]) - int(own[1][1])), 40);

    // Alpha runs 0, 40, 80 up to 200, so a reader that mixed up pixels or took alpha for an ink
    // would be caught.
    std::vector<std::vector<uint16_t>> withAlpha;
    for (size_t i = 0; i < Inks.size(); ++i)
        withAlpha.push_back({Inks[i][0], Inks[i][1], Inks[i][2], Inks[i][3], uint16_t(i * 40)});
    // The ink set and the photometric tag declare CMYK. The other three layouts are copies that
    // each change one aspect, so a failing case points at depth, alpha or profile.
    const TiffLayout cmyk{.samples = 4, .photometric = PHOTOMETRIC_SEPARATED, .inkSet = INKSET_CMYK};
    TiffLayout cmyk16 = cmyk, cmykAlpha = cmyk, cmykProfile = cmyk;
    cmyk16.bits = 16;
    cmykAlpha.samples = 5;
    cmykAlpha.extraSample = EXTRASAMPLE_UNASSALPHA;
    cmykProfile.profile = plain;
    struct Case {
        const char* name;
        TiffLayout layout;
        std::vector<uint16_t> values;
        const std::vector<Bytes>& reference;
    } cases[] = {
        {"8-bit, no profile", cmyk, flat(Inks), shipped},
        {"16-bit, no profile", cmyk16, flat(Inks, 257), shipped},
        {"with alpha", cmykAlpha, flat(withAlpha), shipped},
        {"its own profile", cmykProfile, flat(Inks), own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = fixtures::makeTiff(c.layout, c.values);
        image::DecodedImage img;
        ASSERT_TRUE(image::decodeTiff(file.data(), file.size(), img));
        const bool alpha = c.layout.samples == 5;
        EXPECT_EQ(img.format, GLenum(alpha ? GL_RGBA : GL_RGB));
        for (int i = 0; i < 6; ++i) {
            Bytes px = pixelAt(img, i % 3, i / 3);
            if (alpha) {
                // Alpha must pass through unchanged and is compared exactly, then dropped so that
                // only the three converted components are held to the reference.
                EXPECT_EQ(px[3], i * 40);
                px.pop_back();
            }
            expectNear(px, c.reference[size_t(i)], 3, "pixel " + std::to_string(i));
        }
    }
}

// Before, CMYK JPEGs were mixed by the plain formula, which shows pure
// magenta as (255, 0, 255) where print gives a pink near (230, 0, 130).
TEST(CmykPictures, JpegInksGoThroughTheSameConversion)
{
    const Bytes plain = fixtures::plainCmykProfile();
    const std::vector<Bytes> shipped = transicc(shippedProfile(), percent(Inks));
    const std::vector<Bytes> own = transicc(saveBytes("plain-cmyk.icc", plain), percent(Inks));
    ASSERT_EQ(shipped.size(), Inks.size());
    // Six 8 x 8 blocks in a row, flat, so the coding barely touches them.
    auto blocks = [](bool inverted) {
        // Pixel column i belongs to ink i / 8, so ink 5 covers columns 40 to 47. Adobe files store
        // inks inverted, 255 meaning none, hence 255 - v.
        Bytes pixels;
        for (int y = 0; y < 8; ++y)
            for (int i = 0; i < 48; ++i)
                for (uint16_t v : Inks[size_t(i / 8)])
                    pixels.push_back(uint8_t(inverted ? 255 - v : v));
        return pixels;
    };
    // The first and second files hold the same inks, inverted with the Adobe marker and plain
    // without it, and must give the same colours. The third shows that an embedded profile takes
    // the place of the shipped one.
    struct Case {
        const char* name;
        Bytes file;
        const std::vector<Bytes>& reference;
    } cases[] = {
        {"Adobe, inverted inks", fixtures::makeJpeg(48, 8, JCS_CMYK, blocks(true)), shipped},
        {"plain inks", fixtures::makeJpeg(48, 8, JCS_CMYK, blocks(false), false, false), shipped},
        {"its own profile", fixtures::withIccMarker(fixtures::makeJpeg(48, 8, JCS_CMYK, blocks(true)), plain), own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image::DecodedImage img;
        ASSERT_TRUE(image::decodeJpeg(c.file.data(), c.file.size(), img));
        EXPECT_EQ(img.format, GLenum(GL_BGR));
        // Each block is sampled near its centre, at (i * 8 + 4, 4), away from its borders. pixelAt
        // puts the BGR result back in RGB order to match the reference.
        for (int i = 0; i < 6; ++i)
            expectNear(pixelAt(img, i * 8 + 4, 4), c.reference[size_t(i)], 4, "block " + std::to_string(i));
    }
}

TEST(RgbPictures, AnEmbeddedProfileIsConvertedToSrgb)
{
    const Bytes wide = fixtures::wideRgbProfile();
    std::vector<std::vector<double>> inputs;
    for (const auto& p : Rgb6)
        inputs.push_back({double(p[0]), double(p[1]), double(p[2])});
    const std::vector<Bytes> reference = transicc(saveBytes("wide.icc", wide), inputs);
    ASSERT_EQ(reference.size(), Rgb6.size());
    // Pixel 5 is the mixture (200, 100, 50). An sRGB profile would return it unchanged, so a shift
    // of more than 10 here means that a reader that ignored the profile would fail below.
    ASSERT_GT(std::abs(int(reference[5][0]) - 200) + std::abs(int(reference[5][1]) - 100), 10)
        << "the wide profile must not be sRGB";

    image::DecodedImage tiff, webp, untagged;
    const Bytes tiffFile = fixtures::makeTiff({.profile = wide}, flat(Rgb6));
    const Bytes webpFile = fixtures::makeWebp(3, 2, 3, bytesOf(Rgb6), true, wide);
    ASSERT_TRUE(image::decodeTiff(tiffFile.data(), tiffFile.size(), tiff));
    ASSERT_TRUE(image::decodeWebp(webpFile.data(), webpFile.size(), webp));
    for (int i = 0; i < 6; ++i) {
        expectNear(pixelAt(tiff, i % 3, i / 3), reference[size_t(i)], 2, "TIFF pixel " + std::to_string(i));
        expectNear(pixelAt(webp, i % 3, i / 3), reference[size_t(i)], 2, "WebP pixel " + std::to_string(i));
    }
}

TEST(WebpReader, LosslessExactlyLossyClose)
{
    // Alphas run from 40 to 240 and never reach 0, so every pixel's colour can be compared
    // exactly.
    std::vector<std::vector<uint16_t>> rgba;
    for (size_t i = 0; i < Rgb6.size(); ++i)
        // The encoder used here drops the colour under alpha 0.
        rgba.push_back({Rgb6[i][0], Rgb6[i][1], Rgb6[i][2], uint16_t(40 + i * 40)});
    struct Case {
        const char* name;
        Bytes file;
        GLenum format;
        Bytes expected;
    } cases[] = {
        {"lossless RGB", fixtures::makeWebp(3, 2, 3, bytesOf(Rgb6), true), GL_RGB, bytesOf(Rgb6)},
        {"lossless RGBA", fixtures::makeWebp(3, 2, 4, bytesOf(rgba), true), GL_RGBA, bytesOf(rgba)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image::DecodedImage img;
        ASSERT_TRUE(image::decodeWebp(c.file.data(), c.file.size(), img));
        EXPECT_EQ(img.format, c.format);
        EXPECT_EQ(topDown(img), c.expected);
    }
    // Lossy: a flat 16 x 16 picture stays within a few levels.
    Bytes flatColour;
    // 256 pixels of one colour make the 16 x 16 picture. With no edges in it, the quality-90
    // coding should shift the colour only slightly, and one pixel near the centre is enough to
    // check.
    for (int i = 0; i < 256; ++i)
        flatColour.insert(flatColour.end(), {30, 140, 220});
    const Bytes lossy = fixtures::makeWebp(16, 16, 3, flatColour, false);
    image::DecodedImage img;
    ASSERT_TRUE(image::decodeWebp(lossy.data(), lossy.size(), img));
    expectNear(pixelAt(img, 8, 8), {30, 140, 220}, 6, "lossy");
}

namespace {

// Twice as wide as high, with red on the left half, half-transparent blue in the bottom right
// corner and the rest unpainted. Two tests use it, once from memory and once from a file.
const char* const WideSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">
  <rect x="0" y="0" width="100" height="100" fill="#FF0000"/>
  <rect x="150" y="50" width="50" height="50" fill="#0000FF" fill-opacity="0.5"/>
</svg>)";

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A PDF of `pages` pages of 300 x 150 points, page i filled with colour i
// on its left half and nothing on its right half.
Bytes makePdf(const std::vector<std::array<double, 3>>& pages)
{
    const std::string path = testing_support::makeTempDir("pdf") + "/doc.pdf";
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 300, 150);
    cairo_t* cr = cairo_create(surface);
    for (const auto& colour : pages) {
        cairo_set_source_rgb(cr, colour[0], colour[1], colour[2]);
        cairo_rectangle(cr, 0, 0, 150, 150);
        cairo_fill(cr);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Destroying the surface finishes the PDF and writes its end, so the file may be read only
    // after this.
    cairo_surface_destroy(surface);
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(VectorArtwork, SvgIsDrawnAtTheAskedSideWithItsAspectAndTransparency)
{
    const Bytes svg = textBytes(WideSvg);
    image::DecodedImage img;
    // The longer side becomes 64, a scale of 0.32: red covers columns 0 to 31 and blue starts at
    // column 48, row 16. The three pixels checked below lie well inside red, the empty part and
    // blue.
    ASSERT_TRUE(image::rasteriseSvg(svg.data(), svg.size(), 64, img));
    EXPECT_EQ(img.width, 64);
    EXPECT_EQ(img.height, 32);
    EXPECT_EQ(img.format, GLenum(GL_RGBA));
    EXPECT_EQ(pixelAt(img, 10, 10), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(img, 40, 5), (Bytes{0, 0, 0, 0})) << "nothing painted there";
    // Half-transparent blue comes out straight, not premultiplied.
    expectNear(pixelAt(img, 60, 28), {0, 0, 255, 128}, 1, "half blue");

    // A tall document keeps its aspect the other way round.
    const Bytes tall = textBytes(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 40"/>)");
    // Only the viewBox gives a size here. At 10 x 40 the height is the longer side, so it becomes
    // 400 and the width 100.
    ASSERT_TRUE(image::rasteriseSvg(tall.data(), tall.size(), 400, img));
    EXPECT_EQ(img.width, 100);
    EXPECT_EQ(img.height, 400);
}

TEST(VectorArtwork, MissingFontsAndFilesAreNamedAndTheRestIsDrawn)
{
    // Relative links are looked up in this folder; the test writes nothing to it, so gone.png is
    // missing.
    const std::string dir = testing_support::makeTempDir("svg");
    const Bytes svg = textBytes(R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
        width="100" height="100">
      <rect width="50" height="50" fill="#00FF00"/>
      <text x="60" y="80" font-family="No Such Face, DejaVu Sans, sans-serif" font-size="20">A</text>
      <image x="50" y="0" width="50" height="50" xlink:href="gone.png"/>
    </svg>)");
    image::DecodedImage img;
    bool ok = false;
    const std::string err = decodeCapturing(
        [&](image::DecodedImage& out) { return image::rasteriseSvg(svg.data(), svg.size(), 100, out, "art.svg", dir); },
        img, ok);
    ASSERT_TRUE(ok);
    // The text is compared whole, so the order and the number of warnings matter too: one line for
    // the font, one for the picture. Drawing still succeeds, and the green square proves that the
    // rest was painted.
    EXPECT_EQ(err, "\"art.svg\": warning: font \"No Such Face\" is not installed; another font stands in\n"
                   "\"art.svg\": warning: \"gone.png\" is missing; left out\n");
    EXPECT_EQ(pixelAt(img, 10, 10), (Bytes{0, 255, 0, 255}));
}

TEST(VectorArtwork, PdfDrawsItsFirstPageOnly)
{
    // The first page is blue and the second red, so blue at (20, 50) shows which page was drawn.
    // 300 x 150 points scaled to a longer side of 200 gives 200 x 100, with the painted half
    // ending at column 100.
    const Bytes pdf = makePdf({{0, 0, 1}, {1, 0, 0}});
    image::DecodedImage img;
    ASSERT_TRUE(image::rasterisePdf(pdf.data(), pdf.size(), 200, img));
    EXPECT_EQ(img.width, 200);
    EXPECT_EQ(img.height, 100);
    EXPECT_EQ(pixelAt(img, 20, 50), (Bytes{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(img, 180, 50)[3], 0) << "the page's paper stays transparent";
}

TEST(Readers, BrokenFilesGiveOneLineAndNoPixels)
{
    const Bytes tiff = fixtures::makeTiff({}, flat(Rgb6));
    const Bytes bigTiff = fixtures::makeTiff({.width = 300, .height = 300}, std::vector<uint16_t>(300 * 300 * 3, 7));
    // The first 2000 bytes keep the header but not the directory it points to, since libtiff
    // writes that behind the 270000 bytes of pixel data. The expected message is therefore the one
    // for a damaged header.
    Bytes cutTiff(bigTiff.begin(), bigTiff.begin() + 2000);
    // The directory sits at the end of the files libtiff writes; keep it
    // and lose the pixel data behind the first strips.
    const Bytes webp = fixtures::makeWebp(3, 2, 3, bytesOf(Rgb6), true);
    // 24 bytes hold the 12-byte RIFF header, the 8-byte chunk header and 4 bytes of picture data,
    // one short of the 5 that open a lossless picture and give its size.
    const Bytes webpCut(webp.begin(), webp.begin() + 24);
    const Bytes pdf = makePdf({{0, 0, 1}});

    auto tiffOf = [](const Bytes& file, image::DecodeLimits limits = image::DecodeLimits::current()) {
        // The file is captured by value because some callers pass a temporary that is gone by the
        // time the table is run.
        return [file, limits](image::DecodedImage& img) {
            return image::decodeTiff(file.data(), file.size(), img, "a.tif", limits);
        };
    };
    auto webpOf = [](const Bytes& file, image::DecodeLimits limits = image::DecodeLimits::current()) {
        return [file, limits](image::DecodedImage& img) {
            return image::decodeWebp(file.data(), file.size(), img, "a.webp", limits);
        };
    };
    // The side limit stays as usual, so only the memory budget of 1 MiB can cause a refusal. Even
    // the 3 x 2 WebP is expected to ask for 4 MiB, so the need does not come from the pixels
    // alone.
    const image::DecodeLimits oneMiB{image::TextureSide, size_t(1) << 20};
    auto svgOf = [](const std::string& text) {
        return [text](image::DecodedImage& img) {
            return image::rasteriseSvg(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 64, img, "a.svg");
        };
    };
    auto pdfOf = [](const Bytes& file) {
        return [file](image::DecodedImage& img) { return image::rasterisePdf(file.data(), file.size(), 64, img, "a.pdf"); };
    };
    // The first third still begins like a PDF, so it must be reported as damaged and not as
    // another format.
    Bytes pdfCut(pdf.begin(), pdf.begin() + ptrdiff_t(pdf.size() / 3));

    // The cases of another format reuse good files of a different kind. The float and spot-ink
    // cases pass 18 (3 x 2 x 3) and 24 (3 x 2 x 4) zeros, because makeTiff reads one value per
    // sample; these files are to be refused for their tags, whatever the values.
    struct Case {
        const char* name;
        std::function<bool(image::DecodedImage&)> decode;
        std::string message;   // exact, or the start of it where a library gives the reason
        bool prefix = false;
    } cases[] = {
        {"TIFF: another format", tiffOf(webp), "\"a.tif\": not a TIFF file\n"},
        {"TIFF: header only", tiffOf(Bytes(tiff.begin(), tiff.begin() + 8)), "\"a.tif\": damaged TIFF header\n"},
        {"TIFF: over the budget", tiffOf(bigTiff, oneMiB),
         "\"a.tif\": 300 x 300 pixels would need 4.72 MiB to read, more than the 1 MiB a picture may take "
         "(--max-artwork-memory raises it)\n"},
        {"TIFF: data cut short", tiffOf(cutTiff), "\"a.tif\": damaged TIFF header\n"},
        {"TIFF: floating-point samples", tiffOf(fixtures::makeTiff({.bits = 32, .sampleFormat = SAMPLEFORMAT_IEEEFP},
                                                                   std::vector<uint16_t>(18, 0))),
         "\"a.tif\": only whole-number samples are supported\n"},
        {"TIFF: Lab colour", tiffOf(fixtures::makeTiff({.photometric = PHOTOMETRIC_CIELAB}, flat(Rgb6))),
         "\"a.tif\": photometric interpretation 8 is not supported\n"},
        {"TIFF: spot inks", tiffOf(fixtures::makeTiff({.samples = 4, .photometric = PHOTOMETRIC_SEPARATED, .inkSet = 2},
                                                      std::vector<uint16_t>(24, 0))),
         "\"a.tif\": only CMYK inks are supported\n"},
        {"WebP: another format", webpOf(tiff), "\"a.webp\": not a WebP file\n"},
        {"WebP: cut inside the header", webpOf(webpCut), "\"a.webp\": damaged WebP header\n"},
        {"WebP: over the budget", webpOf(webp, oneMiB), "\"a.webp\": 3 x 2 pixels would need 4 MiB to read", true},
        {"SVG: not XML", svgOf("this is no svg"), "\"a.svg\": not a readable SVG: ", true},
        {"SVG: no size", svgOf("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"), "\"a.svg\": the SVG has no size to draw at\n"},
        {"PDF: another format", pdfOf(webp), "\"a.pdf\": not a PDF file\n"},
        {"PDF: cut short", pdfOf(pdfCut), "\"a.pdf\": damaged PDF\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image::DecodedImage img;
        bool ok = true;
        const std::string err = decodeCapturing(c.decode, img, ok);
        EXPECT_FALSE(ok);
        // A refusal must leave no partly read picture behind, and just the expected line on
        // stderr; only a prefix case may go on after it.
        EXPECT_TRUE(img.pixels.empty());
        if (c.prefix)
            EXPECT_EQ(err.substr(0, c.message.size()), c.message) << err;
        else
            EXPECT_EQ(err, c.message);
    }
}

// Through the texture: the extension chooses the reader in any case, and
// vector artwork is drawn at the largest side the GL takes, at most 8192.
class VectorTexture : public testing_support::GlTest {};

TEST_F(VectorTexture, LoadsAtTheTextureCap)
{
    const std::string dir = testing_support::makeTempDir("vector-texture");
    testing_support::writeFile(dir + "/wide.SVG", std::string(WideSvg));
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    // Below 8192 the driver's own limit decides, so the expected side is worked out at run time
    // instead of being fixed. The height is half of it because the picture is 2 : 1.
    const int side = std::min(maxSide, 8192);
    image::Texture t;
    ASSERT_TRUE(t.loadFromFile(dir + "/wide.SVG"));
    EXPECT_EQ(t.width, side);
    EXPECT_EQ(t.height, side / 2);
    EXPECT_EQ(int(t.storedWidth), side);
}

// ---- pictures larger than the texture or the memory budget ----------------

namespace {

// A 64 x 32 picture, its left half one colour and its right half another,
// in every raster format, each as its writers lay it out.
struct HalvesFile {
    const char* name;
    // One signature for every reader, with the limits left open, so a single loop can run them all
    // against the same cases.
    std::function<bool(const Bytes&, image::DecodedImage&, const image::DecodeLimits&)> decode;
    Bytes file;
    int tolerance;   // lossy codings
};

std::vector<HalvesFile> halvesFiles()
{
    constexpr int W = 64, H = 32;
    const uint8_t left[3] = {200, 40, 40}, right[3] = {40, 40, 200};
    // Columns 0 to 31 are left and 32 to 63 right. The lambda returns a pointer to three
    // components in RGB order, which the BMP and TGA rows below reverse.
    auto colour = [&](int x) { return x < W / 2 ? left : right; };
    Bytes rgb;   // top row first
    std::vector<Bytes> pngRows, bmpRows;
    Bytes tgaData, pcxStream;
    std::vector<Bytes> planes(3);
    std::vector<uint16_t> tiffValues;
    for (int y = 0; y < H; ++y) {
        Bytes row, bgr;
        for (int x = 0; x < W; ++x) {
            row.insert(row.end(), colour(x), colour(x) + 3);
            bgr.insert(bgr.end(), {colour(x)[2], colour(x)[1], colour(x)[0]});
            for (int c = 0; c < 3; ++c) {
                planes[size_t(c)].push_back(colour(x)[c]);
                tiffValues.push_back(colour(x)[c]);
            }
        }
        rgb.insert(rgb.end(), row.begin(), row.end());
        pngRows.push_back(row);
        bmpRows.insert(bmpRows.begin(), bgr);   // bottom row first
        tgaData.insert(tgaData.begin(), bgr.begin(), bgr.end());   // rows bottom first; a row is symmetric
        // PCX stores a line plane by plane. Here a row gives 32 bytes of 200, 128 of 40 and 32 of
        // 200, so pcxRuns has to split runs at 63 and lets them cross plane and line ends.
        for (int c = 0; c < 3; ++c)
            for (int x = 0; x < W; ++x)
                pcxStream.push_back(colour(x)[c]);
    }
    using image::DecodeLimits;
    using image::DecodedImage;
    // Exact formats have tolerance 0 even when reduced, because the colours checked lie inside
    // flat areas where averaging changes nothing. JPEG and WebP are lossy here and get 12 levels.
    return {
        {"PNG",
         [](const Bytes& f, DecodedImage& img, const DecodeLimits& l) {
             // decodePngFile takes a FILE, so the bytes are wrapped in a read-only stream; the
             // const_cast only satisfies fmemopen's signature, as "rb" never writes. This lambda
             // closes the stream once the reader is done with it.
             FILE* file = fmemopen(const_cast<uint8_t*>(f.data()), f.size(), "rb");
             const bool ok = image::decodePngFile(file, img, nullptr, nullptr, "a.png", l);
             std::fclose(file);
             return ok;
         },
         fixtures::makePng(W, H, 2, 8, pngRows), 0},
        {"JPEG", [](const Bytes& f, DecodedImage& img, const DecodeLimits& l) { return image::decodeJpeg(f.data(), f.size(), img, "a.jpg", l); },
         fixtures::makeJpeg(W, H, JCS_RGB, rgb), 12},
        {"BMP", [](const Bytes& f, DecodedImage& img, const DecodeLimits& l) { return image::decodeBmp(f.data(), f.size(), img, "a.bmp", l); },
         fixtures::makeBmp({.width = W, .height = H}, bmpRows), 0},
        {"PSD", [](const Bytes& f, DecodedImage& img, const DecodeLimits& l) { return image::decodePsd(f.data(), f.size(), img, "a.psd", l); },
         fixtures::psdPlanes({.rows = H, .columns = W, .compression = 1}, planes), 0},
        {"PCX", [](const Bytes& f, DecodedImage& img, const DecodeLimits& l) { return image::decodePcx(f.data(), f.size(), img, "a.pcx", l); },
         fixtures::pcxFile({.xmax = W - 1, .ymax = H - 1, .planes = 3, .lineBytes = W}, fixtures::pcxRuns(pcxStream)), 0},
        {"TGA", [](const Bytes& f, DecodedImage& img, const DecodeLimits& l) { return image::decodeTga(f.data(), f.size(), img, "a.tga", l); },
         fixtures::tgaFile({.width = W, .height = H}, {}, tgaData), 0},
        {"TIFF", [](const Bytes& f, DecodedImage& img, const DecodeLimits& l) { return image::decodeTiff(f.data(), f.size(), img, "a.tif", l); },
         fixtures::makeTiff({.width = W, .height = H, .rowsPerStrip = 5}, tiffValues), 0},
        {"WebP", [](const Bytes& f, DecodedImage& img, const DecodeLimits& l) { return image::decodeWebp(f.data(), f.size(), img, "a.webp", l); },
         fixtures::makeWebp(W, H, 3, rgb, false), 12},
    };
}

}  // namespace

// Over the texture side, and over the memory budget, every reader delivers
// the picture smaller, the aspect kept and each half still its colour; a
// picture within both comes out whole.
TEST(PictureBudget, EveryReaderReducesWhileReading)
{
    // The width is exact when set. In the budget case it is 0 and only the upper bound applies,
    // since how far a reader reduces depends on what its own buffers take.
    struct Limit {
        const char* what;
        image::DecodeLimits limits;
        int width;    // what comes out: 0 for "at most", with the side below
        int maxSide;
    } limits[] = {
        {"within both", {4096, size_t(64) << 20}, 64, 64},
        {"over the texture side", {32, size_t(64) << 20}, 32, 32},
        // Room for half of 64 x 32 beside the readers' slack: at most 45 x
        // 22, less what a reader's row buffers take (JPEG: 32 x 16, its
        // eighths).
        {"over the budget", {4096, 0}, 0, 46},
    };
    for (const HalvesFile& f : halvesFiles())
        for (const Limit& l : limits) {
            SCOPED_TRACE(std::string(f.name) + ", " + l.what);
            image::DecodeLimits limit = l.limits;
            // A 0 in the table marks a budget that is computed here: the fixed slack plus half of
            // what the whole 64 x 32 picture needs, so the picture must not fit whole.
            if (limit.memoryBytes == 0)
                limit.memoryBytes = size_t(image::ReaderSlack + image::pictureBytes(64, 32, 3) / 2);
            image::DecodedImage img;
            bool ok = false;
            const std::string err = decodeCapturing([&](image::DecodedImage& out) { return f.decode(f.file, out, limit); },
                                                    img, ok);
            ASSERT_TRUE(ok) << err;
            if (l.width > 0) {
                EXPECT_EQ(img.width, l.width);
            }
            EXPECT_LE(img.width, l.maxSide);
            // Whole-pixel sizes cannot keep 2 : 1 exactly, as in 45 / 22 = 2.045, hence the margin
            // of 0.1.
            EXPECT_NEAR(double(img.width) / img.height, 2.0, 0.1);
            const int y = img.height / 2;
            // One pixel in from each side keeps away from the seam in the middle, where a
            // reduction may mix the two colours.
            Bytes left = pixelAt(img, 1, y), right = pixelAt(img, img.width - 2, y);
            left.resize(3);
            right.resize(3);
            expectNear(left, {200, 40, 40}, f.tolerance, "left");
            expectNear(right, {40, 40, 200}, f.tolerance, "right");
        }
}

// The files of the trouble reports: a few bytes to a few hundred kilobytes
// that declare pictures of gigabytes. Under the usual budget each ends in a
// refusal that names the size, what it needs and the budget, or in a
// picture reduced to fit.
TEST(PictureBudget, FilesDeclaringHugePicturesAreRefusedOrReduced)
{
    const image::DecodeLimits usual = image::DecodeLimits::current();
    // The refusals below quote 512 MiB and the reduced side depends on it, so another budget has
    // to stop the test here.
    ASSERT_EQ(usual.memoryBytes, size_t(512) << 20);
    auto webp = [&](const Bytes& f) {
        return [f, usual](image::DecodedImage& img) { return image::decodeWebp(f.data(), f.size(), img, "big.webp", usual); };
    };
    auto jpeg = [&](const Bytes& f) {
        return [f, usual](image::DecodedImage& img) { return image::decodeJpeg(f.data(), f.size(), img, "big.jpg", usual); };
    };
    const Bytes progressive = fixtures::jpegDeclaring(16384, 16384, true);
    // Fewer than 1000 bytes declare 268 million pixels, so the size of the input says nothing
    // about the memory the picture needs.
    EXPECT_LT(progressive.size(), 1000u);
    // An empty refusal means that the decode must succeed at the given side. 6144 is 3/8 of 16384,
    // one of the eighths that libjpeg can scale to while decoding. The other texts are matched as
    // a prefix.
    struct Case {
        const char* name;
        std::function<bool(image::DecodedImage&)> decode;
        std::string refusal;   // empty: reduced
        int side = 0;          // the side it is reduced to
    } cases[] = {
        {"lossless WebP, one colour", webp(fixtures::losslessWebpDeclaring(16383, 16383, false)),
         "\"big.webp\": 16383 x 16383 pixels would need 3.09 GiB to read, more than the 512 MiB a picture may take "
         "(--max-artwork-memory raises it)\n"},
        {"lossless WebP with alpha", webp(fixtures::losslessWebpDeclaring(16383, 16383, true)),
         "\"big.webp\": 16383 x 16383 pixels would need"},
        {"progressive JPEG", jpeg(progressive), "\"big.jpg\": 16384 x 16384 pixels would need"},
        {"baseline JPEG", jpeg(fixtures::jpegDeclaring(16384, 16384, false)), "", 6144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image::DecodedImage img;
        bool ok = false;
        const std::string err = decodeCapturing(c.decode, img, ok);
        EXPECT_EQ(ok, c.refusal.empty()) << err;
        if (c.refusal.empty()) {
            EXPECT_EQ(img.width, c.side);
            EXPECT_EQ(img.height, c.side);
        } else {
            EXPECT_TRUE(img.pixels.empty());
            EXPECT_EQ(err.substr(0, c.refusal.size()), c.refusal) << err;
        }
    }
}

// A deflate TIFF of 16384 x 16384 pixels in under a megabyte: its strips are
// reduced as they are read, to the largest picture the budget holds.
TEST(PictureBudget, AHugeTiffIsReducedStripByStrip)
{
    constexpr int Side = 16384;
    const Bytes file = fixtures::deflateTiff(Side, Side, 16);
    EXPECT_LT(file.size(), size_t(1) << 20);
    const image::DecodeLimits usual = image::DecodeLimits::current();
    image::DecodedImage img;
    ASSERT_TRUE(image::decodeTiff(file.data(), file.size(), img, "big.tif", usual));
    EXPECT_EQ(img.width, img.height);
    // Two checks hold the size from both sides: more than 7000 rules out a far stronger reduction
    // than needed, and the next line shows that the result still fits in the budget together with
    // the slack.
    EXPECT_GT(img.width, 7000) << "as large as the budget allows";
    EXPECT_LE(image::ReaderSlack + image::pictureBytes(uint64_t(img.width), uint64_t(img.height), 3), usual.memoryBytes);
    // These take the expected colours for positions 0 and Side - 1. They are compared exactly with
    // the left and right edges of the reduced picture, so the reduction must not blend other
    // colours into them.
    uint8_t band[3], rest[3];
    fixtures::deflateTiffColour(Side, 0, band);
    fixtures::deflateTiffColour(Side, Side - 1, rest);
    EXPECT_EQ(pixelAt(img, 0, img.height / 2), Bytes(band, band + 3));
    EXPECT_EQ(pixelAt(img, img.width - 1, 0), Bytes(rest, rest + 3));
}

// Every Orientation value: the file stores the upright picture
//   A B C
//   D E F
// as that value says, and the reader turns it back.
TEST(TiffReader, EveryOrientationComesOutUpright)
{
    const std::vector<std::vector<uint16_t>> upright = {{10, 0, 0}, {20, 0, 0}, {30, 0, 0},
                                                        {40, 0, 0}, {50, 0, 0}, {60, 0, 0}};
    // The enumerators index upright, so the stored orders below read like the drawing above. The
    // red values 10 to 60 all differ, so a misplaced pixel shows up.
    enum { A, B, C, D, E, F };
    // The last four values also swap the sides, so the file is 2 x 3. For ORIENTATION_RIGHTTOP the
    // first stored row is the right edge of the picture read downwards, C F, then B E, then A D.
    struct Case {
        int orientation;
        int width, height;           // as stored
        std::vector<int> stored;     // the letters in file order
    } cases[] = {
        {ORIENTATION_TOPLEFT, 3, 2, {A, B, C, D, E, F}},
        {ORIENTATION_TOPRIGHT, 3, 2, {C, B, A, F, E, D}},
        {ORIENTATION_BOTRIGHT, 3, 2, {F, E, D, C, B, A}},
        {ORIENTATION_BOTLEFT, 3, 2, {D, E, F, A, B, C}},
        {ORIENTATION_LEFTTOP, 2, 3, {A, D, B, E, C, F}},
        {ORIENTATION_RIGHTTOP, 2, 3, {C, F, B, E, A, D}},
        {ORIENTATION_RIGHTBOT, 2, 3, {F, C, E, B, D, A}},
        {ORIENTATION_LEFTBOT, 2, 3, {D, A, E, B, F, C}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        std::vector<std::vector<uint16_t>> stored;
        for (int letter : c.stored)
            stored.push_back(upright[size_t(letter)]);
        const Bytes file =
            fixtures::makeTiff({.width = c.width, .height = c.height, .orientation = c.orientation}, flat(stored));
        image::DecodedImage img;
        ASSERT_TRUE(image::decodeTiff(file.data(), file.size(), img));
        // 3 x 2 is expected whatever the stored size, so the four turned cases must swap width and
        // height back.
        EXPECT_EQ(img.width, 3);
        EXPECT_EQ(img.height, 2);
        EXPECT_EQ(topDown(img), bytesOf(upright));
    }
}
