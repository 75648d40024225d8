#pragma once
// The pure rules behind the report window: which extensions count, how a
// line is cut, what viewport a window size gives. Nothing here touches GL or
// the window system, so the tests run anywhere.

#include <cstdarg>
#include <string>
#include <string_view>

namespace gpuinfo {

// Whole-word search of a GL extension string. A name that is empty or holds
// a blank is never present, and a null string lists nothing.
bool extensionListed(const char* extensions, std::string_view name);

// The framebuffer-object entry points the report needs before it trusts
// GL_MAX_RENDERBUFFER_SIZE_EXT.
inline constexpr int FramebufferFunctionCount = 17;
extern const char* const FramebufferFunctionNames[FramebufferFunctionCount];

using ProcLookup = void* (*)(const char* name);

// True when the extension is listed and every one of its entry points is
// found. On GLX and EGL a look-up by name succeeds even for functions the
// driver lacks, so the name look-up alone would claim support everywhere.
bool framebufferObjectsAvailable(const char* extensions, ProcLookup lookup);

// printf-style formatting into the 256-character buffer a printed line gets:
// at most 255 characters come out.
inline constexpr std::size_t MaxLineLength = 255;
std::string formatLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatLineV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// The viewport a client area of w x h gets: a height of 0 (a minimised
// window) becomes 1 so the projection never collapses.
struct Viewport {
    int width = 0;
    int height = 0;
};
Viewport viewportFor(int width, int height);

}  // namespace gpuinfo
