#include "model/Material.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace model {
namespace {

// Hands the framebuffer's names over and leaves the source empty, so that
// only one material ever releases them.
void takeFrameBuffer(gl::FrameBuffer& target, gl::FrameBuffer& source)
{
    target = source;
    source.framebuffer = 0;
    source.depthBuffer = 0;
    source.colourTexture = 0;
    source.width = 0;
    source.height = 0;
}

}  // namespace

Material::~Material() { normalMap.release(); }

Material::Material(Material&& other) noexcept { *this = std::move(other); }

Material& Material::operator=(Material&& other) noexcept
{
    if (this != &other) {
        copySettings(other);
        texture = std::move(other.texture);
        envTexture = std::move(other.envTexture);
        depthTexture = std::move(other.depthTexture);
        normalMap.release();
        takeFrameBuffer(normalMap, other.normalMap);
    }
    return *this;
}

void Material::copySettings(const Material& source)
{
    name = source.name;
    textureFile = source.textureFile;
    std::copy(std::begin(source.colour), std::end(source.colour), colour);
    std::copy(std::begin(source.ambient), std::end(source.ambient), ambient);
    std::copy(std::begin(source.diffuse), std::end(source.diffuse), diffuse);
    std::copy(std::begin(source.specular), std::end(source.specular), specular);
    shininess = source.shininess;
    transparency = source.transparency;
    twoSided = source.twoSided;
    envStrength = source.envStrength;
    depthStrength = source.depthStrength;
}

void Material::assignFrom(const Material& source)
{
    copySettings(source);
    // Each material owns its GL textures: load the same files again, vector
    // artwork at the size it was drawn at.
    auto reload = [](image::Texture& target, const image::Texture& from) {
        if (!from.path.empty())
            (void)target.loadFromFile(from.path, from.vectorSide);
    };
    reload(texture, source.texture);
    reload(envTexture, source.envTexture);
    reload(depthTexture, source.depthTexture);
}

}  // namespace model
