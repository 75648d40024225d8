#pragma once
// GLSL 1.10 sources of the renderer's programs, compiled into the library so
// the desktop program, the headless renderer and the tests draw with the
// same stages. They read the fixed-function state of OpenGL 2.1 (light 0,
// the front material, the current colour, the matrices) that the passes set.

namespace render::shaders {

// Vertex stages.
extern const char* const PassThroughVertex;
extern const char* const LitVertex;
extern const char* const LitTexturedVertex;
extern const char* const ReflectionVertex;
extern const char* const ReflectionTexturedVertex;
extern const char* const ShadowVertex;
extern const char* const ShadowTexturedVertex;

// Fragment stages.
extern const char* const BlurVerticalFragment;
extern const char* const BlurHorizontalFragment;
extern const char* const LitFragment;
extern const char* const LitTexturedFragment;
extern const char* const ReflectionFragment;
extern const char* const ReflectionTexturedFragment;
extern const char* const ShadowFragment;
extern const char* const ShadowTexturedFragment;
extern const char* const DownsampleFragment;
extern const char* const DepthOnlyFragment;

}  // namespace render::shaders
