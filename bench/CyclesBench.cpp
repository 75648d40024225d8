// quillon-bench-cycles: the time of the Cycles engine on this machine.
//
//   quillon-bench-cycles [--size N] [--samples A,B,...] [export] [render]
//
//   export  writing the scene for Blender alone (meshes, pictures, the
//           description), for every installed library model in turn
//   render  the final render of the default library model through Blender,
//           N x N (default 1024) at each sample count (default 64,256),
//           wall clock from the export to the finished picture
//
// The model library is looked up beside the program or in
// QUILLON_PROGRAM_DIR. Figures go to stdout; nothing is checked.

#include "cycles/Cycles.h"
#include "gl/HeadlessContext.h"
#include "platform/Paths.h"
#include "render/ModelLibrary.h"
#include "render/Renderer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sys/resource.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Processor time of the children waited for (Blender): unlike the wall
// clock it does not grow when the machine is shared.
double childCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void exportSection(render::Renderer& renderer)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("quillon-bench-cycles-" + std::to_string(getpid()));
    std::printf("export of the scene for Blender, per library model:\n");
    double worst = 0;
    for (int row = 0; row < render::LibrarySize; ++row) {
        if (!platform::fileExists(render::ModelLibrary::resolvedPath(row)))
            continue;
        renderer.scene.deleteAllModels();
        if (!render::loadLibraryModel(renderer.scene, row))
            continue;
        fs::create_directories(folder);
        cycles::Settings settings;
        settings.width = settings.height = 1024;
        const auto start = Clock::now();
        const cycles::Outcome outcome = cycles::exportScene(renderer, settings, folder.string());
        const double seconds = secondsSince(start);
        std::uintmax_t bytes = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            bytes += entry.file_size();
        fs::remove_all(folder);
        worst = std::max(worst, seconds);
        std::printf("  %-26s %7.3f s  %6.1f MiB%s%s\n", std::string(render::ModelLibrary::entry(row).name).c_str(),
                    seconds, double(bytes) / (1024.0 * 1024.0), outcome ? "" : "  failed: ",
                    outcome.message.c_str());
    }
    std::printf("  slowest export: %.3f s\n\n", worst);
}

void renderSection(render::Renderer& renderer, int size, const std::vector<int>& sampleCounts)
{
    renderer.scene.deleteAllModels();
    const int row = render::DefaultLibraryModel;
    if (!platform::fileExists(render::ModelLibrary::resolvedPath(row)) || !render::loadLibraryModel(renderer.scene, row)) {
        std::printf("render: the default library model is not installed\n");
        return;
    }
    renderer.scene.cameraRotateY = 25;
    std::printf("Cycles final render of \"%s\" through Blender (%s):\n",
                std::string(render::ModelLibrary::entry(row).name).c_str(), cycles::findBlender().c_str());
    for (int samples : sampleCounts) {
        cycles::Settings settings;
        settings.width = settings.height = size;
        settings.samples = samples;
        render::RenderedImage image;
        const auto start = Clock::now();
        const double cpuStart = childCpuSeconds();
        const cycles::Outcome outcome = cycles::renderToImage(renderer, settings, image);
        const double seconds = secondsSince(start);
        const double cpu = childCpuSeconds() - cpuStart;
        if (outcome)
            std::printf("  %d x %d, %5d samples: %8.1f s wall, %8.1f s of Blender's processor time\n", size, size,
                        samples, seconds, cpu);
        else
            std::printf("  %d x %d, %5d samples: failed after %.1f s: %s\n", size, size, samples, seconds,
                        outcome.message.c_str());
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int size = 1024;
    std::vector<int> sampleCounts = {64, 256};
    std::set<std::string> sections;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--size" && i + 1 < argc)
            size = std::atoi(argv[++i]);
        else if (a == "--samples" && i + 1 < argc) {
            sampleCounts.clear();
            std::stringstream list(argv[++i]);
            for (std::string item; std::getline(list, item, ',');)
                sampleCounts.push_back(std::atoi(item.c_str()));
        } else
            sections.insert(a);
    }
    if (sections.empty())
        sections = {"export", "render"};
    if (const char* folder = std::getenv("QUILLON_PROGRAM_DIR"))
        platform::setProgramFolder(folder);
    std::string error;
    auto context = gl::HeadlessContext::create(&error);
    if (!context || !context->resizeViewTarget(256, 256)) {
        std::fprintf(stderr, "quillon-bench-cycles: no GL context: %s\n", error.c_str());
        return 1;
    }
    auto renderer = std::make_unique<render::Renderer>();
    renderer->setViewSize(256, 256);
    if (sections.count("export"))
        exportSection(*renderer);
    if (sections.count("render"))
        renderSection(*renderer, size, sampleCounts);
    renderer.reset();
    return 0;
}
