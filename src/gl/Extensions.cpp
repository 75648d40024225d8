/*
 * Finds out what the current GL driver offers and fetches the entry points past OpenGL 1.1 by
 * name. Lookups by name go through one process-wide resolver, so it has to be installed, and a
 * context made current, before a load function runs. Extension queries combine the driver's list
 * with a mask taken from the environment, and the framebuffer and shader groups ask those queries
 * before they fetch anything. The multitexture and buffer pointers are shared globals, while the
 * other two groups fill the struct they are called on.
 */
#include "gl/Extensions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

namespace gl {
namespace {

// Process-wide and unguarded, so install it before other threads fetch. While it is null, each
// lookup gives null.
ProcAddressResolver g_resolver = nullptr;

// Splits the variable into a set of names. Runs of separators add nothing: "A, B" stores A at the
// comma, finds an empty word at the blank, and stores B at the terminator.
std::set<std::string> readMask()
{
    std::set<std::string> masked;
    const char* env = std::getenv("QUILLON_GL_MASK_EXTENSIONS");
    std::string word;
    for (const char* p = env ? env : "";; ++p) {
        // The terminator counts as a separator too, so the last word is stored before the loop
        // ends; the for statement has no end condition of its own.
        if (*p == '\0' || *p == ' ' || *p == ',') {
            if (!word.empty())
                masked.insert(word);
            word.clear();
            if (*p == '\0')
                break;
        } else {
            word += *p;
        }
    }
    return masked;
}

// Reads the environment on first use and keeps the set, so later changes to the variable show only
// after reloadExtensionMask. The reference lets that function replace the set in place.
std::set<std::string>& maskedExtensions()
{
    static std::set<std::string> masked = readMask();
    return masked;
}

// T is deduced from the pointer variable, so the cast matches its declared type. The old value is
// overwritten even when the lookup gives null.
template <typename T>
void fetch(T& pointer, const char* name)
{
    pointer = reinterpret_cast<T>(getProcAddress(name));
}

}  // namespace

void setProcAddressResolver(ProcAddressResolver resolver) { g_resolver = resolver; }

void* getProcAddress(const char* name) { return g_resolver ? g_resolver(name) : nullptr; }

// strstr finds substrings, so each hit is tested for word boundaries. Looking for GL_EXT_texture
// in "GL_EXT_texture3D GL_EXT_texture", the hit at 0 is followed by '3' and rejected; the one at
// 17 follows a blank, ends the list and matches.
bool extensionListed(const char* list, const std::string& name)
{
    if (name.empty() || name.find(' ') != std::string::npos)
        return false;
    if (!list)
        return false;
    const char* start = list;
    const char* at = start;
    while ((at = std::strstr(at, name.c_str())) != nullptr) {
        const char* end = at + name.size();
        // The test for the list's start comes first because at[-1] would lie before the string
        // there.
        bool startsWord = at == start || at[-1] == ' ';
        bool endsWord = *end == ' ' || *end == '\0';
        if (startsWord && endsWord)
            return true;
        // Skipping the whole hit loses nothing: the name holds no blank, so no word can begin
        // inside it.
        at = end;
    }
    return false;
}

void reloadExtensionMask() { maskedExtensions() = readMask(); }

// Needs a current context, since the list comes from glGetString. A masked name is reported as
// absent even when the driver lists it.
bool hasExtension(const std::string& name)
{
    if (name.empty() || name.find(' ') != std::string::npos)
        return false;
    const auto* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!extensionListed(list, name))
        return false;
    return maskedExtensions().count(name) == 0;
}

