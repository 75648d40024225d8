// Loading image files into textures: the reader chosen by extension, the
// upload, and what a failed load leaves behind.

#include "gl/Extensions.h"
#include "image/DecodedImage.h"
#include "image/ImageFiles.h"
#include "image/Texture.h"

#include "Fixtures.h"
#include "support/GlTest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <jpeglib.h>
#include <png.h>

using fixtures::Bytes;
using testing_support::GlTest;

namespace {

// Every fixture below shows the same picture: red top left, green top right,
// blue bottom left, white bottom right (2 x 2, the JPEG 16 x 16 in blocks).
Bytes pngFile()
{
    // Rows are given top first, as PNG stores them, in red, green, blue order.
    return fixtures::makePng(2, 2, PNG_COLOR_TYPE_RGB, 8, {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 255, 255, 255}});
}

Bytes jpegFile()
{
    Bytes pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Each colour fills exactly one 8 x 8 block, the unit JPEG compresses, so the middle
            // of a quarter stays close to its colour despite the lossy coding.
            const bool top = y < 8, left = x < 8;
            Bytes c = top ? (left ? Bytes{255, 0, 0} : Bytes{0, 255, 0}) : (left ? Bytes{0, 0, 255} : Bytes{255, 255, 255});
            pixels.insert(pixels.end(), c.begin(), c.end());
        }
    return fixtures::makeJpeg(16, 16, JCS_RGB, pixels);
}

// 32-bit with an alpha byte of 0 everywhere: it must still come out opaque.
Bytes bmpFile()
{
    // Rows are stored bottom first and pixels as blue, green, red, unused: the first row holds
    // blue and white, the second red and green.
    return fixtures::makeBmp({.width = 2, .bitCount = 32}, {{255, 0, 0, 0, 255, 255, 255, 0}, {0, 0, 255, 0, 0, 255, 0, 0}});
}

Bytes psdFile()
{
    // Planes rather than pixels: the first list is the red component of top left, top right,
    // bottom left and bottom right, so 255 stands at the red and the white corner.
    return fixtures::psdPlanes({.columns = 2, .compression = 1}, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}});
}

Bytes pcxFile()
{
    // The right edge is inclusive, so xmax 1 means two columns. A scan line stores its red, green
    // and blue bytes one after the other, two each: 255, 0 then 0, 255 then 0, 0 is a red pixel
    // followed by a green one.
    return fixtures::pcxFile({.xmax = 1, .planes = 3, .lineBytes = 2},
                             fixtures::pcxRuns({255, 0, 0, 255, 0, 0, 0, 255, 0, 255, 255, 255}));
}

// Stored top row first, with the descriptor saying so.
Bytes tgaFile() { return fixtures::tgaFile({.descriptor = 0x20}, {}, {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255}); }

// Fixture for tests that put picture files on disk and load them into GL textures. The base SetUp
// runs before the directory is made, so what a GlTest prepares is in place when a test body calls
// GL. The write helper returns the full path, which lets a test pass its result straight to a
// load.
class TextureLoading : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        dir = testing_support::makeTempDir("texture");
    }

    std::string write(const std::string& name, const Bytes& bytes)
    {
        std::string path = dir + "/" + name;
        testing_support::writeFile(path, bytes);
        return path;
    }

    std::string dir;
};

void expectNear(const Bytes& actual, const Bytes& expected, int tolerance, const char* where)
{
    // Reads components 0 to 3 of both arguments, so each must hold a whole RGBA texel. The name of
    // the corner is added to a failure because the four calls would otherwise look alike.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << where << " component " << i;
}

}  // namespace

