#pragma once
// Entry points past OpenGL 1.1, fetched by name from the current context.
//
// Whoever makes a context installs the resolver once: the headless context
// uses eglGetProcAddress, the desktop program its GL context's
// getProcAddress. The groups below mirror how the renderer uses them:
// multitexture and buffer objects process-wide, framebuffer objects per
// FrameBuffer, shader objects per ShaderProgram.

#include "gl/GL.h"

#include <string>

namespace gl {

using ProcAddressResolver = void* (*)(const char* name);
void setProcAddressResolver(ProcAddressResolver resolver);
void* getProcAddress(const char* name);

// Whole-word search of an extension list: the name must stand between
// blanks or the ends of the list. Empty names and names with a blank never
// match; a null list matches nothing.
bool extensionListed(const char* list, const std::string& name);

// extensionListed against glGetString(GL_EXTENSIONS). The variable
// QUILLON_GL_MASK_EXTENSIONS (names separated by blanks or commas) hides
// extensions, so the fallback paths can be tried on any driver.
bool hasExtension(const std::string& name);
void reloadExtensionMask();   // re-read the variable (tests change it)

// Whether the current context draws on the processor: Mesa's software
// rasterisers (llvmpipe, softpipe, the old swrast), where every fragment
// and every byte of a framebuffer is paid for in processor time.
bool isSoftwareRasteriser();
bool isSoftwareRasteriser(const char* renderer);   // glGetString(GL_RENDERER); may be null

// The anisotropy every mipmapped texture gets: the driver's maximum, capped
// at 8. It is 1, the GL's own default (nothing to set), without the
// extension and on Mesa's software rasterisers. Their anisotropic filter
// takes over a minute for a frame in a window, and it also filters pictures
// drawn larger than they are: it blurs them, and where a side is not a power
// of two it reads some texel rows and columns from their neighbours (a
// picture 131 rows high loses rows 21, 42 and 84), so artwork would not
// reach the picture as it is.
float textureAnisotropy();
// The same decision from what a driver reports; `renderer` as
// glGetString(GL_RENDERER) gives it (may be null).
float textureAnisotropy(bool extensionPresent, float driverMaximum, const char* renderer);

// The multitexture and buffer group: process-wide, fetched once right after
// the context is made current. Nothing is tested.
extern PFNGLBLENDFUNCSEPARATEPROC glBlendFuncSeparate;
extern PFNGLACTIVETEXTUREARBPROC glActiveTextureARB;
extern PFNGLCLIENTACTIVETEXTUREARBPROC glClientActiveTextureARB;
extern PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB;
extern PFNGLGENBUFFERSARBPROC glGenBuffersARB;
extern PFNGLBINDBUFFERARBPROC glBindBufferARB;
extern PFNGLBUFFERDATAARBPROC glBufferDataARB;
extern PFNGLBUFFERSUBDATAARBPROC glBufferSubDataARB;
extern PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB;
extern PFNGLGETBUFFERPARAMETERIVARBPROC glGetBufferParameterivARB;
extern PFNGLMAPBUFFERARBPROC glMapBufferARB;
extern PFNGLUNMAPBUFFERARBPROC glUnmapBufferARB;
void loadMultitextureAndBufferFunctions();

// The framebuffer-object group. Complete only when all 17 pointers exist.
struct FramebufferFunctions {
    PFNGLISRENDERBUFFEREXTPROC glIsRenderbufferEXT = nullptr;
    PFNGLBINDRENDERBUFFEREXTPROC glBindRenderbufferEXT = nullptr;
    PFNGLDELETERENDERBUFFERSEXTPROC glDeleteRenderbuffersEXT = nullptr;
    PFNGLGENRENDERBUFFERSEXTPROC glGenRenderbuffersEXT = nullptr;
    PFNGLRENDERBUFFERSTORAGEEXTPROC glRenderbufferStorageEXT = nullptr;
    PFNGLGETRENDERBUFFERPARAMETERIVEXTPROC glGetRenderbufferParameterivEXT = nullptr;
    PFNGLISFRAMEBUFFEREXTPROC glIsFramebufferEXT = nullptr;
    PFNGLBINDFRAMEBUFFEREXTPROC glBindFramebufferEXT = nullptr;
    PFNGLDELETEFRAMEBUFFERSEXTPROC glDeleteFramebuffersEXT = nullptr;
    PFNGLGENFRAMEBUFFERSEXTPROC glGenFramebuffersEXT = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC glCheckFramebufferStatusEXT = nullptr;
    PFNGLFRAMEBUFFERTEXTURE1DEXTPROC glFramebufferTexture1DEXT = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DEXTPROC glFramebufferTexture2DEXT = nullptr;
    PFNGLFRAMEBUFFERTEXTURE3DEXTPROC glFramebufferTexture3DEXT = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC glFramebufferRenderbufferEXT = nullptr;
    PFNGLGENERATEMIPMAPEXTPROC glGenerateMipmapEXT = nullptr;
    PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVEXTPROC glGetFramebufferAttachmentParameterivEXT = nullptr;

