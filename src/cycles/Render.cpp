// Running Blender on an exported scene: found on PATH (or through
// QUILLON_BLENDER), started with an argument vector in a process group of
// its own, its output read for the sample count and kept for the error
// message, ended with its whole group when the render is cancelled.

#include "cycles/Cycles.h"

#include "image/DecodedImage.h"
#include "image/ImageFiles.h"
#include "image/ImageWriters.h"
#include "platform/Paths.h"
#include "platform/ReplaceFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <regex>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace cycles {
namespace {

namespace fs = std::filesystem;

// The tail of Blender's output that a failure message quotes. Older lines drop off the front, so
// memory stays bounded however much a render prints.
constexpr size_t KeptLines = 12;

bool isProgram(const std::string& path)
{
    // stat follows symbolic links, so a link to a program counts. The regular-file test matters
    // because a folder also passes access() with X_OK.
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A temporary folder that goes with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillon-cycles-XXXXXX";
        // mkdtemp fills in the X's inside `pattern` and creates the folder for this user only. On
        // failure path_ stays empty, which prepare() tests and the destructor skips.
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TemporaryFolder()
    {
        if (!path_.empty()) {
            std::error_code ignored;
            fs::remove_all(path_, ignored);
        }
    }
    // A copy would be a second owner, and the first one destroyed would delete the folder under
    // the other.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string lastLines(const std::deque<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text.empty() ? std::string("\n  (Blender printed nothing)") : text;
}

// Ends the process group, politely first.
void endGroup(pid_t pid)
{
    // A negative pid addresses the whole group; its id is Blender's pid because runBlender makes
    // the child the leader of its own group.
    kill(-pid, SIGTERM);
    // Twenty tries 25 ms apart give Blender about half a second to end by itself. SIGKILL cannot
    // be caught, so the blocking wait after it gets its answer.
    for (int i = 0; i < 20; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The default is success, so `return {}` in runBlender means the render finished.
struct Run {
    Status status = Status::Done;
    std::string message;
};

// Runs Blender on the folder; its sample lines drive `progress`. `layers`
// view layers are rendered one after the other, each reporting its own
// samples ("Sample N/M" after the layer's name).
Run runBlender(const std::string& blender, const std::string& folder, const Settings& settings, int layers)
{
    int pipeEnds[2];
    // Close-on-exec keeps both original descriptors out of Blender; the copies dup2 makes on 1 and
    // 2 do not inherit the flag and stay open.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {Status::Failed, std::string("cannot start Blender: ") + std::strerror(errno)};
    const std::string script = folder + "/cycles_scene.py";
    // No shell is involved, so spaces in the folder need no quoting. Blender handles its arguments
    // in order, so the exit code for script errors has to come before -P; what follows "--" is
    // left to the script.
    std::vector<std::string> arguments = {blender, "-b", "--factory-startup", "-noaudio", "--python-exit-code",
                                          "1", "-P", script, "--", folder};
    // These pointers look into `arguments`, which must stay unchanged until execv. The vector is
    // built before the fork because allocating in the child could deadlock on a lock another
    // thread held.
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return {Status::Failed, std::string("cannot start Blender: ") + std::strerror(errno)};
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        setpgid(0, 0);
        // The kernel kills Blender if the thread that forked it ends. If the parent died before
        // this call no signal would come, hence the comparison with the pid taken before the fork.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        // With empty input Blender cannot wait for, or take, what is typed at the terminal.
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing >= 0)
            dup2(nothing, 0);
        dup2(pipeEnds[1], 1);
        dup2(pipeEnds[1], 2);
        // Ignored signals stay ignored across exec. Restoring the defaults lets SIGTERM from
        // endGroup reach Blender even if this program ignores it.
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output copied
        // from the parent; the parent then reports exit 127.
        _exit(127);
    }
    // Set on both sides of the fork, so the group exists whichever process runs first; a failure
    // here because the child has already done it is harmless.
    setpgid(pid, pid);
    // While the parent held a write end, read() would never report the end of the output.
    close(pipeEnds[1]);
    const int fd = pipeEnds[0];

    // For example "| Scene, ViewLayer | Sample 32/128" yields the name "Scene, ViewLayer", then 32
    // and 128.
    static const std::regex sampleLine(R"(\|\s*([^|]*?)\s*\|\s*Sample\s+(\d+)\s*/\s*(\d+))");
    std::deque<std::string> lines;
    std::string partial;
    int layer = 0;
    std::string layerName;
    int lastPercent = -1;
    auto takeLine = [&](const std::string& line) {
        if (line.empty())
            return;
        lines.push_back(line);
        if (lines.size() > KeptLines)
            lines.pop_front();
        std::smatch match;
        if (!std::regex_search(line, match, sampleLine))
            return;
        // The first name seen belongs to layer 0; each change of name moves one layer on, capped
        // at the last so that an unexpected name cannot push the percentage past its range.
        if (match[1].str() != layerName) {
            if (!layerName.empty())
                layer = std::min(layer + 1, layers - 1);
            layerName = match[1].str();
        }
        const double done = std::stod(match[2].str());
        // At least 1, so "Sample 0/0" does not divide by zero.
        const double total = std::max(1.0, std::stod(match[3].str()));
        // With two layers, sample 32 of 128 in the second gives (1 + 0.25) * 100 / 2 = 62. The cap
        // at 99 leaves room for the work run() does after Blender ends.
        const int percent = std::clamp(int((layer + done / total) * 100.0 / layers), 0, 99);
        if (percent != lastPercent && settings.progress) {
            lastPercent = percent;
            settings.progress(percent);
        }
    };

    bool cancelled = false;
    for (;;) {
        if (settings.cancel && settings.cancel->load()) {
            cancelled = true;
            break;
        }
        pollfd p{fd, POLLIN, 0};
        // The timeout makes the loop look at the cancel flag about ten times a second even while
        // Blender prints nothing.
        const int ready = poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means that every process holding the write end has closed it.
        if (n <= 0)
            break;
        partial.append(buffer, size_t(n));
        // A carriage return ends a line too, so progress rewritten in place is seen at once.
        // "\r\n" produces an extra empty line, which takeLine drops; an unfinished line waits in
        // `partial` for the next read.
        for (size_t end; (end = partial.find_first_of("\r\n")) != std::string::npos;) {
            takeLine(partial.substr(0, end));
            partial.erase(0, end + 1);
        }
    }
    // The last output may lack a line break and would otherwise be missing from the error message.
    takeLine(partial);
    close(fd);
    if (cancelled) {
        endGroup(pid);
        return {Status::Cancelled, "the render was cancelled"};
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        if (settings.cancel && settings.cancel->load()) {
            endGroup(pid);
            return {Status::Cancelled, "the render was cancelled"};
        }
    }
    // Whatever Blender left running in its group goes with it.
    kill(-pid, SIGKILL);
    if (WIFSIGNALED(status))
        return {Status::Failed, "Blender was ended by signal " + std::to_string(WTERMSIG(status)) +
                                    "; its last lines:" + lastLines(lines)};
    // WEXITSTATUS means something only for a normal exit, so the signal case has to be handled
    // first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {Status::Failed, "Blender failed (exit " + std::to_string(WEXITSTATUS(status)) +
                                    "); its last lines:" + lastLines(lines)};
    // Exit code 0 shows only that the script raised no error, not that a picture was saved.
    if (!fs::exists(folder + "/render.png"))
        return {Status::Failed, "Blender wrote no picture; its last lines:" + lastLines(lines)};
    return {};
}

