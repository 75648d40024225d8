#pragma once
// An OpenGL 2.1 (or later, compatibility) context without any window: EGL on
// Mesa's surfaceless platform. No X server and no DISPLAY are needed; on a
// machine without a GPU this is llvmpipe. The headless renderer, the tests and
// the thumbnail build draw through it.

#include "gl/Extensions.h"
#include "gl/GL.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gl {

class HeadlessContext {
public:
    // Makes the context and makes it current, installs eglGetProcAddress as
    // the entry-point resolver and loads the multitexture and buffer group.
    // Null with a reason in *error when no context can be made.
    static std::unique_ptr<HeadlessContext> create(std::string* error);
    ~HeadlessContext();

    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    bool makeCurrent();

    // (Re)creates the view target at the given size (RGBA8 colour, packed
    // depth 24 / stencil 8), binds it and sets the viewport.
    [[nodiscard]] bool resizeViewTarget(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    // The view target's pixels, RGBA, rows top first.
    std::vector<uint8_t> readViewTarget() const;

private:
    HeadlessContext() = default;
    void releaseViewTarget();

    void* display_ = nullptr;
    void* context_ = nullptr;
    FramebufferFunctions fbo_;
    GLuint framebuffer_ = 0;
    GLuint colourBuffer_ = 0;
    GLuint depthStencilBuffer_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// Mesa keeps the programs a software GL compiles in a cache on disk, which
// saves about 1.5 s of every start: in $MESA_SHADER_CACHE_DIR, else
// $XDG_CACHE_HOME/mesa_shader_cache, else ~/.cache/mesa_shader_cache of the
// user's account. Where that folder cannot be made or written (a read-only
// home, a service account, a container) Mesa turns the cache off, says so on
// stderr, and compiles everything again each time. This points Mesa at a
// folder of this user's under $TMPDIR (else /tmp) instead; nothing changes
// when the cache folder is usable or the user chose a folder or turned the
// cache off. Returns the folder it chose, or "" when it left things alone.
// HeadlessContext::create calls it; a program that starts threads first
// calls it before them (it may set an environment variable).
std::string keepShaderCacheUsable();

// The capability report printed by `quillon-render --gpu-info` and by
// scripts/run: GL strings, limits, and the result of the capability check.
std::string capabilityReport();

}  // namespace gl
