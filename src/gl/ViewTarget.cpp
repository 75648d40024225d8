#include "gl/ViewTarget.h"

#include "gl/Extensions.h"

namespace gl {
namespace {
GLuint g_viewTarget = 0;
}

void setViewTargetFramebuffer(GLuint framebuffer) { g_viewTarget = framebuffer; }

GLuint viewTargetFramebuffer() { return g_viewTarget; }

void bindViewTarget()
{
    // Resolved on every call: cheap next to a pass, and always from the
    // context that is current now.
    auto bind = reinterpret_cast<PFNGLBINDFRAMEBUFFEREXTPROC>(getProcAddress("glBindFramebufferEXT"));
    if (bind)
        bind(GL_FRAMEBUFFER_EXT, g_viewTarget);
}

}  // namespace gl
