#pragma once
// The path-traced final render: the scene as the OpenGL final render frames
// it, written into a temporary folder (meshes in world space with their
// texture coordinates, the pictures as the GL holds them, materials, camera,
// light, floor) and rendered by Blender's Cycles engine, which runs as a
// program of its own: `blender -b --factory-startup -P script -- folder`.
// The background colour or picture is laid under Blender's transparent
// picture here, as the OpenGL render draws it first; a transparent render
// keeps Blender's alpha with the shadow and the reflection in it.

#include "render/Renderer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace cycles {

constexpr int MinSamples = 1;
constexpr int MaxSamples = 65536;

// The Debian package that brings the program.
constexpr const char* BlenderPackage = "blender";

enum class Status {
    Done,
    NoBlender,   // not found, or the override names no program
    Refused,     // the scene cannot be rendered this way; nothing started
    Failed,      // Blender failed, crashed, was killed or wrote nothing
    Cancelled,
};

struct Outcome {
    Status status = Status::Done;
    std::string message;   // empty when done
    explicit operator bool() const { return status == Status::Done; }
};

struct Settings {
    int width = 0;
    int height = 0;
    int samples = 128;
    // Render threads; 0 lets Blender use every core.
    int threads = 0;
    // Called with 0..99 as samples finish.
    std::function<void(int percent)> progress;
    // Set from another thread or a signal handler: Blender is ended within
    // a fraction of a second and the render returns Cancelled.
    const std::atomic<bool>* cancel = nullptr;
};

// The program to run: $QUILLON_BLENDER when set (a path, or a name looked
// up on PATH), otherwise "blender" on PATH. Empty with the reason in *error
// when there is none.
std::string findBlender(std::string* error = nullptr);

// The script Blender runs (built into the program).
const std::string& sceneScript();

// Writes what Blender needs into `folder` (which exists). Refused, with the
// reason, for a model without triangles or a picture that did not load.
// Needs the renderer's GL context current (the pictures are read back from
// the GL, as they are drawn).
Outcome exportScene(render::Renderer& renderer, const Settings& settings, const std::string& folder);

// The pixels of a loaded texture's level 0 as the GL holds them: RGBA,
// bottom row first. False for a texture not loaded.
bool readTexture(const image::Texture& texture, image::PixelImage& out);

// One render in two steps, for a program that keeps its window responsive:
// prepare() with the renderer's context current (it reads the scene and the
// GL's pictures), then run() on any thread while the scene may change (it
// runs Blender, lays the background under its picture and writes the file).
// With a path, the file's temporary sibling is made by prepare(), so a
// folder that cannot be written is told before Blender starts; a job that
// fails, is cancelled or is destroyed unfinished leaves an existing file as
// it was. Settings::progress is called on run()'s thread.
class Job {
public:
    Job();
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    Outcome prepare(render::Renderer& renderer, const Settings& settings, const std::string& path = {});
    Outcome run();
    // The picture after a run() that succeeded.
    render::RenderedImage& image();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Renders into memory: RGB, or RGBA for a transparent background, bottom row
// first, like render::Renderer::renderToImage.
Outcome renderToImage(render::Renderer& renderer, const Settings& settings, render::RenderedImage& image);

// Renders into `path` in the format its extension names. The file is put in
// place only when complete; on any failure an existing file stays as it was.
Outcome renderToFile(render::Renderer& renderer, const Settings& settings, const std::string& path);

}  // namespace cycles
