#pragma once
// One picture of the final render with the scene's engine, for single
// renders, turntables and batches alike; and the interruption that ends a
// Cycles render (Ctrl+C, SIGTERM) with Blender and without partial output.

#include "render/Renderer.h"

#include <functional>
#include <string>

namespace cli {

// Renders the scene into `path` with scene.renderEngine. Empty when done,
// otherwise the reason; *interrupted tells an interruption apart.
std::string renderPicture(render::Renderer& renderer, const std::string& path,
                          const std::function<void(int percent)>& progress, bool* interrupted = nullptr);

// While one lives, SIGINT and SIGTERM end the Cycles render under way
// instead of the program; the destructor restores the previous handlers.
// raiseCaught() then ends the program with the signal it caught, after the
// render has cleaned up after itself.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
    // The signal caught, 0 when none.
    static int caught();
    // Restores the handlers and raises the caught signal, if any.
    void raiseCaught();
};

}  // namespace cli
