/*
 * Answers the report's questions from plain values: the extension string, a look-up function
 * passed in by the caller, and a window size. The framebuffer check builds on the extension
 * search, and both formatting functions share one bounded buffer routine. Nothing is remembered
 * between calls.
 */
#include "gpuinfo/Report.h"

#include <cstdio>
#include <cstring>

namespace gpuinfo {

const char* const FramebufferFunctionNames[FramebufferFunctionCount] = {
    "glIsRenderbufferEXT",
    "glBindRenderbufferEXT",
    "glDeleteRenderbuffersEXT",
    "glGenRenderbuffersEXT",
    "glRenderbufferStorageEXT",
    "glGetRenderbufferParameterivEXT",
    "glIsFramebufferEXT",
    "glBindFramebufferEXT",
    "glDeleteFramebuffersEXT",
    "glGenFramebuffersEXT",
    "glCheckFramebufferStatusEXT",
    "glFramebufferTexture1DEXT",
    "glFramebufferTexture2DEXT",
    "glFramebufferTexture3DEXT",
    "glFramebufferRenderbufferEXT",
    "glGenerateMipmapEXT",
    "glGetFramebufferAttachmentParameterivEXT",
};

bool extensionListed(const char* extensions, std::string_view name)
{
    if (!extensions || name.empty() || name.find(' ') != std::string_view::npos)
        return false;
    std::string_view list(extensions);
    // A hit inside a longer word must not end the search. Looking for GL_EXT_texture in
    // "GL_EXT_texture3D GL_EXT_texture", the hit at 0 is followed by '3' and rejected; the one at
    // 17 ends the string and counts.
    for (std::size_t at = list.find(name); at != std::string_view::npos; at = list.find(name, at + 1)) {
        std::size_t end = at + name.size();
        bool startsWord = at == 0 || list[at - 1] == ' ';
        bool endsWord = end == list.size() || list[end] == ' ';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

bool framebufferObjectsAvailable(const char* extensions, ProcLookup lookup)
{
    if (!extensionListed(extensions, "GL_EXT_framebuffer_object"))
        return false;
    for (const char* name : FramebufferFunctionNames) {
        if (!lookup(name))
            return false;
    }
    return true;
}

std::string formatLineV(const char* format, va_list args)
{
    char buffer[MaxLineLength + 1];
    if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0)
        return {};
    // vsnprintf returns the length the full text would have had, such as 300, so the length is
    // measured from the cut buffer.
    return std::string(buffer, std::strlen(buffer));
}

std::string formatLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string line = formatLineV(format, args);
    va_end(args);
    return line;
}

Viewport viewportFor(int width, int height)
{
    return {width, height == 0 ? 1 : height};
}

}  // namespace gpuinfo
