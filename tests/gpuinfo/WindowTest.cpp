// Runs the real gpuinfo on an X server of the test's own (a private Xvfb, so
// windows of tests running alongside cannot cover it and there is no window
// manager to move it), reads the screen and checks the report's layout:
// banner, separating lines, text on grey 219 at its heights, before and after
// a resize; then closes the window like a user would.

#include "gpuinfo/Banner.h"
#include "gpuinfo/GlyphFont.h"

#include <gtest/gtest.h>
#include <png.h>
// After GoogleTest: Xlib defines None and Bool as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int Background = 219;
constexpr int InkLevel = 110;          // darker than this is text or line
constexpr int RuleRows[] = {65, 185};  // the separating lines, pixels below the top

// The report's lines: baseline in pixels below the top, and the first letter.
struct TextLine {
    int below;
    char first;
};
constexpr TextLine TextLines[] = {{95, 'V'}, {125, 'R'}, {155, 'O'}, {215, 'M'}, {245, 'M'}, {275, 'M'}};

struct Shot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    const std::uint8_t* at(int x, int y) const { return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
    int grey(int x, int y) const
    {
        const std::uint8_t* p = at(x, y);
        return (p[0] + p[1] + p[2]) / 3;
    }
    bool isBackground(int x, int y) const
    {
        const std::uint8_t* p = at(x, y);
        return p[0] == Background && p[1] == Background && p[2] == Background;
    }
};

