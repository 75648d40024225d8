// quillon-bench-render: where the time of the final render, the live frame
// and a big model load goes on this machine's GL (llvmpipe without a GPU).
//
//   quillon-bench-render [--quick] [--obj FILE] [--tile-limit N] [SECTION ...]
//
// Sections (default: start final live busy load):
//   start  the first frame after start: context, renderer, default model,
//          first frame; then what a one-picture render of quillon-render
//          spends besides its passes: a 1024 x 1024 cover decoded and
//          uploaded with its smaller levels, and the 1024 x 1024 render
//          written as PNG
//   final  the final render at 512, 1024 and 2048 pixels a side, with the
//          time of every pass of the 1024 render
//   live   a live frame of the start-up scene at 1280 x 720 while the camera
//          turns, with the time of every pass
//   busy   the same with five library models and shadow blur 45
//   load   a generated model of a million triangles (an OBJ file, through
//          the importer): time and memory of reading, tangents (none
//          while it has no picture), normalisation and upload, the size of
//          its vertex buffers, then its 256 x 256 final render pass by pass,
//          and one more after a cover is set. Run it alone for a clean peak.
//   big    the 8192 x 8192 final render of the start-up scene (minutes)
//
// --quick takes fewer frames and sizes. --obj FILE keeps the generated
// model there (and uses it if it exists), for timing whole programs on it.
// --tile-limit N renders the final render's tiles as if the card's
// renderbuffer limit were N.
//
// The scene is the desktop program's start-up scene: the default library
// model when the model library is installed beside the program (or in
// QUILLON_PROGRAM_DIR, to borrow another build's assets), else a plain box
// with a cover, coloured sides and a glossy top. Figures go to stdout;
// nothing is checked.
//
// Pass times come from a PassTimer: GPU time by timer queries, and the
// processor time of the whole process (every rasteriser thread) while the
// pass runs, which a busy machine does not inflate the way it does the
// clock on the wall. The timer waits for the GL around every pass, so the
// breakdown runs after the untimed figures, as frames of their own.

#include "gl/HeadlessContext.h"
#include "gl/ViewTarget.h"
#include "image/ImageFiles.h"
#include "image/ImageWriters.h"
#include "image/Texture.h"
#include "model/ModelLoader.h"
#include "platform/HugePages.h"
#include "platform/Paths.h"
#include "render/ModelLibrary.h"
#include "render/PassTimer.h"
#include "render/Renderer.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Processor time of every thread of the process (llvmpipe draws on several):
// on a busy machine it says more than the wall clock.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Resident and peak resident memory of the process in MiB.
struct Memory {
    double current = 0;
    double peak = 0;
};
Memory memoryNow()
{
    Memory m;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            m.current = std::atof(line.c_str() + 6) / 1024.0;
        else if (line.rfind("VmHWM:", 0) == 0)
            m.peak = std::atof(line.c_str() + 6) / 1024.0;
    }
    return m;
}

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

// Four more library models beside the start-up one, placed as the Model
// page places them; the phone and the book stand among the boxes.
std::string addBusyScene(scene::Scene& scene)
{
    int added = 0;
    for (const char* name : {"Software Box 1", "DVD Case 1", "Smartphone Black", "Book Closed Standing"}) {
        const auto row = render::ModelLibrary::find(name);
        if (row && platform::fileExists(render::ModelLibrary::resolvedPath(*row)) &&
            render::loadLibraryModel(scene, *row))
            ++added;
    }
    scene.selectedModel = scene.selectedMaterial = -1;
    scene.setShadowBlur(45);
    return std::to_string(scene.models.size()) + " models (" + std::to_string(added) + " added), shadow blur " +
           std::to_string(scene.shadowBlurCount);
}

void printPassTable(const render::PassTimer& timer, int runs, const char* per)
{
    std::printf("    %-18s %10s %10s\n", "pass", "gpu ms", "cpu ms");
    double gpu = 0, cpu = 0;
    for (int i = 0; i < render::TimedPassCount; ++i) {
        const auto& f = timer.figures(render::TimedPass(i));
        if (f.count == 0)
            continue;
        std::printf("    %-18s %10.1f %10.1f\n", render::timedPassName(render::TimedPass(i)),
                    f.gpuMilliseconds / runs, f.cpuMilliseconds / runs);
        gpu += f.gpuMilliseconds;
        cpu += f.cpuMilliseconds;
    }
    std::printf("    %-18s %10.1f %10.1f   (per %s)\n", "sum", gpu / runs, cpu / runs, per);
}

