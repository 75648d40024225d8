#pragma once
// Building the scene quillon-render draws: models, covers and background
// from the command line, on top of a preset or the default settings.

#include "Options.h"

#include <string>
#include <vector>

namespace model {
class Model;
}
namespace scene {
class Scene;
}

namespace cli {

// A failure to report: the exit code and one line naming the file and why.
struct Failure {
    int exitCode = ExitOk;
    std::string message;
    explicit operator bool() const { return exitCode != ExitOk; }
};

// Collects what the core reports through platform::showMessage (e.g. a
// reader's "Could not load file type") while it is alive, so the failure
// line can carry it instead of a bare message without a file name.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
    // The collected messages joined with "; ", emptied.
    std::string take();

private:
    std::vector<std::string> messages_;
};

// Loads the preset with its models into the scene. Models it names that do
// not load are a failure too, since the picture would silently lack them.
Failure loadPresetFile(scene::Scene& scene, const std::string& path);

// Runs the models, covers and demo steps in order. `target` starts at the
// scene's last model and follows every model added.
Failure applySteps(scene::Scene& scene, const std::vector<SceneStep>& steps, bool quiet);

Failure applyBackground(scene::Scene& scene, const Options& options);

// Checks that `path` can be created or replaced, before minutes of rendering.
Failure checkWritable(const std::string& path);

}  // namespace cli
