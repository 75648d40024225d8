#pragma once
// Uniform slots of the renderer's programs: the position of each uniform in
// its program's `uniforms`, in the order the names are looked up (Renderer.cpp
// builds the programs from the same lists). Private to the renderer.

#include <array>

namespace render::slots {

inline constexpr std::array BlurNames{"image"};
inline constexpr std::array LitNames{"texEnv", "sphereMapStrength"};
inline constexpr std::array LitTexturedNames{"tex", "texEnv", "sphereMapStrength", "texNormal", "texDepth",
                                             "depthStrength"};
inline constexpr std::array ReflectionNames{"plane",     "length", "intensity",         "eyeVec",
                                            "unreflectedMatrix", "texEnv", "sphereMapStrength", "modelMatrix"};
inline constexpr std::array ReflectionTexturedNames{"plane",  "tex",         "length",    "intensity",
                                                    "eyeVec", "unreflectedMatrix", "texEnv", "sphereMapStrength",
                                                    "texNormal", "texDepth", "depthStrength", "modelMatrix"};
inline constexpr std::array ShadowNames{"length", "modelMatrix"};
inline constexpr std::array ShadowTexturedNames{"length", "tex", "modelMatrix"};
inline constexpr std::array DownsampleNames{"image", "textureWidth", "textureHeight"};
inline constexpr std::array<const char*, 0> DepthOnlyNames{};

// The slot of `name` in a list, resolved at compile time; a misspelt name
// does not compile.
template <size_t N>
consteval int slot(const std::array<const char*, N>& names, const char* name)
{
    for (size_t i = 0; i < N; ++i) {
        const char* a = names[i];
        const char* b = name;
        while (*a && *a == *b) {
            ++a;
            ++b;
        }
        if (*a == *b)
            return int(i);
    }
    throw "unknown uniform";
}

}  // namespace render::slots
