// quillon-bench-render: how long the final render and the live frame take
// on this machine's GL (llvmpipe without a GPU).
//
//   quillon-bench-render [--quick]
//
// The scene is the desktop program's start-up scene: the default library
// model when the model library is installed beside the program (or in
// QUILLON_PROGRAM_DIR, to borrow another build's assets), else a plain box
// with a cover, coloured sides and a glossy top. Figures go to stdout;
// nothing is checked.

#include "gl/HeadlessContext.h"
#include "gl/ViewTarget.h"
#include "platform/Paths.h"
#include "render/ModelLibrary.h"
#include "render/Renderer.h"

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time of every thread of the process (llvmpipe draws on several):
// on a busy machine it says more than the wall clock.
double cpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// A cover with some structure, so texture sampling costs what it would.
void uploadCover(image::Texture& texture)
{
    constexpr int Size = 512;
    std::vector<uint8_t> pixels(size_t(Size) * Size * 3);
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            uint8_t* p = &pixels[(size_t(y) * Size + x) * 3];
            const bool check = ((x / 32) + (y / 32)) % 2 == 0;
            p[0] = uint8_t(check ? 220 : 40 + x / 4);
            p[1] = uint8_t(check ? 180 : 60 + y / 4);
            p[2] = uint8_t(check ? 60 : 200);
        }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    texture.upload(pixels.data(), GL_RGB, Size, Size);
    texture.loaded = true;
}

std::string addDemoScene(scene::Scene& scene)
{
    const int row = render::DefaultLibraryModel;
    const std::string path = render::ModelLibrary::resolvedPath(row);
    if (platform::fileExists(path) && render::loadLibraryModel(scene, row))
        return "library model \"" + std::string(render::ModelLibrary::entry(row).name) + "\"";

    auto box = std::make_unique<model::Model>();
    render::buildBoxModel(*box, 1.5f, 2.0f, 0.45f);
    box->prepare();
    uploadCover(box->materials[0].texture);
    for (size_t i = 1; i < box->materials.size(); ++i) {
        model::Material& m = box->materials[i];
        const float shade = i < 4 ? 0.8f : 0.3f;
        m.colour[0] = shade;
        m.colour[1] = 0.25f;
        m.colour[2] = 1.0f - shade;
        m.shininess = 24;
    }
    scene.models.push_back(std::move(box));
    return "plain box (no model library in " + platform::programFolder() + ")";
}

}  // namespace

int main(int argc, char** argv)
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    if (const char* folder = std::getenv("QUILLON_PROGRAM_DIR"))
        platform::setProgramFolder(folder);
    std::string error;
    auto context = gl::HeadlessContext::create(&error);
    if (!context) {
        std::fprintf(stderr, "quillon-bench-render: %s\n", error.c_str());
        return 1;
    }
    constexpr int ViewWidth = 1280, ViewHeight = 720;
    if (!context->resizeViewTarget(ViewWidth, ViewHeight)) {
        std::fprintf(stderr, "quillon-bench-render: no %dx%d view target\n", ViewWidth, ViewHeight);
        return 1;
    }
    auto renderer = std::make_unique<render::Renderer>();
    render::setRenderer(renderer.get());
    renderer->setViewSize(ViewWidth, ViewHeight);
    scene::Scene& scene = renderer->scene;
    const std::string what = addDemoScene(scene);
    scene.cameraRotateY = 25;
    scene.cameraRotateX = 12;

    std::printf("GL renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("scene: %s\n\n", what.c_str());

    std::printf("final render (8 x 8 supersampled, into memory)\n");
    std::printf("  %-12s %10s %10s %8s %14s\n", "output", "seconds", "cpu s", "tiles", "output MP/s");
    for (int side : {512, 1024, 2048}) {
        if (quick && side > 512)
            break;
        render::RenderedImage image;
        int tiles = 0;
        const auto start = Clock::now();
        const double cpuStart = cpuSeconds();
        const bool ok = renderer->renderToImage(side, side, image, [&](int) { ++tiles; });
        const double seconds = secondsSince(start);
        const double cpu = cpuSeconds() - cpuStart;
        if (!ok) {
            std::printf("  %4d x %-5d failed\n", side, side);
            continue;
        }
        const double megapixels = double(side) * side / 1e6;
        std::printf("  %4d x %-5d %10.2f %10.2f %8d %14.3f\n", side, side, seconds, cpu, tiles, megapixels / seconds);
    }

    const int frames = quick ? 5 : 30;
    gl::bindViewTarget();
    renderer->drawFrame();   // first use of every program and texture
    glFinish();
    const auto start = Clock::now();
    const double cpuStart = cpuSeconds();
    for (int i = 0; i < frames; ++i) {
        scene.cameraRotateY += 1;
        gl::bindViewTarget();
        renderer->drawFrame();
        glFinish();
    }
    const double perFrame = secondsSince(start) / frames;
    const double cpuPerFrame = (cpuSeconds() - cpuStart) / frames;
    std::printf("\nlive frame %d x %d (shadow blur %d): %.1f ms, %.1f ms cpu (%.1f frames/s, %d frames)\n", ViewWidth,
                ViewHeight, scene.shadowBlurCount, perFrame * 1000, cpuPerFrame * 1000, 1 / perFrame, frames);

    render::setRenderer(nullptr);
    renderer.reset();
    return 0;
}
