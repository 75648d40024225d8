#pragma once
// Building the scene quillon-render draws: models, covers and background
// from the command line, on top of a preset or the default settings.

#include "Options.h"

#include "image/PictureCache.h"

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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
// With `drawForItsSize`, its vector artwork is drawn for the render size it
// stores (image::setDefaultVectorSide).
Failure loadPresetFile(scene::Scene& scene, const std::string& path, bool drawForItsSize = false);

// The model files of --model steps and the PNG pictures of --cover steps,
// read on a thread of their own from the moment it is made: parsing a big
// file takes seconds, and decoding a cover tens of milliseconds, that the
// GL context, the renderer and the preset can use. Only the reading moves;
// the steps still add the models and covers in their order and report as
// before. (PNG only: its reader says nothing on stderr but the refusal the
// step reports, so nothing is said twice or out of its order.)
class ReadAhead {
public:
    explicit ReadAhead(const std::vector<SceneStep>& steps);
    // Files not yet begun are skipped; one being read is finished.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The model read for `path` (null: the file held nothing usable), once;
    // nothing when that file was not read ahead. Waits for the read.
    std::optional<std::unique_ptr<model::Model>> take(const std::string& path);

    // A cover decoded for `path`: the picture, or null with the reader's
    // reason in `why`. Nothing when it was not decoded ahead. Waits.
    struct Picture {
        image::SharedPicture pixels;
        std::string why;
    };
    std::optional<Picture> takePicture(const std::string& path);

private:
    struct File {
        std::string path;
        std::promise<std::unique_ptr<model::Model>> read;
        std::future<std::unique_ptr<model::Model>> result;
        bool taken = false;
    };
    struct PictureFile {
        std::string path;
        std::promise<Picture> read;
        std::future<Picture> result;
        bool taken = false;
    };
    std::vector<File> files_;
    std::vector<PictureFile> pictures_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// Runs the models, covers and demo steps in order. `target` starts at the
// scene's last model and follows every model added. Model files and covers
// that `readAhead` holds are taken from it.
Failure applySteps(scene::Scene& scene, const std::vector<SceneStep>& steps, bool quiet,
                   ReadAhead* readAhead = nullptr);

Failure applyBackground(scene::Scene& scene, const Options& options);

// Checks that `path` can be created or replaced, before minutes of rendering.
Failure checkWritable(const std::string& path);

}  // namespace cli
