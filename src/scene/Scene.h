#pragma once
// The one record of everything the user can set about the picture. What a
// frame derives from it (camera matrices, pixel sizes) lives with the frame
// (render::FrameState), never here. The renderer owns it.

#include "image/Texture.h"
#include "model/Model.h"

#include <functional>
#include <memory>
#include <vector>

namespace scene {

// What draws the final render: the OpenGL passes of the live view, or
// Blender's path tracer (see src/cycles).
enum class RenderEngine { OpenGL, Cycles };
constexpr int DefaultRenderSamples = 128;

class Scene {
public:
    std::vector<std::unique_ptr<model::Model>> models;
    int selectedModel = -1;
    int selectedMaterial = -1;
    float backgroundColour[4] = {1, 1, 1, 1};
    float lightPosition[4] = {0, 0.70711f, 0.70711f, 0};
    float floorPlane[4] = {0, 1, 0, 1};
    bool transparentBackground = false;
    bool reflectionEnabled = true;
    bool shadowsEnabled = true;
    bool collisionEnabled = true;
    float lightAmbient[4] = {1, 1, 1, 1};
    float lightDiffuse[4] = {1, 1, 1, 1};
    float lightSpecular[4] = {1, 1, 1, 1};
    bool fullBright = false;
    float cameraRotateY = 0;
    float cameraRotateX = 0;
    float cameraTranslateX = 0;
    float cameraTranslateY = 0;
    float perspective = 2.0f;
    float fov = 90.0f;
    float cameraDistance = 5.0f;
    int shadowBlurCount = 10;
    float shadowOpacity = 0.5f;
    float shadowLength = 1.0f;
    float shadowColour[3] = {0, 0, 0};
    float lightUpDown = 45.0f;
    float lightAround = 0.0f;
    float reflectionLength = 0.5f;
    float reflectionOpacity = 0.5f;
    float renderAspect = 1.0f;
    int renderWidth = 1024;
    int renderHeight = 1024;
    RenderEngine renderEngine = RenderEngine::OpenGL;
    int renderSamples = DefaultRenderSamples;   // Cycles only, 1..65536
    image::Texture backgroundImage;

    // Called whenever the light colours change ("push the light state"). The
    // renderer installs its applyLightState here; without one the values are
    // only stored, so the logic works without a GL context.
    std::function<void()> onLightStateChanged;

    void reset();
    void setLightDirection(float upDown, float around);
    void setLightAmbient(float level);
    void setLightDiffuse(float level);
    void setLightSpecular(float level);
    void setFullBright(bool on);
    void setFieldOfView(float degrees);
    void setShadowBlur(int count);
    void setShadowOpacity(float opacity);
    void setReflectionLength(float length);
    void deleteAllModels();

    // The selected model, or null when none (or the index is stale).
    model::Model* selectedModelPtr() const;
    // The selected material of the selected model, or null.
    model::Material* selectedMaterialPtr() const;

private:
    void pushLightState();
};

}  // namespace scene
