#pragma once
// The command line of quillon-render, parsed into what main() acts on. No
// file is opened here: parsing only checks the forms of the values.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// Exit codes, one per kind of failure, so scripts can tell them apart.
enum ExitCode : int {
    ExitOk = 0,
    ExitUsage = 1,
    ExitInput = 2,    // a preset, model or image could not be loaded
    ExitRender = 3,   // no GL context, the render or a write failed
    // 4 is the hardware-error exit of the capability check (Messages.h),
    // and the exit when the Cycles engine is asked for without Blender.
    ExitNoEngine = 4,
    ExitSomeRowsFailed = 5,   // a batch ran, but not every row rendered
};

// Models and covers act in command-line order: a cover dresses the model
// added most recently before it (or the preset's last model).
struct SceneStep {
    enum class Kind { Model, Cover, Demo, Shape };
    Kind kind = Kind::Model;
    std::string value;   // model file or library name/index; cover image; shape description
    std::string part;    // cover only: material index or name; empty = main part
};

struct Colour {
    float red = 0, green = 0, blue = 0;
};

struct Options {
    std::string preset;
    std::string output;
    std::optional<int> width;
    std::optional<int> height;
    std::vector<SceneStep> steps;
    int turntable = 0;   // 0 = a single picture
    bool transparent = false;
    // The final render's engine ("opengl" or "cycles") and Cycles' samples;
    // unset keeps the preset's.
    std::string engine;
    std::optional<int> samples;
    std::optional<Colour> backgroundColour;
    std::string backgroundImage;
    std::string savePreset;
    // A batch: a CSV job list or a folder of pictures; `output` is then the
    // template the rows' names go into.
    std::string batch;
    int shardIndex = 0;   // --shard K/N: the rows whose position modulo N is K
    int shardCount = 1;
    bool skipExisting = false;
    std::string summary;
    bool listModels = false;
    bool listShapes = false;
    bool gpuInfo = false;
    bool quiet = false;
    // What one picture may cost to decode (image::ArtworkLimits); unset keeps
    // the defaults.
    std::optional<std::size_t> maxArtworkMemory;   // bytes
    std::optional<double> maxArtworkSeconds;
    bool help = false;
    bool version = false;
};

// What --help prints.
std::string usageText();

// False with a one-line reason in *error when the command line is not
// usable; --help and --version are accepted with anything else.
bool parseArguments(const std::vector<std::string>& arguments, Options& options, std::string* error);

// "WxH" with both sides within scene::RenderSizeRange (16..8192).
bool parseSize(const std::string& text, int& width, int& height);
// "#RRGGBB" (hex digits in either case).
bool parseColour(const std::string& text, Colour& colour);
// "PART=IMAGE" or "IMAGE". A part is what stands before the first '=' as
// long as it holds no path separator, so an image path with '=' in a folder
// name still works.
void splitCover(const std::string& text, std::string& part, std::string& image);

// The file name of turntable frame `frame` of `frames`: "{n}" in the pattern
// becomes the frame number, "{n:0W}" the number zero-padded to W digits. A
// pattern without either gets "-NNN" before its extension, padded to the
// digits of the last frame number.
std::string frameFileName(const std::string& pattern, int frame, int frames);

// The file a batch row writes: "{name}" in the template becomes the row's
// name, and the frame number goes in as frameFileName puts it. A still
// (frames 0) in a template that numbers frames is frame 0, so a template
// shared by stills and turntables still names real files.
std::string batchFileName(const std::string& pattern, const std::string& name, int frame, int frames);

// "K/N" with 0 <= K < N.
bool parseShard(const std::string& text, int& index, int& count);

}  // namespace cli
