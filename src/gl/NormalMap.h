#pragma once
// The normal-map program: turns a height texture into a tangent-space normal
// map on the GPU (a Sobel filter over the grey value).

#include "gl/FrameBuffer.h"
#include "gl/ShaderProgram.h"

namespace gl {

// Builds the program and fills its slots in the order "image",
// "textureWidth", "textureHeight".
bool buildNormalMapProgram(ShaderProgram& program);

// Renders the normal map of `heightTexture` (width x height texels) into
// `target`, creating target's colour texture with mipmaps and its framebuffer
// first when it has none. Leaves matrices, viewport and program as they were
// and the view target bound.
void renderNormalMap(const ShaderProgram& program, GLuint heightTexture, int width, int height, FrameBuffer& target);

}  // namespace gl
