#pragma once
// The final render one tile per step, so a program with an event loop keeps
// its window painting between tiles, shows progress per tile and can stop
// after any of them. Renderer::renderToImage and renderToFile run a job to
// its end in one go.
//
//     render::FinalRenderJob job(renderer, 1024, 768, "cover.png");
//     if (!job.started())
//         report(job.error());
//     while (job.step())
//         showProgress(job.tilesDone(), job.tileCount());
//     if (!job.finish())
//         report(job.error());
//
// Between steps the renderer is as the job found it (no tile current, the
// caller's viewport, the view target bound), so the live view may draw. The
// scene must stay as it is until the last tile: each tile draws it afresh.
// A job cancelled or destroyed before finish() leaves no file behind and an
// existing file of that name untouched. Every call, the destructor
// included, needs the renderer's context current.

#include "platform/ReplaceFile.h"
#include "render/Renderer.h"

#include <string>

namespace render {

class FinalRenderJob {
public:
    // A render of outputWidth x outputHeight (each within
    // scene::FinalRenderSizeRange, 1..8192) into memory, or,
    // with a path, into a PNG file there. The file's temporary sibling is
    // made at once, so a folder that cannot be written is told before any
    // drawing.
    FinalRenderJob(Renderer& renderer, int outputWidth, int outputHeight, const std::string& path = {});
    ~FinalRenderJob();
    FinalRenderJob(const FinalRenderJob&) = delete;
    FinalRenderJob& operator=(const FinalRenderJob&) = delete;

    // False, with the reason in error(), when the sizes are out of range or
    // the file cannot be made.
    bool started() const { return started_; }
    // Draws the next tile, reduces it and reads it back. False when no tile
    // is left, after cancel(), or when a tile's framebuffers could not be
    // made (then error() says so and the job has failed).
    bool step();
    int tileCount() const { return plan_.tileRows * plan_.tileColumns; }
    int tilesDone() const { return next_; }
    // The progress bar's share after the tile just done, as the render has
    // always shown it: 0, 25, 50, 75 for four tiles.
    int percent() const;
    // After the last tile: writes the PNG (when there is a file) and puts it
    // in place. False with the reason when the render is incomplete or the
    // file cannot be written; the temporary file is then gone.
    [[nodiscard]] bool finish();
    // Stops before the next tile: the framebuffers go, the temporary file
    // is removed, the target is left as it was.
    void cancel();
    bool cancelled() const { return cancelled_; }

    const std::string& error() const { return error_; }
    // The picture, complete once every tile is done.
    RenderedImage& image() { return image_; }

private:
    void releaseTargets();

    Renderer& renderer_;
    TileState plan_;
    RenderedImage image_;
    platform::FileReplacement file_;
    std::string path_;
    std::string error_;
    int next_ = 0;
    bool started_ = false;
    bool cancelled_ = false;
    bool failed_ = false;
};

}  // namespace render