TEST_F(TextureLoading, EveryFormatLoadsUprightAndOpaque)
{
    // Only the JPEG is lossy, so only it gets a tolerance; the other formats must match exactly.
    struct Case {
        const char* name;
        Bytes file;
        int size;
        int tolerance;
    } cases[] = {
        {"picture.png", pngFile(), 2, 0},  {"picture.jpg", jpegFile(), 16, 10}, {"picture.bmp", bmpFile(), 2, 0},
        {"picture.psd", psdFile(), 2, 0},  {"picture.pcx", pcxFile(), 2, 0},    {"picture.tga", tgaFile(), 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image::Texture t;
        std::string path = write(c.name, c.file);
        ASSERT_TRUE(t.loadFromFile(path));
        EXPECT_TRUE(t.loaded);
        EXPECT_EQ(t.path, path);
        EXPECT_EQ(t.width, c.size);
        EXPECT_EQ(t.height, c.size);
        EXPECT_EQ(t.storedWidth, uint32_t(c.size));
        EXPECT_EQ(t.storedHeight, uint32_t(c.size));
        Bytes texels = fixtures::readTexture(t.textureId, c.size, c.size);
        // For size 2 this gives 0 and 1, for size 16 it gives 4 and 11, which keeps the JPEG
        // samples away from the borders where colours bleed into each other.
        const int lo = c.size / 4, hi = c.size - 1 - c.size / 4;   // inside each block
        // Row 0 of a GL texture is the bottom, so low y must show the lower half of the picture.
        // An upside-down load would swap blue with red here.
        expectNear(fixtures::texel(texels, c.size, lo, lo), {0, 0, 255, 255}, c.tolerance, "bottom left");
        expectNear(fixtures::texel(texels, c.size, hi, lo), {255, 255, 255, 255}, c.tolerance, "bottom right");
        expectNear(fixtures::texel(texels, c.size, lo, hi), {255, 0, 0, 255}, c.tolerance, "top left");
        expectNear(fixtures::texel(texels, c.size, hi, hi), {0, 255, 0, 255}, c.tolerance, "top right");
        GLint minFilter = 0;
        // Queries whatever texture is bound to the target, so it relies on the loaded texture
        // still being bound at this point.
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    }
}

TEST_F(TextureLoading, TheExtensionChoosesTheReaderWhateverItsCase)
{
    // The contents are valid pictures in each case, so a refusal here can come only from the name.
    struct Case {
        const char* name;
        Bytes file;
        bool loads;
    } cases[] = {
        {"upper.PNG", pngFile(), true},
        {"mixed.Jpeg", jpegFile(), true},
        {"upper.TGA", tgaFile(), true},
        // Like the platform picture loader, the JPEG/BMP road looks at the
        // content once the extension has chosen it.
        {"really-a-jpeg.bmp", jpegFile(), true},
        // The last dot decides: a PNG inside these names is never opened.
        {"archive.tar.gz", pngFile(), false},
        {"nodot", pngFile(), false},
        {"picture.png.txt", pngFile(), false},
        {"picture.gif", pngFile(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image::Texture t;
        EXPECT_EQ(t.loadFromFile(write(c.name, c.file)), c.loads);
        EXPECT_EQ(t.loaded, c.loads);
        // On a new object a refused name must not leave a GL texture behind; the failure test
        // below covers an object that already holds one.
        EXPECT_EQ(t.textureId != 0, c.loads);
    }
}

TEST(ImageExtensions, TheSevenExtensionsInAnyCase)
{
    // The leading dot belongs to the extension and the whole of it must match: "png" without the
    // dot, the shorter ".pn" and the longer ".pngx" are refused.
    for (const char* yes : {".bmp", ".JPG", ".Jpeg", ".psd", ".PCX", ".tga", ".png"})
        EXPECT_TRUE(image::isImageExtension(yes)) << yes;
    for (const char* no : {".gif", ".tar.gz", "png", ".pn", ".pngx", ""})
        EXPECT_FALSE(image::isImageExtension(no)) << no;
    // A null pointer is answered with false instead of being read; the cast gives it the character
    // pointer type.
    EXPECT_FALSE(image::isImageExtension(static_cast<const char*>(nullptr)));
}

TEST_F(TextureLoading, AFailedLoadKeepsTheLastGoodPathAndReportsNotLoaded)
{
    Bytes badSignature = pngFile();
    // The PNG signature starts with 0x89, so one changed byte is enough to make the file
    // unrecognisable.
    badSignature[0] = 0x88;
    Bytes truncatedPng = pngFile();
    truncatedPng.resize(truncatedPng.size() / 2);
    Bytes truncatedJpeg = jpegFile();
    // 60 bytes keep the start of the JPEG but stop before any picture data.
    truncatedJpeg.resize(60);
    Bytes psdVersion2 = psdFile();
    // The version is a big-endian 16-bit number at offset 4, so byte 5 is its low half.
    psdVersion2[5] = 2;
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"bad-signature.png", badSignature}, {"truncated.png", truncatedPng}, {"truncated.jpg", truncatedJpeg},
        {"version2.psd", psdVersion2},       {"unknown.xyz", pngFile()},      {"empty.bmp", {}},
        {"empty.tga", {}},                   {"empty.pcx", {}},
    };
    const std::string good = write("good.png", pngFile());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image::Texture t;
        // A good picture is loaded first so that there is a path and a texture for the failure to
        // leave alone.
        ASSERT_TRUE(t.loadFromFile(good));
        // The text is captured only to keep expected error messages out of the test log. The check
        // in between is EXPECT, not ASSERT, so a failure there cannot leave the function with the
        // capture still open.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(t.loadFromFile(write(c.name, c.file)));
        testing::internal::GetCapturedStderr();
        // After a failure the path and the texture still describe the earlier picture, so loaded
        // is the member that tells whether the latest load worked.
        EXPECT_FALSE(t.loaded);
        EXPECT_EQ(t.path, good);
        EXPECT_NE(t.textureId, 0u) << "the older texture is still held";
    }
    // Without an earlier success there is no path to keep, and the failed one is not recorded.
    image::Texture missing;
    EXPECT_FALSE(missing.loadFromFile(dir + "/missing.png"));
    EXPECT_TRUE(missing.path.empty());
}

