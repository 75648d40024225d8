/*
 * Builds and releases the renderer's GL objects and sets the fixed-function state that its drawing
 * shares: light 0, the material of a part and the viewport. The constructor connects the scene's
 * light hook, resets the scene and then builds programs, framebuffers and fallback textures; the
 * destructor undoes this while the context is still current. Between the two, applyLightState()
 * runs through the hook, and applyMaterial() translates a part's material, or the lack of one,
 * into GL state.
 */
#include "render/Renderer.h"

#include "gl/CapabilityCheck.h"
#include "gl/Extensions.h"
#include "model/Model.h"
#include "platform/Paths.h"
#include "render/ProgramSlots.h"
#include "render/Shaders.h"

#include <algorithm>

namespace render {
namespace {

const char* const SphereMapPath = "./textures/sphere_map.png";

// Stores the location of name i in uniforms[i], the same index slots::slot() returns for that
// name: "modelMatrix" in ShadowNames is 1. The list passed here must therefore be the one the
// drawing code takes its slots from, and `uniforms` needs room for the longest list, 12 names.
template <size_t N>
void buildProgram(gl::ShaderProgram& program, const char* vertex, const char* fragment,
                  const std::array<const char*, N>& uniformNames)
{
    // Compile and link problems are only logged by build(); a program that
    // failed draws nothing, which is what the user would see either way.
    if (!program.build(vertex, fragment))
        return;
    for (size_t i = 0; i < N; ++i)
        program.uniforms[i] = program.uniformLocation(uniformNames[i]);
}

}  // namespace

Renderer::Renderer()
{
    // The hook goes in before reset(), so a light change reported during the reset already reaches
    // GL.
    scene.onLightStateChanged = [this] { applyLightState(); };
    scene.reset();
    buildShadersAndTextures();
}

Renderer::~Renderer()
{
    // The hook captures this, and scene, declared first, is the last member to be destroyed.
    // Clearing it keeps the teardown from calling back into a renderer that is going away.
    scene.onLightStateChanged = nullptr;
    scene.deleteAllModels();
    for (gl::ShaderProgram* p : {&blurVerticalProgram, &blurHorizontalProgram, &litProgram, &litTexturedProgram,
                                 &reflectionProgram, &reflectionTexturedProgram, &shadowProgram,
                                 &shadowTexturedProgram, &downsampleProgram, &depthOnlyProgram}) {
        p->release();
        p->program = 0;
    }
    for (gl::FrameBuffer* f : {&shadowBuffer, &shadowBlurBuffer, &tileBuffer, &downsampleBuffer, &dragBuffer})
        f->release();
    sphereMapTexture.unload();
    defaultDepthTexture.unload();
    defaultNormalTexture.unload();
    scene.backgroundImage.unload();
}

void Renderer::buildShadersAndTextures()
{
    // Runs before anything is built, because the programs below depend on the shader support it
    // checks.
    gl::runCapabilityCheck();
    blurOnProcessor_ = gl::isSoftwareRasteriser();
    drawInPieces_ = blurOnProcessor_;

    (void)shadowBuffer.create(ShadowBufferSize, ShadowBufferSize, false, false);
    (void)shadowBlurBuffer.create(ShadowBufferSize, ShadowBufferSize, false, false);

    using namespace shaders;
    // Both blur programs use the same vertex stage and name list, so one slot number fits either
    // of them.
    buildProgram(blurVerticalProgram, PassThroughVertex, BlurVerticalFragment, slots::BlurNames);
    buildProgram(blurHorizontalProgram, PassThroughVertex, BlurHorizontalFragment, slots::BlurNames);
    buildProgram(litProgram, LitVertex, LitFragment, slots::LitNames);
    buildProgram(litTexturedProgram, LitTexturedVertex, LitTexturedFragment, slots::LitTexturedNames);
    buildProgram(reflectionProgram, ReflectionVertex, ReflectionFragment, slots::ReflectionNames);
    buildProgram(reflectionTexturedProgram, ReflectionTexturedVertex, ReflectionTexturedFragment,
                 slots::ReflectionTexturedNames);
    buildProgram(shadowProgram, ShadowVertex, ShadowFragment, slots::ShadowNames);
    buildProgram(shadowTexturedProgram, ShadowTexturedVertex, ShadowTexturedFragment, slots::ShadowTexturedNames);
    buildProgram(downsampleProgram, PassThroughVertex, DownsampleFragment, slots::DownsampleNames);
    buildProgram(depthOnlyProgram, PassThroughVertex, DepthOnlyFragment, slots::DepthOnlyNames);

    // The program's own files sit beside it, wherever it was started from.
    if (!sphereMapTexture.loadFromFile(platform::resolveProgramPath(SphereMapPath))) {
        // Drop whatever the failed load left, then put one black texel in its place so that there
        // is still a texture to bind.
        sphereMapTexture.unload();
        (void)sphereMapTexture.createSolid(1, 1, 0, 0, 0);
    }
    (void)defaultDepthTexture.createSolid(8, 8, 127, 127, 127);
    (void)defaultNormalTexture.createSolid(8, 8, 127, 127, 255);
}

void Renderer::applyLightState()
{
    glLightfv(GL_LIGHT0, GL_AMBIENT, scene.lightAmbient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, scene.lightDiffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, scene.lightSpecular);
    // GL starts with a light-model ambient of 0.2 per channel, which would brighten lit parts on
    // top of light 0's own ambient.
    const GLfloat black[4] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
}

const model::Material* Renderer::materialOf(const model::Model& model, const model::Mesh& mesh)
{
    // A negative index means no material, and with 3 materials index 3 is already past the end.
    // The result points into the model's list and is no copy, so it must not outlive that list.
    if (mesh.materialIndex < 0 || size_t(mesh.materialIndex) >= model.materials.size())
        return nullptr;
    return &model.materials[size_t(mesh.materialIndex)];
}

void Renderer::applyMaterial(const model::Model& model, int modelIndex, int materialIndex, bool markSelection)
{
    const model::Material* material = nullptr;
    if (materialIndex >= 0 && size_t(materialIndex) < model.materials.size())
        material = &model.materials[size_t(materialIndex)];

    auto set = [](GLenum what, float r, float g, float b, float a) {
        const GLfloat v[4] = {r, g, b, a};
        glMaterialfv(GL_FRONT_AND_BACK, what, v);
    };

    // The grey for lit parts without a material: ambient 0.4 and diffuse 0.6 add up to 1, so a
    // light with both terms at 1 brings a part facing it just to white.
    if (!scene.fullBright && !material) {
        set(GL_AMBIENT, 0.4f, 0.4f, 0.4f, 1);
        set(GL_DIFFUSE, 0.6f, 0.6f, 0.6f, 1);
        set(GL_SPECULAR, 0, 0, 0, 1);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 128);
        glColor4f(1, 1, 1, 1);
        return;
    }

