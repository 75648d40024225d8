/*
 * Has a vector file drawn by a child process and takes the picture back through a pipe.
 * drawVectorFile spawns the helper and polls its stdout and stderr until both close or the wait is
 * cut short, then reaps it and judges the result from exit status, signal and stderr text.
 * ArtworkReply defines the format for both sides: the helper sends header() and the pixels, and
 * feed() checks and assembles them here. Failure text and cancel flag belong to the calling
 * thread, while the advice strings are shared under a mutex.
 */
#include "image/ArtworkProcess.h"

#include "image/ArtworkLimits.h"
#include "platform/Paths.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

extern char** environ;

namespace image {
namespace {

// Each thread sees the reason for its own last drawing; drawVectorFile clears it on entry.
thread_local std::string lastFailure;
// Not owned: the flag must outlive the drawings of the thread that set it, and it has to be set on
// the thread that draws.
thread_local const std::atomic<bool>* cancelFlag = nullptr;

std::mutex adviceMutex;
std::string memoryAdvice = "--max-artwork-memory MIB";
std::string secondsAdvice = "--max-artwork-seconds S";

// What the helper said on stderr is kept up to this much.
constexpr size_t ErrorTextLimit = 64 * 1024;

bool fail(const std::string& name, const std::string& reason)
{
    lastFailure = reason;
    std::fprintf(stderr, "\"%s\": %s\n", name.c_str(), reason.c_str());
    return false;
}

// Owns both ends of a pipe, so every early return closes them. -1 marks an end that is closed or
// was never opened. It must not be copied, since both copies would close the same descriptors.
struct Pipe {
    int fd[2] = {-1, -1};
    ~Pipe()
    {
        for (int f : fd)
            if (f >= 0)
                close(f);
    }
    // Resetting to -1 keeps the destructor from closing a number that may since belong to another
    // file, and poll() skips negative descriptors.
    void closeEnd(int end)
    {
        if (fd[end] >= 0)
            close(fd[end]);
        fd[end] = -1;
    }
};

// The helper's own lines on stderr begin with the file's name in quotes:
// the reason it refused the file is its last line that is not a warning.
// The other lines come from the libraries and the C runtime.
void splitErrors(const std::string& text, const std::string& name, std::string& refusal, std::string& foreign)
{
    // Matching needs the name exactly as the helper prints it, which is why the caller passes the
    // same path it hands over as the file argument.
    const std::string prefix = "\"" + name + "\": ";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.rfind(prefix, 0) != 0)
            foreign += line + "\n";
        else if (line.compare(prefix.size(), 9, "warning: ") != 0)
            refusal = line.substr(prefix.size());
        // Steps over the newline. For a last line without one, start ends up past the text and the
        // loop stops. Since refusal is overwritten each time, the last one stands; the file's
        // warnings go into neither string.
        start = end + 1;
    }
}

// The sanitizers' shadow memory takes terabytes of address space, so under
// AddressSanitizer the helper cannot limit its address space; the
// sanitizer's own resident-memory limit stands in for it, and leaks of
// libraries that keep their caches to the end are not its concern.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UnderAddressSanitizer = true;
#else
constexpr bool UnderAddressSanitizer = false;
#endif
#else
constexpr bool UnderAddressSanitizer = false;
#endif

// A plain copy of this process's environment, except under AddressSanitizer, where the inherited
// ASAN_OPTIONS is lifted out and put back once with the helper's options behind it, so that these
// override the same options set earlier in the list.
std::vector<std::string> helperEnvironment(std::size_t addressLimit)
{
    std::vector<std::string> environment;
    std::string sanitizer;
    for (char** e = environ; e && *e; ++e) {
        if (UnderAddressSanitizer && std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0)
            sanitizer = *e + 13;
        else
            environment.emplace_back(*e);
    }
    if (UnderAddressSanitizer)
        environment.push_back("ASAN_OPTIONS=" + sanitizer + (sanitizer.empty() ? "" : ":") +
                              "detect_leaks=0:allocator_may_return_null=1:hard_rss_limit_mb=" +
                              std::to_string(addressLimit >> 20));
    return environment;
}

