/*
 * Gives the program an OpenGL context without a window, through EGL's surfaceless platform.
 * Creation goes from display to configuration to context, then installs the name resolver and
 * fetches the entry points, which needs the context to be current. With no surface there is no
 * default framebuffer to draw into, so resizeViewTarget builds one from renderbuffers and
 * registers it as the view target. After drawing, readViewTarget copies the picture out with its
 * top row first. The remaining code finds a writable folder for Mesa's shader cache and reports
 * the driver's limits and extensions.
 */
#include "gl/HeadlessContext.h"

#include "gl/Diagnostics.h"
#include "gl/ViewTarget.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace gl {
namespace {

// Adapts eglGetProcAddress, which returns a function pointer, to the void* signature the resolver
// needs.
void* eglResolver(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

std::string eglErrorText(const char* step)
{
    std::ostringstream s;
    s << step << " failed (EGL error 0x" << std::hex << eglGetError() << ")";
    return s.str();
}

// Makes `path` and the folders above it, as `mkdir -p` does; true when it
// is a folder this process can write into.
bool writableFolder(const std::string& path)
{
    // The search starts at 1 so that a leading slash does not give an empty first part. For "/a/b"
    // it makes "/a", then finds no further slash and makes "/a/b", since substr with npos takes
    // the whole string.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        // EEXIST is accepted whatever is there, even a plain file; the stat at the end tells
        // folders from files.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat info {};
    // Creating files in a folder takes search permission as well as write permission, hence both
    // bits.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && access(path.c_str(), W_OK | X_OK) == 0;
}

// The folder Mesa 22 keeps its cache in when nothing names one.
std::string mesaCacheFolder()
{
    // A variable that is set but empty is treated as unset.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
        return std::string(cache) + "/mesa_shader_cache";
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    // The home path points into the local buffer, so it is copied into the result before the
    // buffer goes.
    return std::string(found->pw_dir) + "/.cache/mesa_shader_cache";
}

}  // namespace

// Returns the folder only when it has redirected the cache. Empty means that the user already
// chose, that the usual folder works, or that no replacement could be set up. Call it before Mesa
// starts, and before other threads use the environment, because it may call setenv. Testing the
// usual folder also creates it if it is absent.
std::string keepShaderCacheUsable()
{
    for (const char* chosen : {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR", "MESA_SHADER_CACHE_DISABLE",
                               "MESA_GLSL_CACHE_DISABLE"})
        if (std::getenv(chosen))
            return {};
    const std::string usual = mesaCacheFolder();
    if (!usual.empty() && writableFolder(usual))
        return {};
    const char* temporary = std::getenv("TMPDIR");
    // A relative TMPDIR is passed over for /tmp. The user id keeps users apart: TMPDIR=/var/tmp
    // and id 1000 give /var/tmp/quillon-shader-cache-1000.
    const std::string folder = std::string(temporary && *temporary == '/' ? temporary : "/tmp") +
                               "/quillon-shader-cache-" + std::to_string(getuid());
    if (!writableFolder(folder) || setenv("MESA_SHADER_CACHE_DIR", folder.c_str(), 1) != 0)
        return {};
    return folder;
}

// Returns null on failure, with the reason in error unless that is null. On success the new
// context is current on the calling thread, but there is no view target until resizeViewTarget is
// called.
std::unique_ptr<HeadlessContext> HeadlessContext::create(std::string* error)
{
    (void)keepShaderCacheUsable();
    auto fail = [&](const std::string& why) -> std::unique_ptr<HeadlessContext> {
        if (error)
            *error = "no OpenGL context: " + why;
        return nullptr;
    };

    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // Extensions that exist before there is a display are asked for with EGL_NO_DISPLAY. EGL may
    // answer null, which extensionListed takes as an empty list.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    EGLDisplay display = EGL_NO_DISPLAY;
    // Both tests are needed, as eglGetProcAddress may return a pointer for a function that is not
    // supported.
    if (getPlatformDisplay && extensionListed(clientExtensions, "EGL_MESA_platform_surfaceless"))
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        return fail("EGL has no surfaceless platform (install Mesa's EGL: libegl-mesa0)");

    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor))
        return fail(eglErrorText("eglInitialize"));
    // EGL starts out with OpenGL ES as its API, so without this the context would not be desktop
    // OpenGL.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(display);
        return fail(eglErrorText("eglBindAPI(EGL_OPENGL_API)"));
    }

    // The sizes are minimums. The pbuffer bit replaces EGL's default demand for window support,
    // which an offscreen platform need not meet; no pbuffer is made.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                       EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig succeeds even when nothing matches, so the count has to be tested too.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
        eglTerminate(display);
        return fail("no EGL configuration with RGBA8, depth 24 and stencil 8");
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 1, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        eglTerminate(display);
        return fail(eglErrorText("eglCreateContext (OpenGL 2.1)"));
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        eglDestroyContext(display, context);
        eglTerminate(display);
        return fail(eglErrorText("eglMakeCurrent without a surface"));
    }

    // From here the object owns display and context, so a later failure is cleaned up by its
    // destructor and not by hand.
    std::unique_ptr<HeadlessContext> result(new HeadlessContext);
    result->display_ = display;
    result->context_ = context;
    // The resolver must come before both loads, which look up their names through it.
    setProcAddressResolver(eglResolver);
    loadMultitextureAndBufferFunctions();
    if (!result->fbo_.load())
        return fail("the driver has no framebuffer objects (GL_EXT_framebuffer_object)");
    return result;
}

