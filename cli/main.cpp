// quillon-render: renders a scene to a picture file without a window (EGL, no
// display).
#include "Batch.h"
#include "Engine.h"
#include "Options.h"
#include "Progress.h"
#include "SceneSetup.h"

#include "cycles/Cycles.h"
#include "gl/HeadlessContext.h"
#include "image/ArtworkLimits.h"
#include "image/ImageFiles.h"
#include "image/ImageWriters.h"
#include "platform/HugePages.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "render/ModelLibrary.h"
#include "render/Renderer.h"
#include "scene/Preset.h"
#include "scene/RenderSize.h"

#include "shapes/ShapeParams.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The view the scene is set up in. The final render draws at its own size;
// the view only has to exist because every pass returns to it.
constexpr int ViewSize = 256;

int report(const cli::Failure& failure)
{
    std::fprintf(stderr, "quillon-render: %s\n", failure.message.c_str());
    return failure.exitCode;
}

void listModels()
{
    for (int i = 0; i < render::LibrarySize; ++i) {
        const render::LibraryEntry& e = render::ModelLibrary::entry(i);
        const bool installed = platform::fileExists(render::ModelLibrary::resolvedPath(i));
        std::printf("%2d  %-26s%s\n", i, std::string(e.name).c_str(), installed ? "" : "  (not installed)");
    }
}

cli::Failure applySize(scene::Scene& scene, const cli::Options& options, const std::string& preset)
{
    if (options.width) {
        scene.renderWidth = *options.width;
        scene.renderHeight = *options.height;
        scene.renderAspect = float(scene.renderWidth) / float(scene.renderHeight);
    }
    // A preset's size is stored without a range check.
    const scene::SizeRange& sides = scene::RenderSizeRange;
    if (!sides.contains(scene.renderWidth) || !sides.contains(scene.renderHeight))
        return {cli::ExitInput, "preset '" + preset + "' asks for " + std::to_string(scene.renderWidth) + "x" +
                                    std::to_string(scene.renderHeight) + " pixels; sizes are " + sides.text() +
                                    " (override with --size)"};
    return {};
}