// Serves both the messages and the helper's SECONDS argument: 60 gives "60 s", and the helper's
// strtod stops at the space and reads 60.
std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

}  // namespace

const std::string& artworkFailure() { return lastFailure; }

void setArtworkCancelFlag(const std::atomic<bool>* flag) { cancelFlag = flag; }

void setArtworkLimitAdvice(const std::string& memory, const std::string& seconds)
{
    std::lock_guard<std::mutex> lock(adviceMutex);
    memoryAdvice = memory;
    secondsAdvice = seconds;
}

// The address space the helper may use: the memory budget plus what it needs before any drawing
// work, namely its baseline, the file and the RGBA picture. At side 1000 the picture is 4,000,000
// bytes, so an SVG adds that once and a PDF adds 12,000,000. A side below 1 counts as 1.
std::size_t artworkAddressLimit(VectorKind kind, int side, std::size_t fileBytes, std::size_t memoryBudget)
{
    const std::size_t picture = std::size_t(std::max(side, 1)) * std::size_t(std::max(side, 1)) * 4;
    return memoryBudget + ArtworkHelperBaseline + fileBytes + picture * (kind == VectorKind::Pdf ? 3 : 1);
}

std::string artworkHelperPath()
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink() does not terminate the text, so the string is built from the returned length.
    if (n > 0) {
        const std::string beside = platform::folderOf(std::string(self, size_t(n))) + "/quillon-artwork";
        if (access(beside.c_str(), X_OK) == 0)
            return beside;
    }
    // Returned without a check; a helper that is not there shows up as the spawn error in
    // drawVectorFile.
    return platform::programFolder() + "/quillon-artwork";
}

// ---- the reply -----------------------------------------------------------------

std::string ArtworkReply::header(int width, int height)
{
    std::string h = "QART";
    // Two 32-bit sides in the machine's own byte order, which suits two processes on one machine.
    // A 640 x 480 picture is 12 bytes of header followed by 1,228,800 bytes of pixels.
    const uint32_t sides[2] = {uint32_t(width), uint32_t(height)};
    h.append(reinterpret_cast<const char*>(sides), sizeof sides);
    return h;
}

// Takes the stream in pieces cut anywhere, even inside the header. Once broken_ is set, every
// later call returns false and stores nothing.
bool ArtworkReply::feed(const uint8_t* data, size_t size)
{
    while (!broken_ && size > 0) {
        if (header_.size() < HeaderSize) {
            const size_t n = std::min(size, HeaderSize - header_.size());
            header_.append(reinterpret_cast<const char*>(data), n);
            data += n;
            size -= n;
            if (header_.size() < HeaderSize)
                break;
            uint32_t sides[2];
            // The mark and both sides are tested before allocate() runs, so a bad header never
            // causes an allocation. The sides are then known to fit the int32_t fields.
            std::memcpy(sides, header_.data() + 4, sizeof sides);
            if (header_.compare(0, 4, "QART") != 0 || sides[0] < 1 || sides[1] < 1 ||
                sides[0] > uint32_t(maxSide_) || sides[1] > uint32_t(maxSide_) ||
                !allocate(image_.pixels, size_t(sides[0]) * size_t(sides[1]) * 4)) {
                broken_ = true;
                break;
            }
            image_.width = int32_t(sides[0]);
            image_.height = int32_t(sides[1]);
            image_.format = GL_RGBA;
            image_.unpackAlignment = 1;
            continue;
        }
        // Compares with the room left instead of adding to filled_, which cannot wrap because
        // filled_ never exceeds the pixel size.
        if (size > image_.pixels.size() - filled_) {
            broken_ = true;   // more than the picture
            break;
        }
        std::memcpy(image_.pixels.data() + filled_, data, size);
        filled_ += size;
        size = 0;
    }
    return !broken_;
}