// GL deletes act on the current context, so this one is made current first. It is then detached,
// because EGL puts off destroying a context that is still current.
HeadlessContext::~HeadlessContext()
{
    if (!display_)
        return;
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
    releaseViewTarget();
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    eglTerminate(display_);
}

bool HeadlessContext::makeCurrent()
{
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

// Needs this context to be current. While framebuffer_ is 0 no fbo_ pointer is called, so it can
// run before those are loaded.
void HeadlessContext::releaseViewTarget()
{
    if (framebuffer_) {
        fbo_.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        fbo_.glDeleteFramebuffersEXT(1, &framebuffer_);
        fbo_.glDeleteRenderbuffersEXT(1, &colourBuffer_);
        fbo_.glDeleteRenderbuffersEXT(1, &depthStencilBuffer_);
    }
    framebuffer_ = colourBuffer_ = depthStencilBuffer_ = 0;
    width_ = height_ = 0;
    // Keeps the registered view target from naming a framebuffer that has been deleted.
    setViewTargetFramebuffer(0);
}

// A size that is not positive is refused and the present target kept. Any other change of size
// discards the old picture, and if the new framebuffer is incomplete there is no target left
// afterwards.
bool HeadlessContext::resizeViewTarget(int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    // The same size again only rebinds and resets the viewport, so the contents survive.
    if (framebuffer_ && width == width_ && height == height_) {
        bindViewTarget();
        glViewport(0, 0, width, height);
        return true;
    }
    // This also sets the stored size to 0 x 0, which stands until the new framebuffer proves
    // complete; meanwhile readViewTarget returns nothing.
    releaseViewTarget();
    fbo_.glGenRenderbuffersEXT(1, &colourBuffer_);
    fbo_.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, colourBuffer_);
    fbo_.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, width, height);
    fbo_.glGenRenderbuffersEXT(1, &depthStencilBuffer_);
    fbo_.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depthStencilBuffer_);
    // Separate depth and stencil buffers are unsupported on Mesa; packed works.
    fbo_.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH24_STENCIL8_EXT, width, height);
    fbo_.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    fbo_.glGenFramebuffersEXT(1, &framebuffer_);
    fbo_.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer_);
    fbo_.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, colourBuffer_);
    fbo_.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                      depthStencilBuffer_);
    fbo_.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                      depthStencilBuffer_);
    GLenum status = fbo_.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
        std::fprintf(stderr, "view target %dx%d: %s\n", width, height, framebufferStatusName(status));
        releaseViewTarget();
        return false;
    }
    width_ = width;
    height_ = height;
    setViewTargetFramebuffer(framebuffer_);
    glViewport(0, 0, width, height);
    return true;
}

