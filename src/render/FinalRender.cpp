// The final render: the scene drawn 8 x 8 supersampled, in tiles that the
// card can hold, each reduced on the GPU and read back into one picture,
// then written as a PNG.

#include "render/FinalRenderJob.h"

#include "gl/Extensions.h"
#include "gl/ViewTarget.h"
#include "image/DecodedImage.h"
#include "image/ImageWriters.h"
#include "platform/Paths.h"
#include "platform/ReplaceFile.h"
#include "render/PassSupport.h"
#include "render/ProgramSlots.h"
#include "scene/RenderSize.h"


#include <algorithm>
#include <cstring>

namespace render {
namespace {


// On a software rasteriser a tile is ordinary memory that the driver zeroes
// as it makes it: a 4096-pixel tile is 128 MiB and, at 1024 x 1024, a
// quarter of the render's time before anything is drawn. Tiles of 2048 cost
// a quarter of that and leave little per-tile work to repeat.
constexpr int SoftwareTileLimit = 2048;

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

}  // namespace

// The longer output side at supersampled size, which is the most pixels a picture spanning the
// whole image can use. The product is taken in 64 bits so that a large side cannot overflow before
// the clamp.
int vectorArtSide(int outputWidth, int outputHeight)
{
    const int64_t supersampled = int64_t(Supersampling) * std::max(outputWidth, outputHeight);
    return int(std::clamp<int64_t>(supersampled, 1, image::VectorRasterSide));
}

namespace {

// The side redrawVectorArt draws at: never above what this GL keeps.
int artSideForGl(int side)
{
    // Needs a current GL context. If the query leaves maxSide at 0, the requested side is used
    // unchanged.
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    return maxSide > 0 ? std::min<int>(side, maxSide) : side;
}

// The scene's pictures drawn from vector art at less than `side`.
std::vector<image::Texture*> vectorArtBelow(scene::Scene& scene, int side)
{
    // The pointers lead into the scene itself, so the result holds only while no model or material
    // is added or removed.
    std::vector<image::Texture*> textures{&scene.backgroundImage};
    for (const auto& model : scene.models)
        for (model::Material& material : model->materials) {
            textures.push_back(&material.texture);
            textures.push_back(&material.envTexture);
        }
    // Keeps loaded textures whose vectorSide is positive and below `side`; the rest gain nothing
    // from another drawing.
    std::erase_if(textures, [side](const image::Texture* texture) {
        return !texture->loaded || texture->vectorSide <= 0 || texture->vectorSide >= side;
    });
    return textures;
}

}  // namespace

// Applies the same GL limit and filter as redrawVectorArt, so it names the files that function
// would load for this side. A file used by several materials is listed once.
std::vector<std::string> vectorArtToRedraw(scene::Scene& scene, int side)
{
    std::vector<std::string> files;
    for (const image::Texture* texture : vectorArtBelow(scene, artSideForGl(side)))
        if (std::find(files.begin(), files.end(), texture->path) == files.end())
            files.push_back(texture->path);
    return files;
}

void redrawVectorArt(scene::Scene& scene, int side)
{
    side = artSideForGl(side);
    for (image::Texture* texture : vectorArtBelow(scene, side)) {
        // Loaded into a separate object, so a file that can no longer be read leaves the scene
        // with its present, smaller picture.
        image::Texture larger;
        if (larger.loadFromFile(texture->path, side))
            *texture = std::move(larger);
    }
}

// Stays below the card's maximum where that is 4096 or more: 16384 gives 4096, 4096 gives 2048,
// and 2048 stays 2048.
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
    // Tile sides must be multiples of Supersampling so that each tile reduces to whole output
    // pixels and the divisions in tilePlacement are exact. The outer max keeps a tiny limit from
    // rounding down to 0, which would then be a divisor.
    limit = std::max(Supersampling, limit / Supersampling * Supersampling);
    TileState t;
    t.imageWidth = Supersampling * outputWidth;
    t.imageHeight = Supersampling * outputHeight;
    t.tileWidth = std::min(limit, t.imageWidth);
    t.tileHeight = std::min(limit, t.imageHeight);
    // Rounds up so that a partial tile covers the remainder. At 8 x 8, an output of 1000 x 600
    // with a limit of 4096 is an 8000 x 4800 image in 2 columns and 2 rows.
    t.tileColumns = (t.imageWidth + t.tileWidth - 1) / t.tileWidth;
    t.tileRows = (t.imageHeight + t.tileHeight - 1) / t.tileHeight;
    t.currentTile = 0;
    t.currentTileWidth = t.currentTileHeight = t.currentRow = t.currentColumn = 0;
    return t;
}

