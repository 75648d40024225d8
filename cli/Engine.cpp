/*
 * Renders one picture through the OpenGL renderer or Cycles, and turns SIGINT and SIGTERM into a
 * cancel flag for Cycles. InterruptGuard installs the handler, which records the signal and sets
 * the flag; raiseCaught() later ends the process with that signal. Nothing here resets either
 * value, so once interrupted, further Cycles pictures return at once.
 */
#include "Engine.h"

#include "cycles/Cycles.h"

#include <atomic>
#include <csignal>

namespace cli {
namespace {

std::atomic<bool> interruptRequested{false};
volatile std::sig_atomic_t caughtSignal = 0;

extern "C" void onInterrupt(int signal)
{
    // Stored before the flag, so that whoever sees the flag set also finds the signal number.
    caughtSignal = signal;
    interruptRequested.store(true);
}

struct sigaction previousInt;
struct sigaction previousTerm;
bool installed = false;

}  // namespace

std::string renderPicture(render::Renderer& renderer, const std::string& path,
                          const std::function<void(int percent)>& progress, bool* interrupted)
{
    if (interrupted)
        *interrupted = false;
    const scene::Scene& scene = renderer.scene;
    if (scene.renderEngine == scene::RenderEngine::OpenGL) {
        std::string error;
        if (!renderer.renderToFile(path, scene.renderWidth, scene.renderHeight, progress, &error))
            return error.empty() ? "render failed" : error;
        return {};
    }
    cycles::Settings settings;
    settings.width = scene.renderWidth;
    settings.height = scene.renderHeight;
    settings.samples = scene.renderSamples;
    settings.progress = progress;
    settings.cancel = &interruptRequested;
    // Catches a signal that came between two pictures, before another Cycles render is started.
    if (interruptRequested.load()) {
        if (interrupted)
            *interrupted = true;
        return "interrupted";
    }
    const cycles::Outcome outcome = cycles::renderToFile(renderer, settings, path);
    if (outcome.status == cycles::Status::Cancelled && interrupted)
        *interrupted = true;
    return outcome ? std::string() : outcome.message;
}

InterruptGuard::InterruptGuard()
{
    // Installing twice would save onInterrupt itself as the previous handler and lose the real
    // one.
    if (installed)
        return;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
    installed = true;
}

InterruptGuard::~InterruptGuard()
{
    if (!installed)
        return;
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    installed = false;
}

int InterruptGuard::caught() { return caughtSignal; }

void InterruptGuard::raiseCaught()
{
    const int signal = caughtSignal;
    if (signal == 0)
        return;
    // Clearing `installed` leaves the destructor nothing to restore.
    if (installed) {
        sigaction(SIGINT, &previousInt, nullptr);
        sigaction(SIGTERM, &previousTerm, nullptr);
        installed = false;
    }
    // With the default action the process dies from the signal itself, so its parent sees an
    // interruption rather than an ordinary exit.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace cli
