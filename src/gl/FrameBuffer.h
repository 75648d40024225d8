#pragma once
// An offscreen framebuffer object: one colour texture and an optional depth
// renderbuffer. "Unbinding" returns to the view target (see ViewTarget.h).

#include "gl/Extensions.h"

namespace gl {

class FrameBuffer {
public:
    FramebufferFunctions functions;
    GLuint framebuffer = 0;
    GLuint depthBuffer = 0;
    GLuint colourTexture = 0;
    int width = 0;
    int height = 0;

    bool loadFunctions();
    void createColourTexture(int width, int height, bool mipmaps);
    // False without the framebuffer entry points (nothing created) or when
    // the framebuffer is incomplete (its objects are kept). withStencil
    // makes the depth buffer a packed depth and stencil buffer (drivers
    // refuse separate ones).
    bool create(int width, int height, bool withDepth, bool withMipmaps, bool withStencil = false);
    // Colour texture only, no depth; the status is not used.
    void createPlain(int width, int height);
    void bind() const;
    void unbind() const;
    void release();
};

}  // namespace gl