// Tiles are numbered along each row, and the last column and row take what is left. In the 1000 x
// 600 example, tile 3 is row 1, column 1: 3904 x 704 samples placed at output pixel 512, 512,
// which reduces to 488 x 88 and ends exactly at the picture's edge.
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
    // A positive override replaces the driver's answer without asking GL.
    if (renderbufferLimitOverride > 0)
        return renderbufferLimitOverride;
    GLint limit = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_EXT, &limit);
    return limit;
}

// Reads level 0 of whichever texture is bound to GL_TEXTURE_2D, so the caller must bind the
// reduced tile first. Texture row 0 goes to output row y.
void Renderer::readTile(bool transparent, RenderedImage& output, int x, int y)
{
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    if (w == 0 || h == 0)
        return;
    const int channels = transparent ? 4 : 3;
    std::vector<uint8_t> texels(size_t(w) * size_t(h) * size_t(channels));
    // RGB rows are packed without padding. With an alignment of 4, a row of 5 pixels would take 16
    // bytes rather than 15, and GL would write past the end of texels.
    glPixelStorei(GL_PACK_ALIGNMENT, transparent ? 4 : 1);
    glGetTexImage(GL_TEXTURE_2D, 0, transparent ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, texels.data());

    // A tile with another channel count or an origin outside the picture is ignored, since the
    // copy below relies on both being right.
    if (channels != output.channels || x < 0 || y < 0 || x >= output.width || y >= output.height)
        return;
    // Clips the tile to the picture so that memcpy stays inside output.pixels.
    const int columns = std::min(int(w), output.width - x);
    const int rows = std::min(int(h), output.height - y);
    const size_t sourceStride = size_t(w) * size_t(channels);
    const size_t targetStride = size_t(output.width) * size_t(channels);
    for (int row = 0; row < rows; ++row)
        std::memcpy(output.pixels.data() + (size_t(y) + size_t(row)) * targetStride + size_t(x) * size_t(channels),
                    texels.data() + size_t(row) * sourceStride, size_t(columns) * size_t(channels));
}

// Reports failure through error_ and leaves started_ false; step() and finish() then do nothing
// but return false. The size is checked first, before the file is opened and the pixel memory is
// taken.
FinalRenderJob::FinalRenderJob(Renderer& renderer, int outputWidth, int outputHeight, const std::string& path)
    : renderer_(renderer), path_(path)
{
    const scene::SizeRange& sides = scene::FinalRenderSizeRange;
    if (!sides.contains(outputWidth) || !sides.contains(outputHeight)) {
        error_ = "output size " + std::to_string(outputWidth) + " x " + std::to_string(outputHeight) +
                 " is outside " + sides.text();
        return;
    }
    // The type of file and whether it can hold the picture are known before
    // anything is drawn; so is a folder that cannot be written, rather than
    // after minutes of drawing.
    if (!path_.empty()) {
        // An empty refusal means the file type can hold the picture; only then is the temporary
        // file created.
        error_ = image::outputRefusal(path_, renderer_.scene.transparentBackground);
        if (!error_.empty() || !file_.open(path_, &error_))
            return;
    }
    // This changes the renderer's scene, and the larger pictures stay there after the job ends.
    redrawVectorArt(renderer_.scene, vectorArtSide(outputWidth, outputHeight));
    image_.width = outputWidth;
    image_.height = outputHeight;
    image_.channels = renderer_.scene.transparentBackground ? 4 : 3;
    image_.pixels.assign(size_t(outputWidth) * size_t(outputHeight) * size_t(image_.channels), 0);
    int limit = tileSizeLimit(renderer_.renderbufferLimit());
    // The smaller value wins, so a GL limit under SoftwareTileLimit still holds.
    if (gl::isSoftwareRasteriser())
        limit = std::min(limit, SoftwareTileLimit);
    plan_ = planTiles(outputWidth, outputHeight, limit);
    // Set last, so every early return above counts as not started.
    started_ = true;
}