// The stages of a one-picture render that are not passes: a 1024 x 1024 RGB
// cover (a gradient with a checker, as artwork with type and photographs
// is neither flat nor noise) read from a PNG and uploaded with its levels,
// then the final render of `renderer` written as PNG. The first upload of a
// texture is the one a command-line run pays.
void startStages(render::Renderer& renderer)
{
    constexpr int Side = 1024;
    render::RenderedImage cover;
    cover.width = cover.height = Side;
    cover.channels = 3;
    cover.pixels.resize(size_t(Side) * Side * 3);
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            uint8_t* p = &cover.pixels[(size_t(y) * Side + x) * 3];
            const bool check = ((x / 48) + (y / 48)) % 2 == 0;
            p[0] = uint8_t(x / 4);
            p[1] = uint8_t(check ? 230 : y / 4);
            p[2] = uint8_t(check ? 40 : 255 - x / 8);
        }
    const image::ImageWriter* png = image::findImageWriter(".png");
    const std::string path = "/tmp/quillon-bench-cover.png";
    auto writePng = [&](const render::RenderedImage& picture, double& seconds) {
        const auto start = Clock::now();
        FILE* file = std::fopen(path.c_str(), "wb");
        std::string error;
        const bool ok = file && png && png->write(file, picture, &error);
        const long bytes = file ? std::ftell(file) : 0;
        if (file)
            std::fclose(file);
        seconds = secondsSince(start);
        return ok ? bytes : -1L;
    };
    double written = 0;
    if (writePng(cover, written) < 0) {
        std::printf("  cannot write %s\n", path.c_str());
        return;
    }
    std::printf("stages of a one-picture render besides its passes\n");
    image::DecodedImage decoded;
    auto start = Clock::now();
    const bool read = image::decodeImageFile(path, decoded);
    const double decodeSeconds = secondsSince(start);
    image::Texture texture;
    start = Clock::now();
    if (read)
        texture.upload(decoded);
    glFinish();
    const double uploadSeconds = secondsSince(start);
    std::printf("  cover %d x %d PNG: decode %.1f ms, upload with its levels %.1f ms\n", Side, Side,
                decodeSeconds * 1000, uploadSeconds * 1000);
    texture.unload();

    render::RenderedImage image;
    if (!renderer.renderToImage(Side, Side, image)) {
        std::printf("  the %d x %d render failed\n", Side, Side);
        return;
    }
    double seconds = 0;
    const long bytes = writePng(image, seconds);
    std::printf("  the %d x %d render written as PNG: %.1f ms, %ld bytes\n\n", Side, Side, seconds * 1000, bytes);
    std::remove(path.c_str());
}

struct Bench {
    gl::HeadlessContext& context;
    render::Renderer& renderer;
    bool quick = false;
    static constexpr int ViewWidth = 1280, ViewHeight = 720;

    bool finalRender(int side, double& seconds, double& cpu, int& tiles)
    {
        render::RenderedImage image;
        tiles = 0;
        const auto start = Clock::now();
        const double cpuStart = cpuSeconds();
        const bool ok = renderer.renderToImage(side, side, image, [&](int) { ++tiles; });
        seconds = secondsSince(start);
        cpu = cpuSeconds() - cpuStart;
        return ok;
    }