bool writePng(const Shot& shot, const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, shot.width, shot.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < shot.height; ++y)
        png_write_row(png, const_cast<png_bytep>(shot.at(0, y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

std::string outputPath(const std::string& name)
{
    std::string dir = GPUINFO_TEST_OUTPUT;
    std::string made;
    std::stringstream parts(dir);
    for (std::string part; std::getline(parts, part, '/');) {
        made += part + "/";
        ::mkdir(made.c_str(), 0755);
    }
    return dir + "/" + name;
}

// A child process with a changed environment and, if asked, its standard
// error on a pipe. It leads a process group of its own, so that whatever it
// starts (SDL shows its message box from a forked process) ends with it.
struct Child {
    pid_t pid = -1;
    int errorPipe = -1;
    std::string errors;   // what the error stream has said so far

    static Child start(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, const char*>>& env,
                       bool captureErrors)
    {
        int pipeFds[2] = {-1, -1};
        if (captureErrors && ::pipe(pipeFds) != 0)
            return {};
        Child child;
        child.pid = ::fork();
        if (child.pid == 0) {
            ::setpgid(0, 0);
            for (const auto& [name, value] : env) {
                if (value)
                    ::setenv(name.c_str(), value, 1);
                else
                    ::unsetenv(name.c_str());
            }
            if (captureErrors) {
                ::dup2(pipeFds[1], 2);
                ::close(pipeFds[0]);
                ::close(pipeFds[1]);
            }
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        if (child.pid > 0)
            ::setpgid(child.pid, child.pid);   // either side may run first
        if (captureErrors) {
            ::close(pipeFds[1]);
            child.errorPipe = pipeFds[0];
        }
        return child;
    }

    // The exit status, or nothing if the child is still running at the deadline.
    std::optional<int> waitFor(std::chrono::milliseconds limit)
    {
        auto deadline = Clock::now() + limit;
        while (pid > 0) {
            int status = 0;
            pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                pid = -1;
                return status;
            }
            if (Clock::now() > deadline)
                return std::nullopt;
            readErrors(20ms);
        }
        return std::nullopt;
    }

    // Adds what the error stream says within `limit` (less once it has
    // ended) to `errors`; never waits longer, whoever holds the pipe open.
    const std::string& readErrors(std::chrono::milliseconds limit = 0ms)
    {
        auto deadline = Clock::now() + limit;
        while (errorPipe >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd fd{errorPipe, POLLIN, 0};
            if (::poll(&fd, 1, int(std::max<long long>(left.count(), 0))) <= 0)
                break;
            char buffer[512];
            ssize_t n = ::read(errorPipe, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(errorPipe);
                errorPipe = -1;
                break;
            }
            errors.append(buffer, static_cast<std::size_t>(n));
        }
        return errors;
    }

    void stop()
    {
        if (pid > 0) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
        if (errorPipe >= 0) {
            ::close(errorPipe);
            errorPipe = -1;
        }
    }
};

// Polls `check` (empty string = satisfied) until it passes or time runs out;
// returns the last complaint.
std::string waitUntil(const std::function<std::string()>& check, std::chrono::milliseconds limit = 30s)
{
    auto deadline = Clock::now() + limit;
    std::string complaint;
    while (!(complaint = check()).empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    return complaint;
}

// Everything the report draws, checked against a screen shot of the
// client area. Empty when all is in place.
std::string layoutFaults(const Shot& s, const gpuinfo::GlyphFont& font)
{
    std::ostringstream faults;
    const int w = s.width;
    const int h = s.height;

    // The banner, texel for texel (its texture is drawn 1:1 with linear filtering).
    std::optional<gpuinfo::BannerBitmap> banner = gpuinfo::builtInBanner();
    if (!banner)
        return "no built-in banner";
    int bannerMisses = 0;
    for (int y = 0; y < 64; ++y) {
        const std::uint8_t* row = banner->bits + static_cast<std::size_t>(63 - y) * gpuinfo::bannerRowBytes(256);
        for (int x = 0; x < 256; ++x) {
            const std::uint8_t* p = s.at(x, y);
            for (int c = 0; c < 3; ++c)
                bannerMisses += std::abs(p[c] - row[x * 3 + 2 - c]) > 2;
        }
    }
    if (bannerMisses)
        faults << bannerMisses << " banner channels differ; ";

    // Each separating line darkens one row across the whole width. A line
    // at y = H - d lies on the edge between the rows d - 1 and d below the top.
    std::vector<bool> ruleRow(static_cast<std::size_t>(h), false);
    for (int d : RuleRows) {
        int found = -1;
        for (int y = d - 1; y <= d && found < 0; ++y) {
            bool whole = true;
            for (int x = 0; x < w && whole; ++x)
                whole = s.grey(x, y) < 40;
            if (whole)
                found = y;
        }
        if (found < 0)
            faults << "no line across the width " << d << " pixels below the top; ";
        else
            ruleRow[static_cast<std::size_t>(found)] = true;
    }

    // Each text line: its first letter exactly as the glyph image blends
    // onto the grey, with the pen at x = 10 on the line's baseline, and ink
    // further along the line.
    for (const TextLine& line : TextLines) {
        gpuinfo::GlyphBitmap glyph;
        if (!font.glyph(static_cast<unsigned char>(line.first), glyph) || !glyph.hasData())
            return std::string("no glyph for ") + line.first;
        std::vector<std::uint8_t> image = gpuinfo::glyphImage(glyph);
        int misses = 0;
        for (int r = 0; r < glyph.height; ++r) {
            // Image rows run bottom first; r = 0 lies originY - height above the baseline.
            int y = line.below - 1 - (glyph.originY - glyph.height) - r;
            for (int c = 0; c < glyph.width && c + glyph.originX < glyph.advanceX; ++c) {
                int x = 10 + glyph.originX + c;
                int alpha = image[(static_cast<std::size_t>(r) * glyph.width + c) * 4 + 3];
                int expected = (Background * (255 - alpha) + 127) / 255;
                misses += std::abs(s.grey(x, y) - expected) > 2;
            }
        }
        if (misses)
            faults << "first letter '" << line.first << "' of the line at " << line.below << " differs in " << misses
                   << " pixels; ";
        int inkColumns = 0;
        for (int x = 10 + glyph.advanceX; x < w; ++x) {
            for (int y = line.below - 14; y < line.below; ++y) {
                if (s.grey(x, y) < InkLevel) {
                    ++inkColumns;
                    break;
                }
            }
        }
        if (inkColumns < 60)
            faults << "the line at " << line.below << " holds only " << inkColumns << " columns of ink; ";
    }

    // Everything else is the grey background: no memory lines on this
    // driver, nothing left over from before a resize.
    auto inTextBand = [&](int y) {
        for (const TextLine& line : TextLines) {
            if (y >= line.below - 18 && y <= line.below + 4)
                return true;
        }
        return false;
    };
    int stray = 0;
    for (int y = 0; y < h; ++y) {
        if (ruleRow[static_cast<std::size_t>(y)])
            continue;
        for (int x = 0; x < w; ++x) {
            bool inBanner = y < 64 && x < 256;
            bool textArea = inTextBand(y) && x >= 8;
            if (!inBanner && !textArea && !s.isBackground(x, y))
                ++stray;
        }
    }
    if (stray)
        faults << stray << " pixels off the grey background; ";
    return faults.str();
}

class GpuinfoWindow : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(font_.open("Times New Roman", 700, 16)); }

    void TearDown() override
    {
        program_.stop();
        if (display_)
            XCloseDisplay(display_);
        if (server_.pid > 0) {
            ::kill(server_.pid, SIGTERM);
            if (!server_.waitFor(10s))
                server_.stop();
        }
    }

    // A private X server with one screen of the given depth; false if
    // Xvfb cannot start.
    bool startServer(int depth)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return false;
        server_ = Child::start({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                                "1024x768x" + std::to_string(depth), "-nolisten", "tcp"},
                               {}, false);
        ::close(ready[1]);
        std::string number;
        pollfd fd{ready[0], POLLIN, 0};
        char c = 0;
        while (::poll(&fd, 1, 20000) > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(ready[0]);
        if (number.empty())
            return false;
        displayName_ = ":" + number;
        display_ = XOpenDisplay(displayName_.c_str());
        return display_ != nullptr;
    }

    void startProgram(const std::string& displayName, bool captureErrors = false)
    {
        program_ = Child::start({GPUINFO_PROGRAM},
                                {{"DISPLAY", displayName.c_str()}, {"WAYLAND_DISPLAY", nullptr},
                                 {"SDL_VIDEODRIVER", nullptr}},
                                captureErrors);
        ASSERT_GT(program_.pid, 0);
    }

    // For start-up failures: the message is on the error stream, and the
    // program ends with status 0. Whether its box ("ERROR") can show depends
    // on what the X server offers (visuals, fonts): where one shows, it is
    // closed as a user would, through the window manager's close request.
    void expectStartUpFailure(const char* message, bool boxMayShow)
    {
        std::optional<int> status;
        bool boxClosed = false;
        std::string complaint = waitUntil([&]() -> std::string {
            status = program_.waitFor(100ms);
            if (status)
                return {};
            if (boxMayShow && !boxClosed) {
                if (Window box = findWindow("ERROR")) {
                    EXPECT_NE(program_.readErrors(2s).find(message), std::string::npos)
                        << "a box shows, but the error stream says: " << program_.errors;
                    requestClose(box);
                    boxClosed = true;
                }
            }
            return boxClosed ? "gpuinfo still runs after its box was closed"
                             : "gpuinfo neither ended nor showed a box titled \"ERROR\"";
        });
        ASSERT_EQ(complaint, "") << "error stream: " << program_.readErrors();
        const std::string& errors = program_.readErrors(2s);
        EXPECT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 0);
        EXPECT_NE(errors.find(std::string("gpuinfo: ") + message), std::string::npos) << errors;
    }

    // The title a window manager would show: _NET_WM_NAME, else WM_NAME in
    // whatever 8-bit encoding the client chose (SDL's message box sets it as
    // UTF8_STRING, which XFetchName does not return).
    std::string windowTitle(Window window)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 1024, False,
                               AnyPropertyType, &type, &format, &count, &after, &data) == Success
            && data && format == 8)
            title.assign(reinterpret_cast<const char*>(data), count);
        if (data)
            XFree(data);
        XTextProperty name{};
        if (title.empty() && XGetWMName(display_, window, &name) && name.value && name.format == 8)
            title.assign(reinterpret_cast<const char*>(name.value), name.nitems);
        if (name.value)
            XFree(name.value);
        return title;
    }

    Window findWindow(const char* title)
    {
        Window root = DefaultRootWindow(display_);
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(display_, root, &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            if (windowTitle(children[i]) == title && XGetWindowAttributes(display_, children[i], &attributes)
                && attributes.map_state == IsViewable)
                found = children[i];
        }
        if (children)
            XFree(children);
        return found;
    }

    struct Placement {
        int x = 0, y = 0, width = 0, height = 0;
    };

    Placement placement(Window window)
    {
        XWindowAttributes a;
        XGetWindowAttributes(display_, window, &a);
        Window child;
        Placement p{0, 0, a.width, a.height};
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &p.x, &p.y, &child);
        return p;
    }

    // What the screen shows of the window's client area.
    Shot screenShot(Window window)
    {
        Placement p = placement(window);
        Shot shot{p.width, p.height, {}};
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), p.x, p.y, static_cast<unsigned>(p.width),
                                  static_cast<unsigned>(p.height), AllPlanes, ZPixmap);
        if (!image)
            return {};
        shot.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                unsigned long pixel = XGetPixel(image, x, y);
                std::uint8_t* out = shot.rgb.data() + (static_cast<std::size_t>(y) * p.width + x) * 3;
                out[0] = static_cast<std::uint8_t>((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask));
                out[1] = static_cast<std::uint8_t>((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask));
                out[2] = static_cast<std::uint8_t>((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
            }
        }
        XDestroyImage(image);
        return shot;
    }

    // Waits for a frame of the given size that passes every layout check,
    // and keeps the shot for people to look at.
    void expectLayout(Window window, int width, int height, const std::string& shotName)
    {
        Shot shot;
        std::string complaint = waitUntil([&] {
            shot = screenShot(window);
            if (shot.width != width || shot.height != height)
                return "window is " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
            return layoutFaults(shot, font_);
        });
        std::string path = outputPath(shotName);
        EXPECT_TRUE(writePng(shot, path)) << path;
        EXPECT_EQ(complaint, "") << "screen shot: " << path;
    }

    void requestClose(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }

    gpuinfo::GlyphFont font_;
    Child server_;
    Child program_;
    std::string displayName_;
    Display* display_ = nullptr;
};

