// quillon-bench-shapes: how long building each kind of shape takes, from its
// parameters to the scene model's arrays (geometry, normals, texture
// coordinates; no GL). A dialog rebuilds the shape on every change of a
// measure, so this is the time a dimension drag spends before drawing.
//
//   quillon-bench-shapes [--rounds N]
//
// Prints the median and the slowest build per shape in milliseconds, and
// the triangle count; then a drag of a book's page count in the view: each
// step gives the placed model its new geometry and draws a 800 x 600 frame
// (headless GL), as the view does while a value changes. Nothing is checked.

#include "gl/HeadlessContext.h"
#include "gl/ViewTarget.h"
#include "platform/Messages.h"
#include "render/Renderer.h"
#include "shapes/ShapeModel.h"
#include "shapes/ShapeParams.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

void dragFrames(int steps)
{
    std::string error;
    auto context = gl::HeadlessContext::create(&error);
    if (!context || !context->resizeViewTarget(800, 600)) {
        std::fprintf(stderr, "no GL context for the drag: %s\n", error.c_str());
        return;
    }
    auto renderer = std::make_unique<render::Renderer>();
    renderer->setViewSize(800, 600);
    scene::Scene& scene = renderer->scene;
    std::optional<shapes::ShapeParams> params = shapes::parseShape("book:6x9in,pages=200,paper=cream", &error);
    std::unique_ptr<model::Model> book = shapes::shapeModel(*params);
    book->prepare();
    scene.models.push_back(std::move(book));
    scene.cameraRotateY = 25;
    gl::bindViewTarget();
    renderer->drawFrame();
    glFinish();
    std::vector<double> ms;
    for (int k = 0; k < steps; ++k) {
        const auto start = std::chrono::steady_clock::now();
        params->set("pages", 200 + 10 * (k + 1));
        if (!shapes::reshapeModel(*scene.models.back(), *params, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return;
        }
        gl::bindViewTarget();
        renderer->drawFrame();
        glFinish();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("\ndrag of a book's pages, rebuild + 800x600 frame on %s: median %.1f ms (%.1f frames/s), slowest %.1f ms\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), ms[ms.size() / 2], 1000 / ms[ms.size() / 2],
                ms.back());
    scene.deleteAllModels();
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 50;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[++i]));
    const char* const shapesToBuild[] = {
        "box:190x270x50",  "book:6x9in,pages=320,paper=cream", "book:6x9in,pages=320,open=60",
        "book:5x8in,pages=200,cover=soft", "dvd",   "dvd:open=120", "bluray", "cd:open=90",
        "card:3.5x2in,corner=3", "booklet", "poster", "canvas", "can"};
    platform::setConsoleTarget(platform::ConsoleTarget::Silent);
    std::printf("%-36s %10s %10s %10s\n", "shape", "median ms", "max ms", "triangles");
    for (const char* text : shapesToBuild) {
        std::string error;
        std::optional<shapes::ShapeParams> params = shapes::parseShape(text, &error);
        if (!params) {
            std::fprintf(stderr, "%s: %s\n", text, error.c_str());
            return 1;
        }
        std::vector<double> ms;
        size_t triangles = 0;
        for (int r = 0; r < rounds; ++r) {
            const auto start = std::chrono::steady_clock::now();
            std::unique_ptr<model::Model> m = shapes::shapeModel(*params);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            triangles = 0;
            for (const model::Mesh& mesh : m->meshes)
                triangles += size_t(mesh.vertexCount / 3);
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%-36s %10.2f %10.2f %10zu\n", text, ms[ms.size() / 2], ms.back(), triangles);
    }
    dragFrames(rounds);
    return 0;
}
