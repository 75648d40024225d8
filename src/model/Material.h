#pragma once
// The surface settings of one part of a model: what the user dresses.

#include "gl/FrameBuffer.h"
#include "image/Texture.h"

#include <string>

namespace model {

class Material {
public:
    std::string name;
    std::string textureFile;   // as the model file names it, relative to its folder
    float ambient[4] = {0.6f, 0.6f, 0.6f, 1.0f};
    float diffuse[4] = {0.4f, 0.4f, 0.4f, 1.0f};
    float specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float colour[3] = {1.0f, 1.0f, 1.0f};
    float shininess = 128.0f;
    float transparency = 1.0f;   // 1 = opaque
    int twoSided = 1;
    float envStrength = 0.0f;
    float depthStrength = 0.0f;
    image::Texture texture;       // base (cover artwork)
    image::Texture envTexture;    // sphere map
    image::Texture depthTexture;  // height map for the depth effect
    gl::FrameBuffer normalMap;    // derived from depthTexture by buildNormalMaps

    Material() = default;
    ~Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;
    // Hands the GL objects over; the source keeps none.
    Material(Material&& other) noexcept;
    Material& operator=(Material&& other) noexcept;

    // Copies every setting and loads the source's three texture files again
    // (GL textures are never shared); the normal map is not copied.
    void assignFrom(const Material& source);

private:
    // Every field but the three textures and the normal map.
    void copySettings(const Material& source);
};

}  // namespace model