cli::Failure renderFrames(render::Renderer& renderer, const cli::Options& options)
{
    scene::Scene& scene = renderer.scene;
    const int frames = options.turntable > 0 ? options.turntable : 1;
    const float startAngle = scene.cameraRotateY;
    cli::Progress progress(stderr, options.quiet);
    for (int frame = 0; frame < frames; ++frame) {
        const std::string path =
            options.turntable > 0 ? cli::frameFileName(options.output, frame, frames) : options.output;
        if (cli::Failure f = cli::checkWritable(path))
            return f;
        scene.cameraRotateY = startAngle + 360.0f * float(frame) / float(frames);
        progress.begin(path);
        const std::string error = cli::renderPicture(renderer, path, [&](int percent) { progress.update(percent); });
        if (!error.empty())
            return {cli::ExitRender, "cannot write '" + path + "': " + error};
        progress.finish();
    }
    scene.cameraRotateY = startAngle;
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    cli::Options options;
    std::string error;
    if (!cli::parseArguments(std::vector<std::string>(argv + 1, argv + argc), options, &error)) {
        std::fprintf(stderr, "quillon-render: %s\nTry 'quillon-render --help'.\n", error.c_str());
        return cli::ExitUsage;
    }
    if (options.help) {
        std::fputs(cli::usageText().c_str(), stdout);
        return cli::ExitOk;
    }
    if (options.version) {
        std::puts("quillon-render " QUILLON_VERSION);
        return cli::ExitOk;
    }
    if (options.listModels) {
        listModels();
        return cli::ExitOk;
    }
    if (options.listShapes) {
        std::fputs(shapes::shapeListText().c_str(), stdout);
        return cli::ExitOk;
    }
    // Nothing written and no thread yet: the one moment a second start can
    // bring the heap onto huge pages (a third of the processor time of a
    // million-triangle model went to page faults).
    platform::startWithHugePageHeap(argv);

    // A job list that cannot be read fails before the GL is set up.
    cli::JobList jobs;
    if (!options.batch.empty())
        if (cli::Failure f = cli::readJobList(options.batch, jobs))
            return report(f);

    image::ArtworkLimits limits = image::artworkLimits();
    if (options.maxArtworkMemory)
        limits.memoryBytes = *options.maxArtworkMemory;
    if (options.maxArtworkSeconds)
        limits.seconds = *options.maxArtworkSeconds;
    image::setArtworkLimits(limits);

    // Standard output carries data only (--help, --gpu-info, the model list).
    platform::setConsoleTarget(options.quiet ? platform::ConsoleTarget::Silent : platform::ConsoleTarget::Stderr);

    // Before the reading thread starts: it may set an environment variable.
    (void)gl::keepShaderCacheUsable();

    // Model files and covers start reading now, while the GL comes up.
    cli::ReadAhead readAhead(options.gpuInfo ? std::vector<cli::SceneStep>{} : options.steps);

    auto context = gl::HeadlessContext::create(&error);
    if (!context) {
        std::fprintf(stderr, "quillon-render: no OpenGL context: %s\n", error.c_str());
        return cli::ExitRender;
    }
    if (options.gpuInfo) {
        std::fputs(gl::capabilityReport().c_str(), stdout);
        return cli::ExitOk;
    }
    if (!context->resizeViewTarget(ViewSize, ViewSize)) {
        std::fputs("quillon-render: cannot create the offscreen view\n", stderr);
        return cli::ExitRender;
    }

    // Ends the process with the hardware-error exit when GLSL is missing.
    auto renderer = std::make_unique<render::Renderer>();
    renderer->setViewSize(ViewSize, ViewSize);
    scene::Scene& scene = renderer->scene;

    // Vector artwork is drawn for the size of the render: the one asked for,
    // else the one the preset stores. The render draws again any that came
    // out smaller than it needs.
    const auto drawVectorArtFor = [&] {
        image::setDefaultVectorSide(options.width ? render::vectorArtSide(*options.width, *options.height)
                                                  : render::vectorArtSide(scene.renderWidth, scene.renderHeight));
    };
    drawVectorArtFor();
    int status = cli::ExitOk;
    cli::Failure failure;
    if (!options.preset.empty())
        failure = cli::loadPresetFile(scene, options.preset, !options.width);
    drawVectorArtFor();
    if (!failure)
        failure = cli::applySteps(scene, options.steps, options.quiet, &readAhead);
    if (!failure)
        failure = cli::applyBackground(scene, options);
    if (!failure)
        failure = applySize(scene, options, options.preset);
    if (!failure) {
        if (!options.engine.empty())
            scene.renderEngine = options.engine == "cycles" ? scene::RenderEngine::Cycles : scene::RenderEngine::OpenGL;
        if (options.samples)
            scene.renderSamples = *options.samples;
    }
    // Without Blender a Cycles render cannot start; said once, before any
    // picture of a batch or turntable.
    const bool cycles = scene.renderEngine == scene::RenderEngine::Cycles &&
                        (!options.output.empty() || !options.batch.empty());
    if (!failure && cycles) {
        std::string reason;
        if (cycles::findBlender(&reason).empty())
            failure = {cli::ExitNoEngine, reason};
    }
    cli::InterruptGuard interrupts;
    // Whether the output can hold the picture is only known once the preset
    // has said whether the background is transparent.
    if (!failure && !options.output.empty()) {
        const std::string refusal = image::outputRefusal(options.output, scene.transparentBackground);
        if (!refusal.empty())
            failure = {cli::ExitUsage, "cannot write '" + options.output + "': " + refusal};
    }
    if (!failure && !options.savePreset.empty() && !scene::savePreset(scene, options.savePreset)) {
        failure = cli::checkWritable(options.savePreset);
        if (!failure)
            failure = {cli::ExitRender, "cannot write preset '" + options.savePreset + "'"};
    }
    if (!failure && !options.batch.empty())
        failure = cli::runBatch(*renderer, options, jobs);
    else if (!failure && !options.output.empty())
        failure = renderFrames(*renderer, options);
    if (failure)
        status = report(failure);

    renderer.reset();
    // Ctrl+C during a Cycles render: Blender and the partial files are gone
    // by now; the program ends as the signal would have ended it.
    interrupts.raiseCaught();
    return status;
}
