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

// The capability report printed by `quillon-render --gpu-info` and by
// scripts/run: GL strings, limits, and the result of the capability check.
std::string capabilityReport();

}  // namespace gl
