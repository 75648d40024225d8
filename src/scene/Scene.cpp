/*
 * Changes the scene's settings and reports new light colours to whoever installed the callback.
 * Where a setter limits its argument, a direct write to the public field skips both that limit and
 * the callback. reset, setFullBright and the three level setters go through pushLightState;
 * setLightDirection does not, so a new direction is stored without notice.
 */
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace scene {

// Keeps the models but drops the selection. The light colours are written directly instead of
// through their setters, so the callback runs once, after colours and direction both hold their
// defaults.
void Scene::reset()
{
    selectedModel = -1;
    selectedMaterial = -1;
    backgroundColour[0] = backgroundColour[1] = backgroundColour[2] = backgroundColour[3] = 1.0f;
    floorPlane[0] = 0;
    floorPlane[1] = 1;
    floorPlane[2] = 0;
    floorPlane[3] = 1;
    transparentBackground = false;
    reflectionEnabled = true;
    shadowsEnabled = true;
    collisionEnabled = true;
    for (int i = 0; i < 4; ++i)
        lightAmbient[i] = lightDiffuse[i] = lightSpecular[i] = 1.0f;
    fullBright = false;
    cameraRotateY = 0;
    cameraRotateX = 0;
    cameraTranslateX = 0;
    cameraTranslateY = 0;
    perspective = 2.0f;
    fov = 90.0f;
    cameraDistance = 5.0f;
    shadowBlurCount = 10;
    shadowOpacity = 0.5f;
    shadowLength = 1.0f;
    shadowColour[0] = shadowColour[1] = shadowColour[2] = 0;
    reflectionLength = 0.5f;
    reflectionOpacity = 0.5f;
    renderAspect = 1.0f;
    renderWidth = 1024;
    renderHeight = 1024;
    renderEngine = RenderEngine::OpenGL;
    renderSamples = DefaultRenderSamples;
    setLightDirection(45.0f, 0.0f);
    pushLightState();
    backgroundImage.unload();
}

// Turns two angles in degrees into a unit vector: the sine of the elevation is the height, its
// cosine the horizontal reach that the azimuth splits between x and z. 45 and 0 give (0, 0.70711,
// 0.70711). At 90 the light is overhead and the azimuth hardly matters.
void Scene::setLightDirection(float upDown, float around)
{
    if (upDown > 90.0f)
        upDown = 90.0f;
    if (upDown < -90.0f)
        upDown = -90.0f;
    const double toRadians = std::numbers::pi / 180.0;
    const double elevation = upDown * toRadians;
    const double azimuth = around * toRadians;
    const double c = std::fabs(std::cos(elevation));
    lightPosition[0] = static_cast<float>(std::sin(azimuth) * c);
    lightPosition[1] = static_cast<float>(std::sin(elevation));
    lightPosition[2] = static_cast<float>(std::cos(azimuth) * c);
    // In OpenGL a w of 0 makes this a direction, not a point.
    lightPosition[3] = 0.0f;
    lightUpDown = upDown;
    lightAround = around;
}

namespace {

// Ambient, diffuse and specular share one rule: a grey level, never
// negative, and no change at all while lighting is switched off.
bool setGreyLevel(float colour[4], float level, bool fullBright)
{
    if (fullBright)
        return false;
    if (level < 0.0f)
        level = 0.0f;
    // Alpha stays as it was, and there is no upper limit: 1.5 is stored as given.
    colour[0] = colour[1] = colour[2] = level;
    return true;
}

}  // namespace

void Scene::setLightAmbient(float level)
{
    if (setGreyLevel(lightAmbient, level, fullBright))
        pushLightState();
}

void Scene::setLightDiffuse(float level)
{
    if (setGreyLevel(lightDiffuse, level, fullBright))
        pushLightState();
}

void Scene::setLightSpecular(float level)
{
    if (setGreyLevel(lightSpecular, level, fullBright))
        pushLightState();
}

// Overwrites all three colours both ways, so switching off gives full white levels, not the
// earlier ones. Custom levels must therefore be set after this call, with the flag off.
void Scene::setFullBright(bool on)
{
    const float level = on ? 0.0f : 1.0f;
    for (int i = 0; i < 3; ++i) {
        lightAmbient[i] = 1.0f;
        lightDiffuse[i] = level;
        lightSpecular[i] = level;
    }
    lightAmbient[3] = lightDiffuse[3] = lightSpecular[3] = 1.0f;
    fullBright = on;
    pushLightState();
}

// A perspective projection degenerates at 0 and 180 degrees, so the angle stays a degree clear of
// both.
void Scene::setFieldOfView(float degrees)
{
    fov = std::clamp(degrees, 1.0f, 179.0f);
}

void Scene::setShadowBlur(int count)
{
    shadowBlurCount = std::clamp(count, 0, 100);
}

void Scene::setShadowOpacity(float opacity)
{
    shadowOpacity = std::clamp(opacity, 0.0f, 1.0f);
}

// The result lies in 0.001..1 and is never zero: 0.005 and -2 both become 0.001, while 0.01 is
// kept.
void Scene::setReflectionLength(float length)
{
    // Below the smallest slider step the reflection is meant to all but
    // vanish at the floor, hence 0.001 rather than 0.01.
    reflectionLength = length;
    if (reflectionLength < 0.01f)
        reflectionLength = 0.001f;
    if (reflectionLength > 1.0f)
        reflectionLength = 1.0f;
}

// Destroys the models, so pointers obtained from selectedModelPtr must not be used afterwards. The
// selection indexes are left as they are.
void Scene::deleteAllModels() { models.clear(); }

model::Model* Scene::selectedModelPtr() const
{
    // The sign is tested first because -1 cast to size_t would become a huge index.
    if (selectedModel < 0 || static_cast<size_t>(selectedModel) >= models.size())
        return nullptr;
    return models[static_cast<size_t>(selectedModel)].get();
}

model::Material* Scene::selectedMaterialPtr() const
{
    model::Model* m = selectedModelPtr();
    if (!m || selectedMaterial < 0 || static_cast<size_t>(selectedMaterial) >= m->materials.size())
        return nullptr;
    return &m->materials[static_cast<size_t>(selectedMaterial)];
}

// Calling an empty std::function throws, so the test lets a scene work with no callback installed.
void Scene::pushLightState()
{
    if (onLightStateChanged)
        onLightStateChanged();
}

}  // namespace scene
