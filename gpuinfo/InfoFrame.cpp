/*
 * Compiles one display list per character and uploads the banner texture once, then redraws the
 * whole report from them for each frame. The font and banner objects are needed only during
 * set-up, because GL keeps its own copy of their pixels. The stored viewport ties the parts
 * together: resizing sets the projection to one unit per pixel, and drawing measures every line
 * down from the viewport's height. Set-up and a resize must both have happened, with the context
 * current, before the first frame.
 */
#include "gpuinfo/InfoFrame.h"

#include "gpuinfo/Banner.h"
#include "gpuinfo/GlyphFont.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace gpuinfo {
namespace {

constexpr GLenum MaxRenderbufferSizeEXT = 0x84E8;
constexpr GLenum CurrentAvailableVidmemNVX = 0x9049;
constexpr GLenum TotalAvailableMemoryNVX = 0x9048;
constexpr GLenum DedicatedVidmemNVX = 0x9047;

constexpr unsigned FirstGlyph = 32;
constexpr unsigned GlyphCount = 96;
constexpr int BannerHeight = 64;
constexpr int BannerWidth = 256;

const char* glString(GLenum name)
{
    const GLubyte* s = glGetString(name);
    // glGetString returns null on an error, and a null must not reach the %s of a report line.
    return s ? reinterpret_cast<const char*>(s) : "";
}

void line(int y, int width)
{
    glBegin(GL_LINES);
    glVertex2i(0, y);
    glVertex2i(width, y);
    glEnd();
}

// An empty bitmap only moves the raster position. Mesa drops a null bitmap
// from a display list (with GL_OUT_OF_MEMORY), so it gets a dummy byte.
void moveRaster(float dx, float dy)
{
    static const GLubyte none[1] = {0};
    glBitmap(0, 0, 0.0f, 0.0f, dx, dy, none);
}

}  // namespace

void InfoFrame::initialise()
{
    // Grey 219 of 255.
    glClearColor(0.85882354f, 0.85882354f, 0.85882354f, 1.0f);
    buildGlyphLists();
    loadBanner();
}