// The background picture's colour at (x, y) of a width x height frame, with
// the picture cropped to cover the frame as the OpenGL render draws it.
void sampleCover(const image::PixelImage& picture, int imageWidth, int imageHeight, int width, int height, int x,
                 int y, float out[3])
{
    // s0 and t0 are the fractions cut from each side. With s0 = 0.25 and a frame 4 wide, x = 0
    // samples at 0.3125 and x = 3 at 0.6875. The crop follows the picture's own size, while the
    // texels come from `picture`, whose size may differ.
    float s0 = 0, t0 = 0;
    render::backgroundCrop(width, height, imageWidth, imageHeight, s0, t0);
    const float s = s0 + (float(x) + 0.5f) / float(width) * (1 - 2 * s0);
    const float t = t0 + (float(y) + 0.5f) / float(height) * (1 - 2 * t0);
    // Texel centres lie at half positions, hence the 0.5: s = 0.3125 in a picture 8 wide gives u =
    // 2.0, exactly texel 2. Clamping repeats the edge texels.
    const float u = std::clamp(s * float(picture.width) - 0.5f, 0.0f, float(picture.width - 1));
    const float v = std::clamp(t * float(picture.height) - 0.5f, 0.0f, float(picture.height - 1));
    const int u0 = int(u), v0 = int(v);
    const int u1 = std::min(u0 + 1, picture.width - 1), v1 = std::min(v0 + 1, picture.height - 1);
    const float fu = u - float(u0), fv = v - float(v0);
    const int c = picture.channels;
    auto at = [&](int px, int py, int k) {
        return float(picture.pixels[(size_t(py) * size_t(picture.width) + size_t(px)) * size_t(c) + size_t(k)]);
    };
    for (int k = 0; k < 3; ++k)
        out[k] = (at(u0, v0, k) * (1 - fu) + at(u1, v0, k) * fu) * (1 - fv) +
                 (at(u0, v1, k) * (1 - fu) + at(u1, v1, k) * fu) * fv;
}

}  // namespace