    void finalSection()
    {
        std::printf("final render (8 x 8 supersampled, into memory)\n");
        std::printf("  %-12s %10s %10s %8s %14s\n", "output", "seconds", "cpu s", "tiles", "output MP/s");
        for (int side : {512, 1024, 2048}) {
            if (quick && side > 512)
                break;
            double seconds = 0, cpu = 0;
            int tiles = 0;
            if (!finalRender(side, seconds, cpu, tiles)) {
                std::printf("  %4d x %-5d failed\n", side, side);
                continue;
            }
            const double megapixels = double(side) * side / 1e6;
            std::printf("  %4d x %-5d %10.2f %10.2f %8d %14.3f\n", side, side, seconds, cpu, tiles,
                        megapixels / seconds);
        }
        const int side = quick ? 512 : 1024;
        render::PassTimer timer;
        renderer.setPassTimer(&timer);
        double seconds = 0, cpu = 0;
        int tiles = 0;
        (void)finalRender(side, seconds, cpu, tiles);
        renderer.setPassTimer(nullptr);
        timer.collect();
        std::printf("  passes of the %d x %d render (%.2f s, %.2f s cpu with the timer's waits):\n", side, side,
                    seconds, cpu);
        printPassTable(timer, 1, "render");
    }

    // `frames` frames with the camera turning a degree each, as a drag or a
    // page's slider turns it; the figures per frame.
    struct Turn {
        double milliseconds = 0;
        double cpuMilliseconds = 0;
    };
    Turn turn(int frames, bool dragging, render::PassTimer* timer)
    {
        scene::Scene& scene = renderer.scene;
        renderer.setDragging(dragging);
        renderer.setPassTimer(timer);
        const auto start = Clock::now();
        const double cpuStart = cpuSeconds();
        for (int i = 0; i < frames; ++i) {
            scene.cameraRotateY += 1;
            gl::bindViewTarget();
            renderer.drawFrame();
            glFinish();
        }
        Turn t{secondsSince(start) / frames * 1000, (cpuSeconds() - cpuStart) / frames * 1000};
        renderer.setPassTimer(nullptr);
        renderer.setDragging(false);
        return t;
    }

    void liveFrames(const char* what)
    {
        const int frames = quick ? 5 : 30;
        gl::bindViewTarget();
        renderer.drawFrame();   // first use of every program and texture
        glFinish();
        std::printf("\nlive frame %d x %d, %s\n", ViewWidth, ViewHeight, what);
        for (bool dragging : {false, true}) {
            const Turn t = turn(frames, dragging, nullptr);
            std::printf("  camera turning%s: %.1f ms, %.1f ms cpu (%.1f frames/s, %d frames)\n",
                        dragging ? " in a drag" : ", full frames", t.milliseconds, t.cpuMilliseconds,
                        1000 / t.milliseconds, frames);
            // The same frames again, timed pass by pass.
            render::PassTimer timer;
            (void)turn(frames, dragging, &timer);
            timer.collect();
            printPassTable(timer, frames, "frame");
        }

        // A repaint with nothing changed (a page asks for one, the window
        // is uncovered): what a frame costs when the camera stands still.
        const auto stillStart = Clock::now();
        const double stillCpu = cpuSeconds();
        for (int i = 0; i < frames; ++i) {
            gl::bindViewTarget();
            renderer.drawFrame();
            glFinish();
        }
        std::printf("  repaint without change: %.1f ms, %.1f ms cpu\n", secondsSince(stillStart) / frames * 1000,
                    (cpuSeconds() - stillCpu) / frames * 1000);
    }

    void bigSection()
    {
        double seconds = 0, cpu = 0;
        int tiles = 0;
        render::RenderedImage image;
        const auto start = Clock::now();
        const double cpuStart = cpuSeconds();
        const bool ok = renderer.renderToImage(8192, 8192, image, [&](int) { ++tiles; });
        seconds = secondsSince(start);
        cpu = cpuSeconds() - cpuStart;
        std::printf("\nfinal render 8192 x 8192: %s, %.1f s, %.1f s cpu, %d tiles, peak %.0f MiB\n",
                    ok ? "done" : "failed", seconds, cpu, tiles, memoryNow().peak);
    }
};

