#pragma once
// The view target: where a frame of the live view ends up. In the desktop
// program it is the window's framebuffer 0; headless it is a framebuffer
// object of the view's size. Every pass that is done with an offscreen
// framebuffer binds the view target again (never framebuffer 0 directly), so
// the same frame, picking included, also runs without a window.

#include "gl/GL.h"

namespace gl {

void setViewTargetFramebuffer(GLuint framebuffer);
GLuint viewTargetFramebuffer();
void bindViewTarget();

}  // namespace gl
