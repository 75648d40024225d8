/*
 * Copies the colour of the bound framebuffer into a renderbuffer of its own and blits it back on
 * request. keep() resolves the GL entry points on first use, has make() fit the renderbuffer to
 * the target's size and sample count, then copies; show() runs the same copy the other way. A
 * failure on the way in sets refused_, which nothing here clears, not even release(). The GL calls
 * need the context that made the objects to be current.
 */
#include "render/KeptFrame.h"

namespace render {

namespace {

GLint boundFramebuffer()
{
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    return bound;
}

// Describes the framebuffer bound at the time, so keep() and show() must call it while the target
// is still bound.
GLint boundSamples()
{
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    return samples;
}

}  // namespace

bool KeptFrame::load()
{
    // Set before the lookups, so a failed attempt is not repeated either.
    if (!loaded_) {
        loaded_ = true;
        blit_ = reinterpret_cast<PFNGLBLITFRAMEBUFFEREXTPROC>(gl::getProcAddress("glBlitFramebufferEXT"));
        storageMultisample_ = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC>(
            gl::getProcAddress("glRenderbufferStorageMultisampleEXT"));
        // A missing storageMultisample_ does not refuse here: a target without multisampling needs
        // only the blit, and make() checks for the rest.
        if (!fbo_.load() || !blit_ || !gl::hasExtension("GL_EXT_framebuffer_blit"))
            refused_ = true;
    }
    return !refused_;
}

bool KeptFrame::make(int width, int height, int samples)
{
    if (framebuffer_ && width == width_ && height == height_ && samples == samples_)
        return true;
    // Also zeroes the stored size, so a failure below cannot leave values that a later call would
    // take for a match.
    release();
    if (samples > 0 && (!storageMultisample_ || !gl::hasExtension("GL_EXT_framebuffer_multisample")))
        return false;
    const GLint bound = boundFramebuffer();
    fbo_.glGenRenderbuffersEXT(1, &colour_);
    fbo_.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, colour_);
    if (samples > 0)
        storageMultisample_(GL_RENDERBUFFER_EXT, samples, GL_RGBA8, width, height);
    else
        fbo_.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, width, height);
    fbo_.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    fbo_.glGenFramebuffersEXT(1, &framebuffer_);
    fbo_.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer_);
    fbo_.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, colour_);
    const bool complete = fbo_.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    fbo_.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(bound));
    GLint madeSamples = 0;
    if (complete) {
        fbo_.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, colour_);
        fbo_.glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_SAMPLES_EXT, &madeSamples);
        fbo_.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    }
    // A driver may round the sample count up; a copy between different
    // counts is refused.
    if (!complete || madeSamples != samples) {
        release();
        return false;
    }
    width_ = width;
    height_ = height;
    samples_ = samples;
    return true;
}

bool KeptFrame::copy(GLuint from, GLuint to, GLuint bound)
{
    // Drains errors left by earlier GL calls; otherwise the check at the end would blame this copy
    // for them.
    while (glGetError() != GL_NO_ERROR) {
    }
    // The scissor test clips blits too, so a box left enabled would let only part of the picture
    // through.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    fbo_.glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, from);
    fbo_.glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, to);
    blit_(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Binds the read and draw points together again, undoing the split above.
    fbo_.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, bound);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    return glGetError() == GL_NO_ERROR;
}

bool KeptFrame::keep(int width, int height)
{
    // Cleared first, so that after a failure show() cannot bring back an older picture.
    kept_ = false;
    if (width <= 0 || height <= 0 || !load())
        return false;
    const GLuint target = GLuint(boundFramebuffer());
    if (!make(width, height, boundSamples())) {
        refused_ = true;
        return false;
    }
    kept_ = copy(target, framebuffer_, target);
    if (!kept_) {
        // The window's own format may not match ours; it will not change.
        refused_ = true;
        release();
    }
    return kept_;
}

bool KeptFrame::show(int width, int height)
{
    if (!kept_ || width != width_ || height != height_ || boundSamples() != samples_)
        return false;
    const GLuint target = GLuint(boundFramebuffer());
    return copy(framebuffer_, target, target);
}

void KeptFrame::release()
{
    kept_ = false;
    if (framebuffer_ && fbo_.glDeleteFramebuffersEXT)
        fbo_.glDeleteFramebuffersEXT(1, &framebuffer_);
    if (colour_ && fbo_.glDeleteRenderbuffersEXT)
        fbo_.glDeleteRenderbuffersEXT(1, &colour_);
    // Zeroed names make a second release(), such as the destructor's, delete nothing.
    framebuffer_ = colour_ = 0;
    width_ = height_ = samples_ = 0;
}

}  // namespace render