// A UV sphere of `stacks` x `slices` quads (the rings at the poles are
// triangles), written as an OBJ with positions, texture coordinates and
// normals: 2 x slices x (stacks - 1) triangles.
bool writeSphereObj(const std::string& path, int stacks, int slices)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    const double pi = 3.14159265358979323846;
    std::fprintf(f, "# generated sphere, %d stacks, %d slices\n", stacks, slices);
    // Vertex (i, j): ring i of 0..stacks, column j of 0..slices (the last
    // column repeats the first, so the texture wraps once).
    for (int i = 0; i <= stacks; ++i)
        for (int j = 0; j <= slices; ++j) {
            const double theta = pi * i / stacks, phi = 2 * pi * j / slices;
            const double x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = std::sin(theta) * std::sin(phi);
            std::fprintf(f, "v %.6f %.6f %.6f\nvt %.6f %.6f\nvn %.6f %.6f %.6f\n", x, y, z, double(j) / slices,
                         1.0 - double(i) / stacks, x, y, z);
        }
    auto index = [slices](int i, int j) { return i * (slices + 1) + j + 1; };
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const int a = index(i, j), b = index(i + 1, j), c = index(i + 1, j + 1), d = index(i, j + 1);
            if (i != 0)
                std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, d, d, d);
            if (i != stacks - 1)
                std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", b, b, b, c, c, c, d, d, d);
        }
    return std::fclose(f) == 0;
}

