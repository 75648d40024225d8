#pragma once
// Names for GL error codes and framebuffer statuses, and an opt-in error check.

#include "gl/GL.h"

namespace gl {

const char* errorName(GLenum error);
const char* framebufferStatusName(GLenum status);

// Drains glGetError; reports each error with where it was seen on stderr.
// Returns the number of errors found.
int reportErrors(const char* file, int line, const char* what);

}  // namespace gl

// QUILLON_GL_CHECK(call): in builds with QUILLON_GL_DEBUG defined, every
// wrapped call is followed by a check that names the failing GL error.
#ifdef QUILLON_GL_DEBUG
#define QUILLON_GL_CHECK(call)                                 \
    do {                                                       \
        call;                                                  \
        ::gl::reportErrors(__FILE__, __LINE__, #call);         \
    } while (0)
#else
#define QUILLON_GL_CHECK(call) call
#endif