// Frees the targets through the renderer, which therefore has to outlive the job.
FinalRenderJob::~FinalRenderJob() { releaseTargets(); }

int FinalRenderJob::percent() const
{
    // next_ counts finished tiles, and the latest is left out: with 4 tiles the successive steps
    // report 0, 25, 50 and 75.
    return next_ > 0 ? (next_ - 1) * 100 / tileCount() : 0;
}

void FinalRenderJob::releaseTargets()
{
    renderer_.tileBuffer.release();
    renderer_.downsampleBuffer.release();
}

// Final for this job: step() refuses to draw from here on and finish() reports the cancellation.
// The target file keeps its old content.
void FinalRenderJob::cancel()
{
    cancelled_ = true;
    releaseTargets();
    file_.discard();
}

// Draws, reduces and reads back one tile per call, and returns true if it did. False means there
// is nothing more to draw, whether through completion, failure or cancellation; finish() tells
// these apart.
bool FinalRenderJob::step()
{
    if (!started_ || cancelled_ || failed_ || next_ >= tileCount())
        return false;
    Renderer& r = renderer_;
    const bool transparent = image_.channels == 4;
    const TilePlacement place = tilePlacement(plan_, next_);
    const int dw = place.width / Supersampling;
    const int dh = place.height / Supersampling;

    // The view's viewport comes back after the tile, so the view can draw
    // between two steps.
    GLint viewViewport[4];
    glGetIntegerv(GL_VIEWPORT, viewViewport);
    auto restoreView = [&] {
        gl::bindViewTarget();
        glViewport(viewViewport[0], viewViewport[1], viewViewport[2], viewViewport[3]);
    };

    // The camera and the background see the whole supersampled image;
    // setupCamera and setOrthoForTile narrow it to this tile.
    FrameState frame;
    frame.offscreen = true;
    frame.width = plan_.imageWidth;
    frame.height = plan_.imageHeight;
    TileState& ts = frame.tile;
    // Starts from a copy of the plan; the current-tile fields are filled in here while plan_ stays
    // the same for later steps.
    ts = plan_;
    ts.currentTile = next_;
    ts.currentRow = place.row;
    ts.currentColumn = place.column;
    ts.currentTileWidth = place.width;
    ts.currentTileHeight = place.height;

    // Targets are kept from tile to tile and made anew only when the size changes, as it can at
    // the last column or row.
    if (r.tileBuffer.width != place.width || r.tileBuffer.height != place.height) {
        r.tileBuffer.release();
        (void)r.tileBuffer.create(place.width, place.height, true, false);
    }
    if (r.downsampleBuffer.width != dw || r.downsampleBuffer.height != dh) {
        r.downsampleBuffer.release();
        r.downsampleBuffer.createPlain(dw, dh);
    }
    // Without its targets a tile cannot be drawn; the picture would have a
    // hole, so the render as a whole fails.
    if (r.tileBuffer.framebuffer == 0 || r.downsampleBuffer.framebuffer == 0) {
        // Blocks later steps, and finish() keeps the error text set here.
        failed_ = true;
        error_ = "the graphics driver could not create the render's framebuffers";
        releaseTargets();
        restoreView();
        return false;
    }

    r.tileBuffer.bind();
    glViewport(0, 0, place.width, place.height);
    r.drawFrame(frame);

    {
        TimedScope timed(r.passTimer_, TimedPass::Downsample);
        r.downsampleBuffer.bind();
        gl::glActiveTextureARB(GL_TEXTURE0_ARB);
        glBindTexture(GL_TEXTURE_2D, r.tileBuffer.colourTexture);
        // Each sample is one texel read at its centre: nearest filtering
        // takes exactly that texel, where linear filtering lets the
        // rasteriser's coordinate rounding mix in the neighbouring row.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // One fragment for each output pixel of the tile: a 3904 x 704 tile is drawn into 488 x
        // 88.
        glViewport(0, 0, dw, dh);
        pass::pushIdentities();
        // The slots are looked up on the first tile only and reused afterwards.
        static const int imageSlot = slots::slot(slots::DownsampleNames, "image");
        static const int widthSlot = slots::slot(slots::DownsampleNames, "textureWidth");
        static const int heightSlot = slots::slot(slots::DownsampleNames, "textureHeight");
        gl::ShaderProgram& downsample = r.downsampleProgram;
        downsample.use();
        // Sampler 0 matches texture unit 0, where the tile's colour texture was bound above.
        downsample.setInt(downsample.uniforms[imageSlot], 0);
        // The size of this tile, not of a full one, because edge tiles can be smaller.
        downsample.setFloat(downsample.uniforms[widthSlot], float(place.width));
        downsample.setFloat(downsample.uniforms[heightSlot], float(place.height));
        pass::drawFullQuad();
        r.downsampleProgram.stopUsing();
        pass::popIdentities();
    }
    r.downsampleBuffer.unbind();
    {
        TimedScope timed(r.passTimer_, TimedPass::ReadBack);
        // Must come before readTile, which takes the bound texture; otherwise it would still be
        // the unreduced tile.
        glBindTexture(GL_TEXTURE_2D, r.downsampleBuffer.colourTexture);
        Renderer::readTile(transparent, image_, place.outputX, place.outputY);
    }

    ++next_;
    // After the last read-back the picture is complete in image_, so the GPU memory can go before
    // the file is written.
    if (next_ == tileCount())
        releaseTargets();
    restoreView();
    return true;
}

