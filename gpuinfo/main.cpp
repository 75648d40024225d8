// gpuinfo: one window that reports what the graphics driver offers.
//
// Start-up, the event loop and shut-down. The messages are the report's
// long-standing texts, one per set-up step; SDL's steps map onto them as
// video start-up (the window class), window, pixel format (a GL-capable
// visual), rendering context and make-current.

#define SDL_MAIN_HANDLED
#include "gpuinfo/InfoFrame.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* Title = "Brindle GPU Info";
constexpr int ClientWidth = 450;
constexpr int ClientHeight = 430;
constexpr int WindowX = 100;
constexpr int WindowY = 100;

struct Program {
    bool videoStarted = false;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    gpuinfo::InfoFrame frame;
};

// The message goes to the error stream as well as into the box: with no
// display the box cannot show, and whoever started the program from a script
// or a log still learns why it stopped.
void report(const char* title, Uint32 icon, const char* message)
{
    std::fprintf(stderr, "gpuinfo: %s\n", message);
    std::fflush(stderr);
    SDL_ShowSimpleMessageBox(icon, title, message, nullptr);
}

void startUpError(const char* message) { report("ERROR", SDL_MESSAGEBOX_WARNING, message); }

void shutDownError(const char* message) { report("SHUTDOWN ERROR", SDL_MESSAGEBOX_INFORMATION, message); }

// SDL falls back to drivers that show nothing when no display can be opened
// (offscreen, dummy). A report nobody can see is no report, so those count
// only when asked for by name.
bool onVisibleDisplay()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver)
        return false;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)
        return true;
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    return requested && std::strstr(requested, driver);
}

void shutDown(Program& p)
{
    if (p.context) {
        if (SDL_GL_MakeCurrent(p.window, nullptr) != 0)
            shutDownError("Release Of DC And RC Failed.");
        SDL_GL_DeleteContext(p.context);
        p.context = nullptr;
    }
    if (p.window) {
        SDL_DestroyWindow(p.window);
        p.window = nullptr;
    }
    if (p.videoStarted) {
        SDL_Quit();
        p.videoStarted = false;
    }
}

// When the GL window cannot be made, a plain window tells whether windows
// fail altogether or only the GL-capable visual is missing.
bool plainWindowPossible()
{
    SDL_Window* probe = SDL_CreateWindow(Title, WindowX, WindowY, ClientWidth, ClientHeight, SDL_WINDOW_HIDDEN);
    if (!probe)
        return false;
    SDL_DestroyWindow(probe);
    return true;
}

bool startUp(Program& p)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        startUpError("Failed To Register The Window Class.");
        return false;
    }
    p.videoStarted = true;
    if (!onVisibleDisplay()) {
        shutDown(p);
        startUpError("Failed To Register The Window Class.");
        return false;
    }

    // Double-buffered RGBA, 24 colour bits, 16 depth bits, nothing else.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    // SDL sizes are client sizes already; the window stays hidden until its
    // context works.
    p.window = SDL_CreateWindow(Title, WindowX, WindowY, ClientWidth, ClientHeight,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!p.window) {
        const char* message =
            plainWindowPossible() ? "Can't Find A Suitable PixelFormat." : "Window Creation Error.";
        shutDown(p);
        startUpError(message);
        return false;
    }
    p.context = SDL_GL_CreateContext(p.window);
    if (!p.context) {
        shutDown(p);
        startUpError("Can't Create A GL Rendering Context.");
        return false;
    }
    if (SDL_GL_MakeCurrent(p.window, p.context) != 0) {
        shutDown(p);
        startUpError("Can't Activate The GL Rendering Context.");
        return false;
    }

    SDL_ShowWindow(p.window);
    SDL_RaiseWindow(p.window);
    SDL_SetWindowInputFocus(p.window);
    p.frame.resize(ClientWidth, ClientHeight);
    p.frame.initialise();
    return true;
}

void resizeToDrawable(Program& p)
{
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(p.window, &width, &height);
    p.frame.resize(width, height);
}

// One frame after every event; nothing is drawn between events.
void run(Program& p)
{
    SDL_Event event;
    while (SDL_WaitEvent(&event) != 0) {
        if (event.type == SDL_QUIT)
            break;
        if (event.type == SDL_WINDOWEVENT) {
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                resizeToDrawable(p);
            } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            }
        }
        p.frame.draw(SDL_GL_GetProcAddress);
        SDL_GL_SwapWindow(p.window);
    }
}

}  // namespace

int main(int, char**)
{
    SDL_SetMainReady();
    Program program;
    if (!startUp(program))
        return 0;
    run(program);
    shutDown(program);
    return 0;
}