std::string findBlender(std::string* error)
{
    const char* override = std::getenv("QUILLON_BLENDER");
    const std::string wanted = override && *override ? override : "blender";
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return std::string();
    };
    // A name with a slash is taken as a path and not searched for, as a shell does.
    if (wanted.find('/') != std::string::npos) {
        if (isProgram(wanted))
            return wanted;
        return fail("QUILLON_BLENDER names '" + wanted + "', which is not a program; install Blender (Debian package '" +
                    BlenderPackage + "') or correct the variable");
    }
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // `<=` lets an empty last entry count: "/bin:" yields "/bin" and then ".", since an empty
    // entry means the current folder.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + wanted;
        if (isProgram(candidate))
            return candidate;
        start = end + 1;
    }
    return fail("the Cycles engine needs Blender, which is not installed: install the Debian package '" +
                std::string(BlenderPackage) + "' (apt-get install " + BlenderPackage +
                "), or set QUILLON_BLENDER to the program");
}

// What run() needs, copied by prepare(), as run() is given no renderer. The temporary folder lives
// as long as the Job, so the exported scene is still there when Blender starts.
struct Job::State {
    std::string blender;
    TemporaryFolder folder;
    Settings settings;
    int layers = 1;
    bool transparent = false;
    float backgroundColour[3] = {1, 1, 1};
    image::PixelImage backdrop;   // the background picture as the GL holds it; empty for none
    int backdropWidth = 0;        // the picture's own size, which the crop follows
    int backdropHeight = 0;
    std::string path;
    platform::FileReplacement file;
    render::RenderedImage image;
    // Set as the last step of prepare() and cleared by run(), so each run needs a successful
    // prepare() before it.
    bool prepared = false;
};

Job::Job() : state_(std::make_unique<State>()) {}
// Defined here because destroying the state needs the complete type.
Job::~Job() = default;

render::RenderedImage& Job::image() { return state_->image; }

Outcome Job::prepare(render::Renderer& renderer, const Settings& settings, const std::string& path)
{
    State& s = *state_;
    s.settings = settings;
    s.path = path;
    const scene::Scene& scene = renderer.scene;
    std::string error;
    if (!path.empty()) {
        error = image::outputRefusal(path, scene.transparentBackground);
        if (!error.empty())
            return {Status::Refused, error};
    }
    s.blender = findBlender(&error);
    if (s.blender.empty())
        return {Status::NoBlender, error};
    // Opened before the export and render, so an output that cannot be opened is reported before
    // the long work starts.
    if (!path.empty() && !s.file.open(path, &error))
        return {Status::Failed, error};
    if (s.folder.path().empty())
        return {Status::Failed, std::string("cannot make a temporary folder: ") + std::strerror(errno)};
    Outcome exported = exportScene(renderer, settings, s.folder.path());
    if (!exported)
        return exported;
    // runBlender divides its percentage by this count.
    s.layers = scene.reflectionEnabled && !scene.models.empty() ? 2 : 1;
    s.transparent = scene.transparentBackground;
    std::copy(scene.backgroundColour, scene.backgroundColour + 3, s.backgroundColour);
    if (!s.transparent && scene.backgroundImage.loaded && scene.backgroundImage.width > 0 &&
        scene.backgroundImage.height > 0 && readTexture(scene.backgroundImage, s.backdrop)) {
        s.backdropWidth = scene.backgroundImage.width;
        s.backdropHeight = scene.backgroundImage.height;
    }
    s.prepared = true;
    return {};
}