void loadSection(const std::string& keepPath, render::Renderer& renderer)
{
    // 2 x 1000 x 500 = a million triangles.
    constexpr int Stacks = 501, Slices = 1000;
    const std::string path = keepPath.empty() ? "/tmp/quillon-bench-sphere.obj" : keepPath;
    if (keepPath.empty() || !platform::fileExists(path)) {
        const auto start = Clock::now();
        if (!writeSphereObj(path, Stacks, Slices)) {
            std::printf("\nload: cannot write %s\n", path.c_str());
            return;
        }
        std::printf("\n(wrote %s in %.1f s)\n", path.c_str(), secondsSince(start));
    }
    std::printf("\nload of a %d-triangle OBJ (%s)\n", 2 * Slices * (Stacks - 1), path.c_str());
    std::printf("  %-14s %10s %10s %12s %12s\n", "stage", "seconds", "cpu s", "rss MiB", "peak MiB");
    const Memory before = memoryNow();
    std::printf("  %-14s %10s %10s %12.0f %12.0f\n", "before", "", "", before.current, before.peak);

    auto lastTime = Clock::now();
    double lastCpu = cpuSeconds();
    const auto total = lastTime;
    const double totalCpu = lastCpu;
    auto stage = [&](const char* name) {
        const Memory m = memoryNow();
        std::printf("  %-14s %10.2f %10.2f %12.0f %12.0f\n", name, secondsSince(lastTime), cpuSeconds() - lastCpu,
                    m.current, m.peak);
        lastTime = Clock::now();
        lastCpu = cpuSeconds();
    };

    auto model = std::make_unique<model::Model>();
    model->path = path;
    if (!model::readModelFile(path, *model)) {
        std::printf("  the importer could not read it\n");
        return;
    }
    stage("import");
    model->prepare(stage);
    glFinish();
    std::printf("  %-14s %10.2f %10.2f\n", "whole load", secondsSince(total), cpuSeconds() - totalCpu);
    size_t vertices = 0, bufferBytes = 0, cpuBytes = 0;
    for (const model::Mesh& mesh : model->meshes) {
        vertices += size_t(mesh.vertexCount);
        bufferBytes += mesh.bufferSize(mesh.texturedBuffer);
        cpuBytes += sizeof(float) * (mesh.positions.size() + mesh.normals.size() + mesh.texCoords.size());
    }
    std::printf("  %zu meshes, %zu vertices drawn; vertex buffers %.0f MiB, arrays kept beside them %.0f MiB\n",
                model->meshes.size(), vertices, bufferBytes / 1048576.0, cpuBytes / 1048576.0);
    model::Model* loaded = model.get();

    // What the command line does next with it: the final render at 256 x 256
    // (one tile of 2048 x 2048), pass by pass.
    scene::Scene& scene = renderer.scene;
    scene.deleteAllModels();
    scene.models.push_back(std::move(model));
    scene.selectedModel = scene.selectedMaterial = -1;
    render::PassTimer timer;
    renderer.setPassTimer(&timer);
    render::RenderedImage image;
    const auto start = Clock::now();
    const double cpuStart = cpuSeconds();
    const bool ok = renderer.renderToImage(256, 256, image);
    const double seconds = secondsSince(start), cpu = cpuSeconds() - cpuStart;
    renderer.setPassTimer(nullptr);
    timer.collect();
    const Memory after = memoryNow();
    std::printf("  final render 256 x 256 of it: %s, %.2f s, %.2f s cpu with the timer's waits, peak %.0f MiB\n",
                ok ? "done" : "failed", seconds, cpu, after.peak);
    printPassTable(timer, 1, "render");

    // A cover given afterwards: the next frame gives the buffers the tangent
    // frame and texture coordinates, then the render draws it textured.
    render::RenderedImage covered;
    if (!loaded->materials.empty()) {
        uploadCover(loaded->materials[0].texture);
        const auto coverStart = Clock::now();
        const double coverCpu = cpuSeconds();
        const bool coverOk = renderer.renderToImage(256, 256, covered);
        std::printf("  with a cover set after the load: %s, %.2f s, %.2f s cpu (buffers made again), peak %.0f MiB\n",
                    coverOk ? "done" : "failed", secondsSince(coverStart), cpuSeconds() - coverCpu,
                    memoryNow().peak);
    }
    if (keepPath.empty())
        std::remove(path.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    platform::startWithHugePageHeap(argv);   // as quillon-render does
    const auto processStart = Clock::now();
    bool quick = false;
    int tileLimit = 0;
    std::string objPath;
    std::set<std::string> sections;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--obj") == 0 && i + 1 < argc)
            objPath = argv[++i];
        else if (std::strcmp(argv[i], "--tile-limit") == 0 && i + 1 < argc)
            tileLimit = std::atoi(argv[++i]);
        else
            sections.insert(argv[i]);
    }
    if (sections.empty())
        sections = {"start", "final", "live", "busy", "load"};
    auto want = [&](const char* s) { return sections.count(s) != 0; };

    if (const char* folder = std::getenv("QUILLON_PROGRAM_DIR"))
        platform::setProgramFolder(folder);
    std::string error;
    auto context = gl::HeadlessContext::create(&error);
    if (!context) {
        std::fprintf(stderr, "quillon-bench-render: %s\n", error.c_str());
        return 1;
    }
    constexpr int ViewWidth = Bench::ViewWidth, ViewHeight = Bench::ViewHeight;
    if (!context->resizeViewTarget(ViewWidth, ViewHeight)) {
        std::fprintf(stderr, "quillon-bench-render: no %dx%d view target\n", ViewWidth, ViewHeight);
        return 1;
    }
    const double contextSeconds = secondsSince(processStart);
    auto renderer = std::make_unique<render::Renderer>();
    renderer->renderbufferLimitOverride = tileLimit;
    const double rendererSeconds = secondsSince(processStart);
    renderer->setViewSize(ViewWidth, ViewHeight);
    scene::Scene& scene = renderer->scene;
    const std::string what = addDemoScene(scene);
    const double modelSeconds = secondsSince(processStart);
    gl::bindViewTarget();
    renderer->drawFrame();
    glFinish();
    const double firstFrameSeconds = secondsSince(processStart);

    std::printf("GL renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("scene: %s\n\n", what.c_str());
    if (want("start"))
        std::printf("first frame after start: %.2f s (context %.2f, renderer %.2f, model %.2f, frame %.2f)\n\n",
                    firstFrameSeconds, contextSeconds, rendererSeconds - contextSeconds,
                    modelSeconds - rendererSeconds, firstFrameSeconds - modelSeconds);

    scene.cameraRotateY = 25;
    scene.cameraRotateX = 12;
    if (want("start"))
        startStages(*renderer);
    Bench bench{*context, *renderer, quick};
    if (want("final"))
        bench.finalSection();
    if (want("live"))
        bench.liveFrames(what.c_str());
    if (want("busy")) {
        const std::string busy = addBusyScene(scene);
        bench.liveFrames(busy.c_str());
        scene.deleteAllModels();
        (void)addDemoScene(scene);
        scene.setShadowBlur(10);
    }
    if (want("big"))
        bench.bigSection();
    if (want("load"))
        loadSection(objPath, *renderer);

    renderer.reset();
    return 0;
}
