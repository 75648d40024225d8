// The final render: the scene drawn 8 x 8 supersampled, in tiles that the
// card can hold, each reduced on the GPU and read back into one picture,
// then written as a PNG.

#include "render/Renderer.h"

#include "gl/Extensions.h"
#include "gl/ViewTarget.h"
#include "image/ImageWriters.h"
#include "platform/Paths.h"
#include "platform/ReplaceFile.h"
#include "render/PassSupport.h"
#include "render/ProgramSlots.h"


#include <algorithm>
#include <cstring>

namespace render {
namespace {

constexpr int MaxOutputSide = 8192;

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

}  // namespace

int tileSizeLimit(int maxRenderbufferSize)
{
    if (maxRenderbufferSize > 4096)
        return 4096;
    if (maxRenderbufferSize == 4096)
        return 2048;
    return maxRenderbufferSize;
}

TileState planTiles(int outputWidth, int outputHeight, int limit)
{
    limit = std::max(Supersampling, limit / Supersampling * Supersampling);
    TileState t;
    t.imageWidth = Supersampling * outputWidth;
    t.imageHeight = Supersampling * outputHeight;
    t.tileWidth = std::min(limit, t.imageWidth);
    t.tileHeight = std::min(limit, t.imageHeight);
    t.tileColumns = (t.imageWidth + t.tileWidth - 1) / t.tileWidth;
    t.tileRows = (t.imageHeight + t.tileHeight - 1) / t.tileHeight;
    t.currentTile = 0;
    t.currentTileWidth = t.currentTileHeight = t.currentRow = t.currentColumn = 0;
    return t;
}

TilePlacement tilePlacement(const TileState& plan, int index)
{
    TilePlacement p;
    p.row = index / plan.tileColumns;
    p.column = index % plan.tileColumns;
    p.height = p.row == plan.tileRows - 1 ? plan.imageHeight - (plan.tileRows - 1) * plan.tileHeight : plan.tileHeight;
    p.width = p.column == plan.tileColumns - 1 ? plan.imageWidth - (plan.tileColumns - 1) * plan.tileWidth
                                               : plan.tileWidth;
    p.outputX = plan.tileWidth * p.column / Supersampling;
    p.outputY = plan.tileHeight * p.row / Supersampling;
    return p;
}

int Renderer::renderbufferLimit() const
{
    if (renderbufferLimitOverride > 0)
        return renderbufferLimitOverride;
    GLint limit = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_EXT, &limit);
    return limit;
}

void Renderer::readTile(bool transparent, RenderedImage& output, int x, int y)
{
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    if (w == 0 || h == 0)
        return;
    const int channels = transparent ? 4 : 3;
    std::vector<uint8_t> texels(size_t(w) * size_t(h) * size_t(channels));
    glPixelStorei(GL_PACK_ALIGNMENT, transparent ? 4 : 1);
    glGetTexImage(GL_TEXTURE_2D, 0, transparent ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, texels.data());

    if (channels != output.channels || x < 0 || y < 0 || x >= output.width || y >= output.height)
        return;
    const int columns = std::min(int(w), output.width - x);
    const int rows = std::min(int(h), output.height - y);
    const size_t sourceStride = size_t(w) * size_t(channels);
    const size_t targetStride = size_t(output.width) * size_t(channels);
    for (int row = 0; row < rows; ++row)
        std::memcpy(output.pixels.data() + (size_t(y) + size_t(row)) * targetStride + size_t(x) * size_t(channels),
                    texels.data() + size_t(row) * sourceStride, size_t(columns) * size_t(channels));
}