Outcome Job::run()
{
    State& s = *state_;
    if (!s.prepared)
        return {Status::Failed, "the render was not prepared"};
    s.prepared = false;
    const Settings& settings = s.settings;
    Run run = runBlender(s.blender, s.folder.path(), settings, s.layers);
    if (run.status != Status::Done) {
        s.file.discard();
        return {run.status, run.message};
    }
    image::DecodedImage rendered;
    // The loop below indexes four bytes per pixel using the requested size, so any other format or
    // size would read the wrong bytes or past the end.
    if (!image::readPngFile(s.folder.path() + "/render.png", rendered) || rendered.format != GL_RGBA ||
        rendered.width != settings.width || rendered.height != settings.height) {
        s.file.discard();
        return {Status::Failed, "Blender's picture is not the " + std::to_string(settings.width) + " x " +
                                    std::to_string(settings.height) + " RGBA picture asked for"};
    }

    // Blender's picture is transparent where the background shows; the
    // background goes under it here, colour or picture.
    render::RenderedImage& image = s.image;
    image.width = settings.width;
    image.height = settings.height;
    image.channels = s.transparent ? 4 : 3;
    image.pixels.assign(size_t(image.width) * size_t(image.height) * size_t(image.channels), 0);
    const bool picture = s.backdrop.width > 0 && s.backdrop.height > 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = &rendered.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
            uint8_t* d = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * size_t(image.channels)];
            if (s.transparent) {
                std::memcpy(d, p, 4);
                continue;
            }
            float under[3];
            if (picture)
                sampleCover(s.backdrop, s.backdropWidth, s.backdropHeight, image.width, image.height, x, y, under);
            else
                for (int k = 0; k < 3; ++k)
                    under[k] = s.backgroundColour[k] * 255.0f;
            // Straight alpha: a value of 200 at alpha 51 (0.2) over a background of 100 gives 40 +
            // 80 = 120.
            const float a = float(p[3]) / 255.0f;
            for (int k = 0; k < 3; ++k)
                d[k] = uint8_t(std::clamp(std::lround(float(p[k]) * a + under[k] * (1 - a)), 0L, 255L));
        }
    // Without a path the picture stays in the Job, to be fetched through image().
    if (s.path.empty())
        return {};
    const image::ImageWriter* writer = image::findImageWriter(platform::extensionOf(s.path));
    std::string reason;
    if (!writer || !writer->write(s.file.file(), image, &reason)) {
        s.file.discard();
        return {Status::Failed,
                "cannot write " + s.path + ": " + (writer ? reason : std::string("unknown picture type"))};
    }
    if (!s.file.commit(&reason))
        return {Status::Failed, reason};
    return {};
}

Outcome renderToImage(render::Renderer& renderer, const Settings& settings, render::RenderedImage& image)
{
    Job job;
    Outcome outcome = job.prepare(renderer, settings);
    if (outcome)
        outcome = job.run();
    // The caller's image is replaced only on success.
    if (outcome)
        image = std::move(job.image());
    return outcome;
}

Outcome renderToFile(render::Renderer& renderer, const Settings& settings, const std::string& path)
{
    // prepare() takes an empty path to mean a picture kept in memory, so without this test the
    // call would succeed and write nothing.
    if (path.empty())
        return {Status::Failed, "no output file given"};
    Job job;
    Outcome outcome = job.prepare(renderer, settings, path);
    return outcome ? job.run() : outcome;
}

}  // namespace cycles