    // Fetches all 17; true only if every one exists.
    bool load();
};

// The shader-object group. Present when the four ARB extensions are listed;
// the pointers themselves are not tested.
struct ShaderObjectFunctions {
    PFNGLDELETEOBJECTARBPROC glDeleteObjectARB = nullptr;
    PFNGLGETHANDLEARBPROC glGetHandleARB = nullptr;
    PFNGLDETACHOBJECTARBPROC glDetachObjectARB = nullptr;
    PFNGLCREATESHADEROBJECTARBPROC glCreateShaderObjectARB = nullptr;
    PFNGLSHADERSOURCEARBPROC glShaderSourceARB = nullptr;
    PFNGLCOMPILESHADERARBPROC glCompileShaderARB = nullptr;
    PFNGLCREATEPROGRAMOBJECTARBPROC glCreateProgramObjectARB = nullptr;
    PFNGLATTACHOBJECTARBPROC glAttachObjectARB = nullptr;
    PFNGLLINKPROGRAMARBPROC glLinkProgramARB = nullptr;
    PFNGLUSEPROGRAMOBJECTARBPROC glUseProgramObjectARB = nullptr;
    PFNGLVALIDATEPROGRAMARBPROC glValidateProgramARB = nullptr;
    PFNGLUNIFORM1FARBPROC glUniform1fARB = nullptr;
    PFNGLUNIFORM2FARBPROC glUniform2fARB = nullptr;
    PFNGLUNIFORM3FARBPROC glUniform3fARB = nullptr;
    PFNGLUNIFORM4FARBPROC glUniform4fARB = nullptr;
    PFNGLUNIFORM1IARBPROC glUniform1iARB = nullptr;
    PFNGLUNIFORM2IARBPROC glUniform2iARB = nullptr;
    PFNGLUNIFORM3IARBPROC glUniform3iARB = nullptr;
    PFNGLUNIFORM4IARBPROC glUniform4iARB = nullptr;
    PFNGLUNIFORM1FVARBPROC glUniform1fvARB = nullptr;
    PFNGLUNIFORM2FVARBPROC glUniform2fvARB = nullptr;
    PFNGLUNIFORM3FVARBPROC glUniform3fvARB = nullptr;
    PFNGLUNIFORM4FVARBPROC glUniform4fvARB = nullptr;
    PFNGLUNIFORM1IVARBPROC glUniform1ivARB = nullptr;
    PFNGLUNIFORM2IVARBPROC glUniform2ivARB = nullptr;
    PFNGLUNIFORM3IVARBPROC glUniform3ivARB = nullptr;
    PFNGLUNIFORM4IVARBPROC glUniform4ivARB = nullptr;
    PFNGLUNIFORMMATRIX2FVARBPROC glUniformMatrix2fvARB = nullptr;
    PFNGLUNIFORMMATRIX3FVARBPROC glUniformMatrix3fvARB = nullptr;
    PFNGLUNIFORMMATRIX4FVARBPROC glUniformMatrix4fvARB = nullptr;
    PFNGLGETOBJECTPARAMETERFVARBPROC glGetObjectParameterfvARB = nullptr;
    PFNGLGETOBJECTPARAMETERIVARBPROC glGetObjectParameterivARB = nullptr;
    PFNGLGETINFOLOGARBPROC glGetInfoLogARB = nullptr;
    PFNGLGETATTACHEDOBJECTSARBPROC glGetAttachedObjectsARB = nullptr;
    PFNGLGETUNIFORMLOCATIONARBPROC glGetUniformLocationARB = nullptr;
    PFNGLGETACTIVEUNIFORMARBPROC glGetActiveUniformARB = nullptr;
    PFNGLGETUNIFORMFVARBPROC glGetUniformfvARB = nullptr;
    PFNGLGETUNIFORMIVARBPROC glGetUniformivARB = nullptr;
    PFNGLGETSHADERSOURCEARBPROC glGetShaderSourceARB = nullptr;

    // False, fetching nothing, unless GL_ARB_shader_objects,
    // GL_ARB_shading_language_100, GL_ARB_vertex_shader and
    // GL_ARB_fragment_shader are all listed (tested in that order).
    bool load();
};

// The four extensions the shader-object group needs, in test order.
extern const char* const ShaderObjectExtensions[4];

}  // namespace gl