bool Renderer::renderToImage(int outputWidth, int outputHeight, RenderedImage& image, const ProgressCallback& progress)
{
    if (outputWidth < 1 || outputHeight < 1 || outputWidth > MaxOutputSide || outputHeight > MaxOutputSide)
        return false;
    const bool transparent = scene.transparentBackground;
    image.width = outputWidth;
    image.height = outputHeight;
    image.channels = transparent ? 4 : 3;
    image.pixels.assign(size_t(outputWidth) * size_t(outputHeight) * size_t(image.channels), 0);

    const int viewWidth = scene.viewport[2];
    const int viewHeight = scene.viewport[3];

    TileState& ts = tileState;
    ts = planTiles(outputWidth, outputHeight, tileSizeLimit(renderbufferLimit()));
    const int tiles = ts.tileRows * ts.tileColumns;
    const int imageSlot = slots::slot(slots::DownsampleNames, "image");
    const int widthSlot = slots::slot(slots::DownsampleNames, "textureWidth");
    const int heightSlot = slots::slot(slots::DownsampleNames, "textureHeight");
    bool complete = true;

    while (ts.currentTile < tiles) {
        const TilePlacement place = tilePlacement(ts, ts.currentTile);
        ts.currentRow = place.row;
        ts.currentColumn = place.column;
        ts.currentTileWidth = place.width;
        ts.currentTileHeight = place.height;
        glGetIntegerv(GL_VIEWPORT, savedViewport);
        glViewport(0, 0, place.width, place.height);
        const int dw = place.width / Supersampling;
        const int dh = place.height / Supersampling;

        // The camera and the background see the whole supersampled image;
        // setupCamera and setOrthoForTile narrow it to this tile.
        scene.viewport[2] = ts.imageWidth;
        scene.viewport[3] = ts.imageHeight;

        if (tileBuffer.width != place.width || tileBuffer.height != place.height) {
            tileBuffer.release();
            (void)tileBuffer.create(place.width, place.height, true, false);
        }
        if (downsampleBuffer.width != dw || downsampleBuffer.height != dh) {
            downsampleBuffer.release();
            downsampleBuffer.createPlain(dw, dh);
        }
        // Without its targets a tile cannot be drawn; the picture would
        // have a hole, so the render as a whole fails.
        if (tileBuffer.framebuffer == 0 || downsampleBuffer.framebuffer == 0) {
            complete = false;
            glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
            break;
        }

        tileBuffer.bind();
        glViewport(0, 0, place.width, place.height);
        scene.renderingOffscreen = true;
        drawFrame();
        scene.renderingOffscreen = false;

        downsampleBuffer.bind();
        gl::glActiveTextureARB(GL_TEXTURE0_ARB);
        glBindTexture(GL_TEXTURE_2D, tileBuffer.colourTexture);
        // Each sample is one texel read at its centre: nearest filtering
        // takes exactly that texel, where linear filtering lets the
        // rasteriser's coordinate rounding mix in the neighbouring row.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glViewport(0, 0, dw, dh);
        pass::pushIdentities();
        downsampleProgram.use();
        downsampleProgram.setInt(downsampleProgram.uniforms[imageSlot], 0);
        downsampleProgram.setFloat(downsampleProgram.uniforms[widthSlot], float(place.width));
        downsampleProgram.setFloat(downsampleProgram.uniforms[heightSlot], float(place.height));
        pass::drawFullQuad();
        downsampleProgram.stopUsing();
        pass::popIdentities();

        downsampleBuffer.unbind();
        glBindTexture(GL_TEXTURE_2D, downsampleBuffer.colourTexture);
        readTile(transparent, image, place.outputX, place.outputY);

        if (progress)
            progress(ts.currentTile * 100 / tiles);
        ++ts.currentTile;
        glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
    }

    ts.currentTile = -1;
    tileBuffer.release();
    downsampleBuffer.release();
    gl::bindViewTarget();
    glViewport(0, 0, viewWidth, viewHeight);
    scene.viewport[0] = 0;
    scene.viewport[1] = 0;
    scene.viewport[2] = viewWidth;
    scene.viewport[3] = viewHeight;
    return complete;
}

bool Renderer::renderToFile(const std::string& path, int outputWidth, int outputHeight,
                            const ProgressCallback& progress, std::string* error)
{
    if (path.empty()) {
        setError(error, "no output file given");
        return false;
    }
    if (outputWidth < 1 || outputHeight < 1 || outputWidth > MaxOutputSide || outputHeight > MaxOutputSide) {
        setError(error, "output size " + std::to_string(outputWidth) + " x " + std::to_string(outputHeight) +
                            " is outside 1..8192");
        return false;
    }
    // The type of file and whether it can hold the picture are known before
    // anything is drawn; so is a folder that cannot be written, rather than
    // after minutes of drawing.
    const std::string refusal = image::outputRefusal(path, scene.transparentBackground);
    if (!refusal.empty()) {
        setError(error, refusal);
        return false;
    }
    const image::ImageWriter* writer = image::findImageWriter(platform::extensionOf(path));
    platform::FileReplacement out;
    if (!out.open(path, error))
        return false;
    RenderedImage image;
    if (!renderToImage(outputWidth, outputHeight, image, progress)) {
        setError(error, "the graphics driver could not create the render's framebuffers");
        return false;
    }
    std::string reason;
    if (!writer->write(out.file(), image, &reason)) {
        setError(error, "cannot write " + path + ": " + reason);
        return false;
    }
    return out.commit(error);
}

}  // namespace render