void InfoFrame::resize(int width, int height)
{
    viewport_ = viewportFor(width, height);
    glViewport(0, 0, viewport_.width, viewport_.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Pixels, origin at the bottom-left.
    glOrtho(0.0, viewport_.width, 0.0, viewport_.height, -1.0, 1.0);
    // The frame resets its matrix without choosing one, so the modelview matrix has to be left
    // selected here or the next frame would wipe the projection.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Without a font each glyph look-up fails and its list is compiled empty, so the report loses its
// text but the lines and the banner still draw.
void InfoFrame::buildGlyphLists()
{
    GlyphFont font;
    // The serif report face; on Debian fontconfig answers with Liberation
    // Serif, which has the same metrics.
    if (!font.open("Times New Roman", 700, 16))
        std::fprintf(stderr, "gpuinfo: no font found for the report text\n");
    glyphBase_ = glGenLists(GlyphCount);

    glPushAttrib(GL_PIXEL_MODE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (unsigned i = 0; i < GlyphCount; ++i) {
        glNewList(glyphBase_ + i, GL_COMPILE);
        GlyphBitmap glyph;
        if (font.glyph(FirstGlyph + i, glyph)) {
            std::vector<std::uint8_t> image = glyphImage(glyph);
            // The raster position is the pen on the baseline; the image's
            // bottom-left corner sits at the black box's lower-left.
            float dx = static_cast<float>(glyph.originX);
            // Usually zero or negative: a top edge 7 above the baseline and a height of 10 give
            // -3, so the image starts 3 pixels below the baseline.
            float dy = static_cast<float>(glyph.originY - glyph.height);
            glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            moveRaster(dx, dy);
            // GL copies the pixels while the list is compiled, so the vector may die at the end of
            // this pass. A blank has no image but still gets its advance below.
            if (!image.empty())
                glDrawPixels(glyph.width, glyph.height, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
            // Undoing the offset first puts the raster position back on the pen, so the net
            // movement of a list is exactly the advance and the next character's list can follow
            // directly.
            moveRaster(-dx, -dy);
            moveRaster(static_cast<float>(glyph.advanceX), static_cast<float>(glyph.advanceY));
            glDisable(GL_BLEND);
            glPopAttrib();
        }
        glEndList();
    }
    glPopAttrib();
}

void InfoFrame::loadBanner()
{
    std::optional<BannerBitmap> banner = builtInBanner();
    if (!banner)
        return;
    glGenTextures(1, &bannerTexture_);
    glBindTexture(GL_TEXTURE_2D, bannerTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Only level 0 is uploaded, and GL's default minifying filter expects mipmaps; without this
    // line the texture would be incomplete and not be applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, banner->width, banner->height, 0, GL_BGR, GL_UNSIGNED_BYTE,
                 banner->bits);
}

void InfoFrame::print(int x, int y, const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    std::string text = formatLineV(format, args);
    va_end(args);
    // A raster position outside the view volume is invalid and drops the entire line. In a window
    // 300 high the line at h - 395 falls at -95 and does not appear.
    glRasterPos2i(x, y);
    glPushAttrib(GL_LIST_BIT);
    // Codes outside 32-127 land outside the 96 lists and draw nothing.
    glListBase(glyphBase_ - FirstGlyph);
    // Each byte picks a list relative to the base: 'A' is 65, so it calls list glyphBase_ + 33.
    glCallLists(static_cast<GLsizei>(text.size()), GL_UNSIGNED_BYTE, text.data());
    glPopAttrib();
}

void InfoFrame::draw(ProcLookup lookup) const
{
    const int w = viewport_.width;
    const int h = viewport_.height;
    glDrawBuffer(GL_BACK);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    // The default texture environment multiplies texels by the current colour, so white shows the
    // banner unchanged.
    glColor3f(1.0f, 1.0f, 1.0f);

    glBindTexture(GL_TEXTURE_2D, bannerTexture_);
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2i(0, h - BannerHeight);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2i(BannerWidth, h - BannerHeight);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2i(BannerWidth, h);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2i(0, h);
    glEnd();
    glDisable(GL_TEXTURE_2D);

    glColor3f(0.0f, 0.0f, 0.0f);
    line(h - 65, w);

    // The glyph images are white; zero colour scales print them black and
    // keep their alpha.
    glPixelTransferf(GL_RED_SCALE, 0.0f);
    // glDrawPixels ignores the current colour, so the black set for the lines would not reach the
    // text. The scales act when a list runs, not when it was compiled.
    glPixelTransferf(GL_GREEN_SCALE, 0.0f);
    glPixelTransferf(GL_BLUE_SCALE, 0.0f);

    print(10, h - 95, "Vendor: %s\n", glString(GL_VENDOR));
    print(10, h - 125, "Renderer: %s\n", glString(GL_RENDERER));
    print(10, h - 155, "Opengl Version: %s\n", glString(GL_VERSION));
    line(h - 185, w);

    GLint viewportDims[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewportDims);
    print(10, h - 215, "Max Viewport Size: %ix%i\n", viewportDims[0], viewportDims[1]);
    GLint textureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
    print(10, h - 245, "Max Texture Size: %ix%i\n", textureSize, textureSize);

    // Kept as a raw pointer, since the extension search accepts null itself.
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // Looked up on every frame, as the report has always done.
    if (framebufferObjectsAvailable(extensions, lookup)) {
        GLint fboSize = 0;
        glGetIntegerv(MaxRenderbufferSizeEXT, &fboSize);
        print(10, h - 275, "Max FBO Size: %ix%i\n", fboSize, fboSize);
    } else {
        print(10, h - 275, "FBOs Not Supported\n");
    }

    if (extensionListed(extensions, "GL_NVX_gpu_memory_info")) {
        line(h - 305, w);
        GLint kilobytes = 0;
        glGetIntegerv(CurrentAvailableVidmemNVX, &kilobytes);
        print(10, h - 335, "Current Available Memory: %iMB\n", kilobytes / 1024);
        // Cleared before each query, so one that sets nothing prints 0 instead of repeating the
        // previous figure.
        kilobytes = 0;
        glGetIntegerv(TotalAvailableMemoryNVX, &kilobytes);
        print(10, h - 365, "Total Available Memory: %iMB\n", kilobytes / 1024);
        kilobytes = 0;
        glGetIntegerv(DedicatedVidmemNVX, &kilobytes);
        print(10, h - 395, "Total Dedicated Memory: %iMB\n", kilobytes / 1024);
    }

    // Pixel transfer scales are context state that would also blacken later pixel draws and
    // texture uploads, so they go back to their defaults.
    glPixelTransferf(GL_RED_SCALE, 1.0f);
    glPixelTransferf(GL_GREEN_SCALE, 1.0f);
    glPixelTransferf(GL_BLUE_SCALE, 1.0f);
}

}  // namespace gpuinfo
