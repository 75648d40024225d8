#include "gl/HeadlessContext.h"

#include "gl/Diagnostics.h"
#include "gl/ViewTarget.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace gl {
namespace {

void* eglResolver(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

std::string eglErrorText(const char* step)
{
    std::ostringstream s;
    s << step << " failed (EGL error 0x" << std::hex << eglGetError() << ")";
    return s.str();
}

}  // namespace

std::unique_ptr<HeadlessContext> HeadlessContext::create(std::string* error)
{
    auto fail = [&](const std::string& why) -> std::unique_ptr<HeadlessContext> {
        if (error)
            *error = "no OpenGL context: " + why;
        return nullptr;
    };

    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    EGLDisplay display = EGL_NO_DISPLAY;
    if (getPlatformDisplay && extensionListed(clientExtensions, "EGL_MESA_platform_surfaceless"))
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        return fail("EGL has no surfaceless platform (install Mesa's EGL: libegl-mesa0)");

    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor))
        return fail(eglErrorText("eglInitialize"));
    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(display);
        return fail(eglErrorText("eglBindAPI(EGL_OPENGL_API)"));
    }

    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                       EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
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

    std::unique_ptr<HeadlessContext> result(new HeadlessContext);
    result->display_ = display;
    result->context_ = context;
    setProcAddressResolver(eglResolver);
    loadMultitextureAndBufferFunctions();
    if (!result->fbo_.load())
        return fail("the driver has no framebuffer objects (GL_EXT_framebuffer_object)");
    return result;
}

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
    setViewTargetFramebuffer(0);
}

bool HeadlessContext::resizeViewTarget(int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    if (framebuffer_ && width == width_ && height == height_) {
        bindViewTarget();
        glViewport(0, 0, width, height);
        return true;
    }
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

std::vector<uint8_t> HeadlessContext::readViewTarget() const
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width_) * height_ * 4);
    if (pixels.empty())
        return pixels;
    GLint previousRead = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previousRead);
    fbo_.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    fbo_.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(previousRead));
    // GL rows are bottom-up; callers want the picture as it is seen.
    size_t stride = static_cast<size_t>(width_) * 4;
    std::vector<uint8_t> row(stride);
    for (int y = 0; y < height_ / 2; ++y) {
        uint8_t* a = pixels.data() + y * stride;
        uint8_t* b = pixels.data() + (height_ - 1 - y) * stride;
        std::copy(a, a + stride, row.data());
        std::copy(b, b + stride, a);
        std::copy(row.data(), row.data() + stride, b);
    }
    return pixels;
}

std::string capabilityReport()
{
    auto str = [](GLenum name) {
        const auto* s = reinterpret_cast<const char*>(glGetString(name));
        return std::string(s ? s : "(none)");
    };
    auto integer = [](GLenum name) {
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
    GLfloat anisotropy = 0;
    if (hasExtension("GL_EXT_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    out << "Max anisotropy:  " << anisotropy << "\n";
    glGetError();

    bool shaders = true;
    for (const char* name : ShaderObjectExtensions) {
        bool present = hasExtension(name);
        shaders = shaders && present;
        out << "  " << (present ? "yes " : "NO  ") << name << "\n";
    }
    for (const char* name : {"GL_EXT_framebuffer_object", "GL_ARB_vertex_buffer_object", "GL_ARB_multitexture",
                             "GL_EXT_texture_filter_anisotropic", "GL_ARB_multisample"})
        out << "  " << (hasExtension(name) ? "yes " : "NO  ") << name << "\n";
    out << "Capability check: "
        << (shaders ? "passed (GLSL shader objects present)" : "FAILED (GLSL shader objects missing)") << "\n";
    return out.str();
}

}  // namespace gl