// Returns four bytes per pixel, so 640 x 480 gives 1,228,800, or an empty vector without a view
// target. The cast widens before multiplying, so large sizes do not overflow int.
std::vector<uint8_t> HeadlessContext::readViewTarget() const
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width_) * height_ * 4);
    if (pixels.empty())
        return pixels;
    GLint previousRead = 0;
    // The caller may have another framebuffer bound, so its name is saved and bound again after
    // the read.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previousRead);
    fbo_.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer_);
    // Rows must follow each other without padding, as the flip below assumes a stride of exactly
    // width times 4. The setting stays at 1 afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    fbo_.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(previousRead));
    // GL rows are bottom-up; callers want the picture as it is seen.
    size_t stride = static_cast<size_t>(width_) * 4;
    std::vector<uint8_t> row(stride);
    // Swaps rows from the outside in. With a height of 5, rows 0 and 4 and then 1 and 3 change
    // places, and row 2 stays put.
    for (int y = 0; y < height_ / 2; ++y) {
        uint8_t* a = pixels.data() + y * stride;
        uint8_t* b = pixels.data() + (height_ - 1 - y) * stride;
        std::copy(a, a + stride, row.data());
        std::copy(b, b + stride, a);
        std::copy(row.data(), row.data() + stride, b);
    }
    return pixels;
}

// Needs a current context. It goes through hasExtension, so a masked extension shows as NO even if
// the driver has it.
std::string capabilityReport()
{
    auto str = [](GLenum name) {
        const auto* s = reinterpret_cast<const char*>(glGetString(name));
        return std::string(s ? s : "(none)");
    };
    auto integer = [](GLenum name) {
        // A query that GL rejects leaves the array untouched, so an unsupported limit prints as 0.
        GLint v[2] = {0, 0};
        glGetIntegerv(name, v);
        return v[0];
    };
    std::ostringstream out;
    out << "Vendor:          " << str(GL_VENDOR) << "\n"
        << "Renderer:        " << str(GL_RENDERER) << "\n"
        << "OpenGL version:  " << str(GL_VERSION) << "\n"
        << "GLSL version:    " << str(GL_SHADING_LANGUAGE_VERSION) << "\n";
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    out << "Max viewport:    " << viewport[0] << " x " << viewport[1] << "\n"
        << "Max texture:     " << integer(GL_MAX_TEXTURE_SIZE) << "\n"
        << "Max renderbuffer:" << " " << integer(GL_MAX_RENDERBUFFER_SIZE_EXT) << "\n"
        << "Texture units:   " << integer(GL_MAX_TEXTURE_UNITS_ARB) << "\n"
        << "Max samples:     " << integer(GL_MAX_SAMPLES_EXT) << "\n";
    // This is the driver's own maximum, without the cap textureAnisotropy applies; 0 means the
    // extension is absent.
    GLfloat anisotropy = 0;
    if (hasExtension("GL_EXT_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    out << "Max anisotropy:  " << anisotropy << "\n";
    // Clears an error that an unsupported limit may have raised above, so a later check does not
    // blame another call for it.
    glGetError();

    // Only these four decide the verdict, the same ones ShaderObjectFunctions::load requires.
    bool shaders = true;
    for (const char* name : ShaderObjectExtensions) {
        bool present = hasExtension(name);
        shaders = shaders && present;
        out << "  " << (present ? "yes " : "NO  ") << name << "\n";
    }
    // Listed for information only: a NO here, even for framebuffer objects, does not turn the
    // verdict to FAILED.
    for (const char* name : {"GL_EXT_framebuffer_object", "GL_ARB_vertex_buffer_object", "GL_ARB_multitexture",
                             "GL_EXT_texture_filter_anisotropic", "GL_ARB_multisample"})
        out << "  " << (hasExtension(name) ? "yes " : "NO  ") << name << "\n";
    out << "Capability check: "
        << (shaders ? "passed (GLSL shader objects present)" : "FAILED (GLSL shader objects missing)") << "\n";
    return out.str();
}

}  // namespace gl