TEST_F(TextureLoading, LoadingAgainReplacesTheTextureAndUnloadDeletesIt)
{
    image::Texture t;
    ASSERT_TRUE(t.loadFromFile(write("first.png", pngFile())));
    // The name is copied because the next load overwrites the member.
    const GLuint first = t.textureId;
    ASSERT_TRUE(t.loadFromFile(write("second.bmp", bmpFile())));
    // The first name was given back before the second was made, so the GL
    // either reused it or no longer knows it.
    EXPECT_TRUE(t.textureId == first || !glIsTexture(first));
    EXPECT_TRUE(glIsTexture(t.textureId));
    // Unloading sets the member to 0, and glIsTexture is false for 0 anyway, so only the saved
    // name can show that the texture was really deleted.
    const GLuint second = t.textureId;
    t.unload();
    EXPECT_FALSE(glIsTexture(second));
    EXPECT_EQ(t.textureId, 0u);
    EXPECT_EQ(t.width, 0);
    EXPECT_TRUE(t.path.empty());
}

TEST_F(TextureLoading, FileReadersNameTheFileTheyCannotOpen)
{
    // The readers are called directly here, so the missing extension plays no part in choosing
    // one.
    const std::string missing = dir + "/missing";
    // The PCX and TGA readers report a file they cannot open, while the PSD reader fails without a
    // message.
    struct Case {
        image::FileReader read;
        std::string message;
    } cases[] = {
        {image::readPcxFile, "error: couldn't open \"" + missing + "\"!\n"},
        {image::readTgaFile, "error: couldn't open \"" + missing + "\"!\n"},
        {image::readPsdFile, ""},
    };
    for (const auto& c : cases) {
        image::DecodedImage img;
        testing::internal::CaptureStderr();
        // A function pointer carries no default arguments, so the limits are passed outright.
        EXPECT_FALSE(c.read(missing, img, image::DecodeLimits::current()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
    // The PSD reader names the file in its header messages.
    image::DecodedImage img;
    const std::string psd = write("v2.psd", fixtures::psdFile({.version = 2}, {}));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(image::readPsdFile(psd, img));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "# \"" + psd + "\": version 2 not supported\n");
}

// Every level the upload makes on a software GL against the ones the GL
// makes from the same pixels with its own generator: odd, even, thin and
// non-square sides, each layout the readers give (RGB and BGR rows padded to
// 4 bytes or packed, RGBA, grey). A texel of a smaller level may differ by 1
// where a side is odd (the rasteriser rounds its sample positions its own
// way); anything more is a different picture wherever the texture shrinks.
TEST_F(TextureLoading, EveryLevelMatchesTheGlGenerator)
{
    auto generate = reinterpret_cast<PFNGLGENERATEMIPMAPEXTPROC>(gl::getProcAddress("glGenerateMipmapEXT"));
    // Stops the test here, since calling a null entry point below would crash instead of failing.
    ASSERT_NE(generate, nullptr);
    struct Case {
        int width, height;
        GLenum format;
        int channels, alignment;
    } cases[] = {{64, 64, GL_RGBA, 4, 1},  {37, 23, GL_RGB, 3, 1},      {37, 23, GL_BGR, 3, 4},
                 {300, 7, GL_RGBA, 4, 4},  {1, 9, GL_RGB, 3, 1},        {129, 128, GL_RGB, 3, 4},
                 {21, 10, GL_LUMINANCE, 1, 4}, {5, 6, GL_LUMINANCE_ALPHA, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " format " + std::to_string(c.format) +
                     " alignment " + std::to_string(c.alignment));
        // Rounds the row length up to the alignment: 37 pixels of 3 bytes are 111 bytes, which
        // stay 111 at alignment 1 and become 112 at 4. The buffer must have exactly this layout
        // because GL steps through it by the same rule.
        const size_t row = (size_t(c.width) * size_t(c.channels) + size_t(c.alignment) - 1) / size_t(c.alignment) *
                           size_t(c.alignment);
        Bytes pixels(row * size_t(c.height));
        // The seed is fixed and set again for each case, so the pixels are the same on every run.
        // The unsigned arithmetic wraps by definition, and the high bits are mixed with a ramp to
        // give neighbouring texels different values.
        uint32_t noise = 12345;
        for (size_t i = 0; i < pixels.size(); ++i) {
            noise = noise * 1103515245u + 12345u;
            pixels[i] = uint8_t((i * 7 + (noise >> 16)) & 0xff);
        }
        // Set before both uploads, because the texture under test and the reference read the same
        // buffer with it.
        glPixelStorei(GL_UNPACK_ALIGNMENT, c.alignment);
        image::Texture made;
        made.upload(pixels.data(), c.format, c.width, c.height);
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, c.alignment) << "the caller's pixel store is left as it was";
        GLuint reference = 0;
        glGenTextures(1, &reference);
        glBindTexture(GL_TEXTURE_2D, reference);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, c.width, c.height, 0, c.format, GL_UNSIGNED_BYTE, pixels.data());
        // Works on the bound texture and derives the smaller levels from level 0, so it has to
        // follow the upload of the reference.
        generate(GL_TEXTURE_2D);
        // Rows are read back without padding, matching buffers of exactly w x h x 4 bytes.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        int w = c.width, h = c.height;
        // Walks the chain down to 1 x 1. A picture of 37 x 23 continues as 18 x 11, 9 x 5, 4 x 2,
        // 2 x 1 and 1 x 1.
        for (int level = 0;; ++level) {
            Bytes expected(size_t(w) * size_t(h) * 4), actual(expected.size());
            // Reads act on the bound texture, so the loop switches between the reference and the
            // one under test at each level.
            glBindTexture(GL_TEXTURE_2D, reference);
            glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, expected.data());
            glBindTexture(GL_TEXTURE_2D, made.textureId);
            GLint madeWidth = 0, madeHeight = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &madeWidth);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &madeHeight);
            // The sizes are asserted before the pixels are fetched: glGetTexImage writes a whole
            // level, and one larger than expected would run past the end of the buffer.
            ASSERT_EQ(madeWidth, w) << "level " << level;
            ASSERT_EQ(madeHeight, h) << "level " << level;
            glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, actual.data());
            int worst = 0;
            for (size_t i = 0; i < expected.size(); ++i)
                worst = std::max(worst, std::abs(int(actual[i]) - int(expected[i])));
            // Level 0 is the uploaded picture itself and must match exactly; only the computed
            // levels may differ by 1.
            EXPECT_LE(worst, level == 0 ? 0 : 1) << "level " << level;
            if (w == 1 && h == 1)
                break;
            // Sides halve rounding down and stop at 1, so a thin picture keeps shrinking along its
            // longer side: 300 x 7 passes 150 x 3 and 75 x 1, then 37 x 1.
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
        glDeleteTextures(1, &reference);
        // GL keeps an error until it is asked for, so this one check covers the calls made since
        // the last query.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    // Puts back 4, the initial value in GL, after the alignments set by the cases.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}