    // Full ambient with black diffuse and specular takes the light's direction out of the shading,
    // which leaves the part evenly lit.
    if (scene.fullBright) {
        // Without a material there is no transparency to take the alpha
        // from: such a part is opaque.
        const float t = material ? material->transparency : 1.0f;
        set(GL_AMBIENT, 1, 1, 1, t);
        set(GL_DIFFUSE, 0, 0, 0, 0);
        set(GL_SPECULAR, 0, 0, 0, t);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 1);
        if (material)
            glColor4f(material->colour[0], material->colour[1], material->colour[2], 1);
        else
            glColor4f(1, 1, 1, 1);
    } else {
        // The material cannot be null here: lit parts without one returned above.
        const float t = material->transparency;
        set(GL_AMBIENT, material->ambient[0], material->ambient[1], material->ambient[2], t);
        // Diffuse alpha 0: the alpha starts from the transparency in the
        // ambient term and only highlights and the environment raise it.
        set(GL_DIFFUSE, material->diffuse[0], material->diffuse[1], material->diffuse[2], 0);
        set(GL_SPECULAR, material->specular[0], material->specular[1], material->specular[2], t);
        // GL refuses exponents outside 0..128 and would keep the previous
        // part's value instead.
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(material->shininess, 0.0f, 128.0f));
        // The part's colour travels as the current colour, apart from the lighting terms. Its
        // alpha stays 1 because the transparency is already in the material's alphas.
        glColor4f(material->colour[0], material->colour[1], material->colour[2], 1);
    }

    // Model and material must both match the selection. The test is switched on here but not off
    // again, so the caller has to disable it before drawing the next part, or that part would be
    // stencilled as well.
    if (markSelection && modelIndex == scene.selectedModel && materialIndex == scene.selectedMaterial)
        glEnable(GL_STENCIL_TEST);
}

void Renderer::setViewSize(int width, int height)
{
    // Viewport and recorded size change together, since drawFrame() expects the viewport to match
    // the size of the frame it draws.
    glViewport(0, 0, width, height);
    view_.width = width;
    view_.height = height;
}

}  // namespace render