// To be called once step() has returned false. It refuses an incomplete picture, and with a path
// it encodes the image into the temporary file and commits that over the target.
bool FinalRenderJob::finish()
{
    if (!started_)
        return false;
    if (cancelled_ || failed_ || next_ < tileCount()) {
        // An error already recorded by step() is more precise and is kept.
        if (error_.empty())
            error_ = cancelled_ ? "the render was cancelled" : "the render is not complete";
        file_.discard();
        return false;
    }
    // Without a path the picture stays in image_ for the caller to take.
    if (path_.empty())
        return true;
    std::string reason;
    const image::ImageWriter* writer = image::findImageWriter(platform::extensionOf(path_));
    if (!writer || !writer->write(file_.file(), image_, &reason)) {
        error_ = "cannot write " + path_ + ": " + (writer ? reason : std::string("unknown picture type"));
        file_.discard();
        return false;
    }
    // The old file is replaced only here, after the writer has succeeded; a failed commit puts its
    // reason into error_.
    return file_.commit(&error_);
}

bool Renderer::renderToImage(int outputWidth, int outputHeight, RenderedImage& image, const ProgressCallback& progress)
{
    FinalRenderJob job(*this, outputWidth, outputHeight);
    // On failure the caller's image is left untouched, and only false is returned, without the
    // reason.
    if (!job.started())
        return false;
    while (job.step())
        if (progress)
            progress(job.percent());
    if (!job.finish())
        return false;
    image = std::move(job.image());
    return true;
}

bool Renderer::renderToFile(const std::string& path, int outputWidth, int outputHeight,
                            const ProgressCallback& progress, std::string* error)
{
    // The job takes an empty path to mean a picture kept in memory, so it would finish
    // successfully without writing a file.
    if (path.empty()) {
        setError(error, "no output file given");
        return false;
    }
    FinalRenderJob job(*this, outputWidth, outputHeight, path);
    // A job that did not start needs no check of its own: step() returns false at once, finish()
    // does too, and the constructor's error is passed on.
    while (job.step())
        if (progress)
            progress(job.percent());
    if (!job.finish()) {
        setError(error, job.error());
        return false;
    }
    return true;
}

}  // namespace render