// The search is case-sensitive and matches anywhere in the string, because renderer names carry
// further text such as versions. A null renderer counts as hardware.
bool isSoftwareRasteriser(const char* renderer)
{
    for (const char* word : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (renderer && std::strstr(renderer, word))
            return true;
    return false;
}

bool isSoftwareRasteriser() { return isSoftwareRasteriser(reinterpret_cast<const char*>(glGetString(GL_RENDERER))); }

float textureAnisotropy(bool extensionPresent, float driverMaximum, const char* renderer)
{
    if (!extensionPresent || isSoftwareRasteriser(renderer))
        return 1.0f;
    // A driver maximum of 16 gives 8, 4 stays 4, and anything below 1 is raised to 1.
    return std::clamp(driverMaximum, 1.0f, 8.0f);
}

float textureAnisotropy()
{
    const bool present = hasExtension("GL_EXT_texture_filter_anisotropic");
    // Stays 1 without the extension, where querying the limit would raise a GL error.
    GLfloat maximum = 1;
    if (present)
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
    return textureAnisotropy(present, maximum, reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

// These pointers are null until loadMultitextureAndBufferFunctions runs, and stay null for names
// the resolver cannot find. Inside namespace gl an unqualified call finds the pointer before any
// global declaration of the same name.
PFNGLBLENDFUNCSEPARATEPROC glBlendFuncSeparate = nullptr;
PFNGLACTIVETEXTUREARBPROC glActiveTextureARB = nullptr;
PFNGLCLIENTACTIVETEXTUREARBPROC glClientActiveTextureARB = nullptr;
PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB = nullptr;
PFNGLGENBUFFERSARBPROC glGenBuffersARB = nullptr;
PFNGLBINDBUFFERARBPROC glBindBufferARB = nullptr;
PFNGLBUFFERDATAARBPROC glBufferDataARB = nullptr;
PFNGLBUFFERSUBDATAARBPROC glBufferSubDataARB = nullptr;
PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB = nullptr;
PFNGLGETBUFFERPARAMETERIVARBPROC glGetBufferParameterivARB = nullptr;
PFNGLMAPBUFFERARBPROC glMapBufferARB = nullptr;
PFNGLUNMAPBUFFERARBPROC glUnmapBufferARB = nullptr;

void loadMultitextureAndBufferFunctions()
{
    fetch(glBlendFuncSeparate, "glBlendFuncSeparate");
    fetch(glActiveTextureARB, "glActiveTextureARB");
    fetch(glClientActiveTextureARB, "glClientActiveTextureARB");
    fetch(glMultiTexCoord2fARB, "glMultiTexCoord2fARB");
    fetch(glGenBuffersARB, "glGenBuffersARB");
    fetch(glBindBufferARB, "glBindBufferARB");
    fetch(glBufferDataARB, "glBufferDataARB");
    fetch(glBufferSubDataARB, "glBufferSubDataARB");
    fetch(glDeleteBuffersARB, "glDeleteBuffersARB");
    fetch(glGetBufferParameterivARB, "glGetBufferParameterivARB");
    fetch(glMapBufferARB, "glMapBufferARB");
    fetch(glUnmapBufferARB, "glUnmapBufferARB");
}

bool FramebufferFunctions::load()
{
    // Some drivers hand out a pointer for any name, so a driver that does not
    // list the extension counts as not having it. The mask lets tests take
    // the extension away.
    if (!hasExtension("GL_EXT_framebuffer_object")) {
        *this = FramebufferFunctions{};
        // The pointers were just reset, so none from an earlier load outlives the extension.
        return false;
    }
    fetch(glIsRenderbufferEXT, "glIsRenderbufferEXT");
    fetch(glBindRenderbufferEXT, "glBindRenderbufferEXT");
    fetch(glDeleteRenderbuffersEXT, "glDeleteRenderbuffersEXT");
    fetch(glGenRenderbuffersEXT, "glGenRenderbuffersEXT");
    fetch(glRenderbufferStorageEXT, "glRenderbufferStorageEXT");
    fetch(glGetRenderbufferParameterivEXT, "glGetRenderbufferParameterivEXT");
    fetch(glIsFramebufferEXT, "glIsFramebufferEXT");
    fetch(glBindFramebufferEXT, "glBindFramebufferEXT");
    fetch(glDeleteFramebuffersEXT, "glDeleteFramebuffersEXT");
    fetch(glGenFramebuffersEXT, "glGenFramebuffersEXT");
    fetch(glCheckFramebufferStatusEXT, "glCheckFramebufferStatusEXT");
    fetch(glFramebufferTexture1DEXT, "glFramebufferTexture1DEXT");
    fetch(glFramebufferTexture2DEXT, "glFramebufferTexture2DEXT");
    fetch(glFramebufferTexture3DEXT, "glFramebufferTexture3DEXT");
    fetch(glFramebufferRenderbufferEXT, "glFramebufferRenderbufferEXT");
    fetch(glGenerateMipmapEXT, "glGenerateMipmapEXT");
    fetch(glGetFramebufferAttachmentParameterivEXT, "glGetFramebufferAttachmentParameterivEXT");
    // When one is missing the others stay filled, so callers must go by the result and not by a
    // single pointer.
    return glIsRenderbufferEXT && glBindRenderbufferEXT && glDeleteRenderbuffersEXT && glGenRenderbuffersEXT &&
           glRenderbufferStorageEXT && glGetRenderbufferParameterivEXT && glIsFramebufferEXT &&
           glBindFramebufferEXT && glDeleteFramebuffersEXT && glGenFramebuffersEXT && glCheckFramebufferStatusEXT &&
           glFramebufferTexture1DEXT && glFramebufferTexture2DEXT && glFramebufferTexture3DEXT &&
           glFramebufferRenderbufferEXT && glGenerateMipmapEXT && glGetFramebufferAttachmentParameterivEXT;
}

// A const array has internal linkage by default; the extern declaration in the header is what lets
// other sources use this one.
const char* const ShaderObjectExtensions[4] = {"GL_ARB_shader_objects", "GL_ARB_shading_language_100",
                                               "GL_ARB_vertex_shader", "GL_ARB_fragment_shader"};

// Stops at the first extension not listed and leaves the pointers as they were, unlike the
// framebuffer group, which clears them. True vouches for the extension list alone.
bool ShaderObjectFunctions::load()
{
    for (const char* name : ShaderObjectExtensions)
        if (!hasExtension(name))
            return false;
    fetch(glDeleteObjectARB, "glDeleteObjectARB");
    fetch(glGetHandleARB, "glGetHandleARB");
    fetch(glDetachObjectARB, "glDetachObjectARB");
    fetch(glCreateShaderObjectARB, "glCreateShaderObjectARB");
    fetch(glShaderSourceARB, "glShaderSourceARB");
    fetch(glCompileShaderARB, "glCompileShaderARB");
    fetch(glCreateProgramObjectARB, "glCreateProgramObjectARB");
    fetch(glAttachObjectARB, "glAttachObjectARB");
    fetch(glLinkProgramARB, "glLinkProgramARB");
    fetch(glUseProgramObjectARB, "glUseProgramObjectARB");
    fetch(glValidateProgramARB, "glValidateProgramARB");
    fetch(glUniform1fARB, "glUniform1fARB");
    fetch(glUniform2fARB, "glUniform2fARB");
    fetch(glUniform3fARB, "glUniform3fARB");
    fetch(glUniform4fARB, "glUniform4fARB");
    fetch(glUniform1iARB, "glUniform1iARB");
    fetch(glUniform2iARB, "glUniform2iARB");
    fetch(glUniform3iARB, "glUniform3iARB");
    fetch(glUniform4iARB, "glUniform4iARB");
    fetch(glUniform1fvARB, "glUniform1fvARB");
    fetch(glUniform2fvARB, "glUniform2fvARB");
    fetch(glUniform3fvARB, "glUniform3fvARB");
    fetch(glUniform4fvARB, "glUniform4fvARB");
    fetch(glUniform1ivARB, "glUniform1ivARB");
    fetch(glUniform2ivARB, "glUniform2ivARB");
    fetch(glUniform3ivARB, "glUniform3ivARB");
    fetch(glUniform4ivARB, "glUniform4ivARB");
    fetch(glUniformMatrix2fvARB, "glUniformMatrix2fvARB");
    fetch(glUniformMatrix3fvARB, "glUniformMatrix3fvARB");
    fetch(glUniformMatrix4fvARB, "glUniformMatrix4fvARB");
    fetch(glGetObjectParameterfvARB, "glGetObjectParameterfvARB");
    fetch(glGetObjectParameterivARB, "glGetObjectParameterivARB");
    fetch(glGetInfoLogARB, "glGetInfoLogARB");
    fetch(glGetAttachedObjectsARB, "glGetAttachedObjectsARB");
    fetch(glGetUniformLocationARB, "glGetUniformLocationARB");
    fetch(glGetActiveUniformARB, "glGetActiveUniformARB");
    fetch(glGetUniformfvARB, "glGetUniformfvARB");
    fetch(glGetUniformivARB, "glGetUniformivARB");
    fetch(glGetShaderSourceARB, "glGetShaderSourceARB");
    return true;
}

}  // namespace gl
