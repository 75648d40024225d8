/*
 * Builds a texture that can be drawn into, wrapped in a framebuffer object with optional depth and
 * stencil. The create calls load the entry points first, because every later step, binding
 * included, goes through those pointers. There is no destructor, so release must be called while
 * the owning context is current.
 */
#include "gl/FrameBuffer.h"

#include "gl/ViewTarget.h"

namespace gl {

bool FrameBuffer::loadFunctions() { return functions.load(); }

// Leaves the texture bound. With mipmaps, the functions must already be loaded, since
// glGenerateMipmapEXT is called through them.
void FrameBuffer::createColourTexture(int w, int h, bool mipmaps)
{
    glGenTextures(1, &colourTexture);
    glBindTexture(GL_TEXTURE_2D, colourTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (mipmaps) {
        // This filter needs a full set of levels, or the texture is incomplete and does not
        // sample; the generate call below allocates them.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        if (const float anisotropy = textureAnisotropy(); anisotropy > 1)
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    }
    // With null data no pixels are read, so GL_RGB describes nothing here; storage follows the
    // internal format, GL_RGBA.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    if (mipmaps)
        functions.glGenerateMipmapEXT(GL_TEXTURE_2D);
    width = w;
    height = h;
}

// Start from a fresh or released object, as the stored names are overwritten. withStencil has no
// effect without withDepth.
bool FrameBuffer::create(int w, int h, bool withDepth, bool withMipmaps, bool withStencil)
{
    if (!loadFunctions())
        return false;
    createColourTexture(w, h, withMipmaps);
    functions.glGenFramebuffersEXT(1, &framebuffer);
    functions.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    functions.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, colourTexture, 0);
    if (withDepth) {
        functions.glGenRenderbuffersEXT(1, &depthBuffer);
        functions.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depthBuffer);
        functions.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, withStencil ? GL_DEPTH24_STENCIL8_EXT : GL_DEPTH_COMPONENT,
                                           w, h);
        functions.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                               depthBuffer);
        // The same renderbuffer goes on both attachment points, as it holds 24 depth and 8 stencil
        // bits per pixel.
        if (withStencil)
            functions.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                                   depthBuffer);
    }
    // The status belongs to the bound framebuffer, so it is read before the view target is bound
    // again.
    GLenum status = functions.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    bindViewTarget();
    return status == GL_FRAMEBUFFER_COMPLETE_EXT;
}

// Leaves the new framebuffer bound, whereas create goes back to the view target.
void FrameBuffer::createPlain(int w, int h)
{
    if (!loadFunctions())
        return;
    createColourTexture(w, h, false);
    functions.glGenFramebuffersEXT(1, &framebuffer);
    functions.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    functions.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, colourTexture, 0);
    (void)functions.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
}

void FrameBuffer::bind() const { functions.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer); }

void FrameBuffer::unbind() const { bindViewTarget(); }

void FrameBuffer::release()
{
    // The test also keeps unloaded function pointers from being called, and makes a second release
    // harmless.
    if (framebuffer != 0) {
        bindViewTarget();
        // Without depth the name is 0, which GL ignores when deleting.
        functions.glDeleteRenderbuffersEXT(1, &depthBuffer);
        functions.glDeleteFramebuffersEXT(1, &framebuffer);
        glDeleteTextures(1, &colourTexture);
    }
    framebuffer = 0;
    depthBuffer = 0;
    colourTexture = 0;
    width = 0;
    height = 0;
}

}  // namespace gl