constexpr const char* NoXvfb = "cannot start Xvfb (xvfb is one of scripts/install-deps' packages)";

TEST_F(GpuinfoWindow, ReportStaysAnchoredTopLeftThroughAResizeAndClosesOnRequest)
{
    if (!startServer(24))
        GTEST_SKIP() << NoXvfb;
    startProgram(displayName_);
    Window window = 0;
    std::string complaint = waitUntil([&] {
        window = findWindow("Brindle GPU Info");
        return window ? std::string() : std::string("no window titled \"Brindle GPU Info\"");
    });
    ASSERT_EQ(complaint, "");

    // No window manager here, so the window is where it asked to be.
    Placement start = placement(window);
    EXPECT_EQ(start.x, 100);
    EXPECT_EQ(start.y, 100);
    EXPECT_EQ(start.width, 450);
    EXPECT_EQ(start.height, 430);
    expectLayout(window, 450, 430, "gpuinfo-450x430.png");

    XResizeWindow(display_, window, 620, 520);
    XFlush(display_);
    expectLayout(window, 620, 520, "gpuinfo-620x520.png");

    requestClose(window);
    std::optional<int> status = program_.waitFor(20s);
    ASSERT_TRUE(status) << "gpuinfo still runs after the close request";
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST_F(GpuinfoWindow, DisplayThatCannotOpenIsReportedOnTheErrorStream)
{
    // A display number nobody serves.
    int number = 5999;
    while (number > 5000 && ::access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0)
        --number;
    startProgram(":" + std::to_string(number), true);
    expectStartUpFailure("Failed To Register The Window Class.", false);
}

TEST_F(GpuinfoWindow, DisplayWithoutAnRgbaVisualIsReported)
{
    // An 8-bit screen has colour-index visuals only.
    if (!startServer(8))
        GTEST_SKIP() << NoXvfb;
    startProgram(displayName_, true);
    expectStartUpFailure("Can't Find A Suitable PixelFormat.", true);
}

}  // namespace