// Moves the pixels out instead of copying them; an incomplete reply gives an empty image.
DecodedImage ArtworkReply::take()
{
    DecodedImage out;
    if (complete())
        out = std::move(image_);
    image_.clear();
    return out;
}

// ---- the caller's side ----------------------------------------------------------

bool drawVectorFile(VectorKind kind, const std::string& nativePath, int side, DecodedImage& out)
{
    out.clear();
    lastFailure.clear();
    // A copy, so the limit given to the helper and the one named in a message are the same even if
    // the settings change meanwhile.
    const ArtworkLimits limits = artworkLimits();
    std::string memoryHint, secondsHint;
    {
        std::lock_guard<std::mutex> lock(adviceMutex);
        memoryHint = memoryAdvice;
        secondsHint = secondsAdvice;
    }
    struct stat info {};
    if (stat(nativePath.c_str(), &info) != 0)
        return fail(nativePath, std::string("cannot read the file: ") + std::strerror(errno));
    const std::string helper = artworkHelperPath();
    const std::string sideText = std::to_string(side);
    const std::size_t addressLimit = artworkAddressLimit(kind, side, std::size_t(info.st_size), limits.memoryBytes);
    // 0 tells the helper to leave its address space open; the limit then travels in ASAN_OPTIONS
    // instead.
    const std::string limitText = std::to_string(UnderAddressSanitizer ? 0 : addressLimit);
    std::vector<std::string> environment = helperEnvironment(addressLimit);
    std::vector<char*> envp;
    // These pointers lead into the strings of environment, which must stay unchanged until the
    // spawn has returned.
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::string secondsArg = secondsText(limits.seconds);
    const char* kindText = kind == VectorKind::Svg ? "svg" : "pdf";
    const char* argv[] = {helper.c_str(), kindText, sideText.c_str(), limitText.c_str(), secondsArg.c_str(),
                          nativePath.c_str(), nullptr};

    Pipe out_, err_;
    // Close-on-exec keeps other programs started meanwhile from inheriting the pipe ends; a write
    // end held elsewhere would delay the end of file awaited below.
    if (pipe2(out_.fd, O_CLOEXEC) != 0 || pipe2(err_.fd, O_CLOEXEC) != 0)
        return fail(nativePath, std::string("cannot start the artwork helper: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_.fd[1], 2);
    // Has to come after the two dup2 actions, because it closes the descriptors they copy from.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals survive an exec, so the helper gets an empty mask and default
    // handling, whatever the calling thread had set. SIGXCPU, for one, must be able to end it.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const auto started = std::chrono::steady_clock::now();
    const int spawned =
        posix_spawn(&pid, helper.c_str(), &actions, &attributes, const_cast<char* const*>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent has to drop its write ends, otherwise read() would never report the end of file
    // and the loop would run until the deadline.
    out_.closeEnd(1);
    err_.closeEnd(1);
    if (spawned != 0)
        return fail(nativePath, "cannot start the artwork helper \"" + helper + "\": " + std::strerror(spawned) +
                                    " (it belongs beside the program; reinstall Quillon)");

    const auto deadline =
        started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(limits.seconds));
    ArtworkReply reply(side);
    std::string errors;
    bool late = false, broken = false, cancelled = false;
    std::vector<uint8_t> buffer(1 << 16);
    // The longest sleep in milliseconds: a cancel is noticed within about a tenth of a second.
    // Without a flag, waking once a second is enough.
    const long long wakeEvery = cancelFlag ? 100 : 1000;
    while (out_.fd[0] >= 0 || err_.fd[0] >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            late = true;
            break;
        }
        if (cancelFlag && cancelFlag->load()) {
            cancelled = true;
            break;
        }
        pollfd fds[2] = {{out_.fd[0], POLLIN, 0}, {err_.fd[0], POLLIN, 0}};
        // The count was cut down to whole milliseconds, so one is added: with 5.7 ms left it waits
        // 6 and not 5.
        const int ready = poll(fds, 2, int(std::min<long long>(left.count() + 1, wakeEvery)));
        if (ready < 0 && errno != EINTR) {
            broken = true;   // nothing more can be read: the helper goes
            break;
        }
        for (int i = 0; i < 2 && ready > 0; ++i) {
            Pipe& p = i == 0 ? out_ : err_;
            if (p.fd[0] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // One read for each report from poll(), so it does not block. A hang-up is read as
            // well, because data may still be waiting in the pipe; only a read of 0 bytes or an
            // error closes the end.
            const ssize_t n = read(p.fd[0], buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                p.closeEnd(0);
                continue;
            }
            if (i == 1) {
                // Past the limit the text is dropped but still read, so the helper cannot stall on
                // a full pipe. With 60,000 bytes kept and 10,000 arriving, 5,536 are added.
                errors.append(reinterpret_cast<const char*>(buffer.data()),
                              std::min(size_t(n), ErrorTextLimit - std::min(ErrorTextLimit, errors.size())));
            } else if (!reply.feed(buffer.data(), size_t(n))) {
                broken = true;
                out_.closeEnd(0);
                err_.closeEnd(0);
            }
        }
    }
    // The kill must come before waitpid(), which would otherwise wait for a helper that is still
    // drawing.
    if (late || broken || cancelled)
        kill(pid, SIGKILL);
    int status = 0;
    // Every path after a successful spawn passes here, so no zombie is left; a wait interrupted by
    // a signal is repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Tested first because the kill above would otherwise be reported as a crash. Nothing is
    // printed for a cancelled drawing.
    if (cancelled) {
        lastFailure = "cancelled";
        return false;
    }

    const bool exited = WIFEXITED(status);
    const int code = exited ? WEXITSTATUS(status) : -1;
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // SIGXCPU comes from the processor limit the helper sets on itself, so it gets the same
    // message as the deadline.
    if (late || signal == SIGXCPU)
        return fail(nativePath, "drawing it takes longer than the " + secondsText(limits.seconds) +
                                    " allowed for one picture; allow more with " + secondsHint +
                                    ", or simplify the artwork");
    std::string refusal, foreign;
    splitErrors(errors, nativePath, refusal, foreign);
    // Memory that ran out shows as our own exit, an abort (the Rust and
    // GLib allocators, a thread that could not be made), the sanitizer's
    // limit, or a refusal in a library's words for it.
    const bool outOfMemory =
        !(exited && code == 0 && reply.complete()) &&
        (code == 3 || signal == SIGABRT || signal == SIGTRAP || foreign.find("alloc") != std::string::npos ||
         foreign.find("limit exhausted") != std::string::npos || refusal.find("NoMemory") != std::string::npos ||
         refusal.find("out of memory") != std::string::npos);
    if (outOfMemory)
        return fail(nativePath, "drawing it needs more than the " + memoryText(limits.memoryBytes) +
                                    " of memory allowed for one picture; allow more with " + memoryHint +
                                    ", or simplify the artwork");
    // The helper's own lines (warnings, a refusal) go on as it wrote them.
    std::fputs(errors.c_str(), stderr);
    // All three must hold: a full picture from a helper that then failed is not used, nor is a
    // short one from a helper that exited with 0.
    if (exited && code == 0 && reply.complete()) {
        out = reply.take();
        return true;
    }
    if (exited && code == 1) {
        // Sets the reason directly instead of through fail(), since the helper's own line about
        // the file was already passed on above and would appear twice.
        lastFailure = refusal.empty() ? "not a readable " + std::string(kind == VectorKind::Svg ? "SVG" : "PDF")
                                      : refusal;
        return false;
    }
    if (signal != 0)
        return fail(nativePath, "the artwork helper stopped on signal " + std::to_string(signal) +
                                    " while drawing it (a damaged file)");
    return fail(nativePath, "the artwork helper gave no picture" +
                                (broken ? std::string(" it could use") : std::string()) +
                                (exited ? " (exit status " + std::to_string(code) + ")" : std::string()));
}

}  // namespace image
