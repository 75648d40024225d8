// The renderer's setup: programs and their uniforms, fixed textures, the
// light state and the material table.
#include "RenderTestSupport.h"

#include "platform/Paths.h"

#include <filesystem>
#include <initializer_list>

using render_test::RendererTest;

namespace {

// An own class gives these tests their suite name, which also becomes part of each test's
// temporary folder name.
class RendererSetup : public RendererTest {};

struct ProgramCase {
    const char* name;
    // The number of uniform slots, counted from 0, that must hold a location; the slots after them
    // must stay 0. A uniform added to a program has to be counted here too.
    int uniformCount;
};

const ProgramCase Programs[] = {
    {"blurVertical", 1}, {"blurHorizontal", 1}, {"lit", 2},           {"litTextured", 6},    {"reflection", 8},
    {"reflectionTextured", 12}, {"shadow", 2}, {"shadowTextured", 3}, {"downsample", 3}, {"depthOnly", 0},
};

// Reads the state back from GL, so the checks see what applyMaterial really set. Colours fill all
// four values; GL_SHININESS fills only the first, and the rest stay 0.
std::array<float, 4> material(GLenum what)
{
    std::array<float, 4> v{};
    glGetMaterialfv(GL_FRONT, what, v.data());
    return v;
}

std::array<float, 4> currentColour()
{
    std::array<float, 4> v{};
    glGetFloatv(GL_CURRENT_COLOR, v.data());
    return v;
}

void expectNear(const std::array<float, 4>& actual, std::initializer_list<float> expected, const char* what)
{
    size_t i = 0;
    // Only as many components as are listed get compared, at most four. The message prints i - 1
    // because the index has already moved on by the time the text is built.
    for (float e : expected)
        EXPECT_NEAR(actual[i++], e, 1e-5) << what << " component " << i - 1;
}

// Leaves the texture bound. The size is asked from GL and not taken from the caller, so a test can
// compare it with the size it expects.
std::vector<uint8_t> texels(GLuint texture, int& width, int& height)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<uint8_t> data(size_t(width) * height * 4);
    // The buffer is sized for rows without padding. A larger alignment could make GL pad them and
    // write past its end: at 8, the 4-byte rows of a texture one texel wide would be spaced 8
    // bytes apart.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, data.data());
    return data;
}

TEST_F(RendererSetup, EveryProgramLinksAndFindsEveryUniform)
{
    for (const ProgramCase& c : Programs) {
        const gl::ShaderProgram& p = access().program(c.name);
        // Stops the test here, since there is no point in asking for the link status or the
        // uniforms of program 0.
        ASSERT_NE(p.program, 0u) << c.name;
        GLint linked = 0;
        p.functions.glGetObjectParameterivARB(p.program, GL_OBJECT_LINK_STATUS_ARB, &linked);
        EXPECT_EQ(linked, GL_TRUE) << c.name;
        // Every uniform the passes set is used by the stages; -1 would mean
        // a misspelt name or a term the compiler found to have no effect.
        for (int i = 0; i < c.uniformCount; ++i)
            EXPECT_GE(p.uniforms[i], 0) << c.name << " slot " << i;
        // Catches a table count that is too low: a location stored past the count shows up here,
        // unless that location is itself 0.
        for (int i = c.uniformCount; i < 16; ++i)
            EXPECT_EQ(p.uniforms[i], 0) << c.name << " unused slot " << i;
    }
}

TEST_F(RendererSetup, FixedTexturesAndShadowBuffers)
{
    // Both shadow buffers are 256 x 256 and carry no depth buffer.
    for (const gl::FrameBuffer* fb : {&access().shadowBuffer(), &access().shadowBlurBuffer()}) {
        EXPECT_NE(fb->framebuffer, 0u);
        EXPECT_EQ(fb->depthBuffer, 0u);
        EXPECT_EQ(fb->width, 256);
        EXPECT_EQ(fb->height, 256);
    }
    struct Case {
        const image::Texture* texture;
        int size;
        uint8_t rgb[3];
    } cases[] = {{&access().defaultDepthTexture(), 8, {127, 127, 127}},
                 {&access().defaultNormalTexture(), 8, {127, 127, 255}},
                 // No sphere map beside the program: a black environment.
                 {&access().sphereMapTexture(), 1, {0, 0, 0}}};
    // Each texel is checked, not just the first, so a texture that is only partly filled fails as
    // well. Alpha is not compared.
    for (const Case& c : cases) {
        int w = 0, h = 0;
        std::vector<uint8_t> data = texels(c.texture->textureId, w, h);
        EXPECT_EQ(w, c.size);
        EXPECT_EQ(h, c.size);
        for (size_t i = 0; i < data.size(); i += 4) {
            EXPECT_EQ(data[i], c.rgb[0]);
            EXPECT_EQ(data[i + 1], c.rgb[1]);
            EXPECT_EQ(data[i + 2], c.rgb[2]);
        }
    }
    // The fallback is a real texture with an id, yet loaded stays false; that flag is how the two
    // are told apart.
    EXPECT_FALSE(access().sphereMapTexture().loaded);
    EXPECT_FALSE(renderer->viewFrame().tiled());
    EXPECT_FALSE(renderer->viewFrame().offscreen);
}

TEST_F(RendererSetup, SphereMapIsFoundBesideTheProgramWhateverTheWorkingDirectory)
{
    // The fixture's renderer was built while this folder was still empty, so writing the map now
    // does not change it. That is why a second renderer is built below.
    std::filesystem::create_directories(folder + "/textures");
    testing_support::RgbaImage map;
    map.width = map.height = 4;
    map.rgba.assign(4 * 4 * 4, 0);
    // Pure green with full alpha, so the picture cannot be mistaken for the black fallback.
    for (size_t i = 0; i < map.rgba.size(); i += 4) {
        map.rgba[i + 1] = 200;
        map.rgba[i + 3] = 255;
    }
    render_test::writeTestPng(folder + "/textures/sphere_map.png", map);
    const std::string programFolder = platform::programFolder();
    // The folder only has to be set while the constructor runs; it is put back before the checks,
    // so a failing check cannot leave it changed.
    platform::setProgramFolder(folder);
    render::Renderer other;
    platform::setProgramFolder(programFolder);
    EXPECT_TRUE(render::RendererTestAccess(other).sphereMapTexture().loaded);
    // The fallback is 1 texel wide, so a width of 4 shows that the file was used.
    EXPECT_EQ(render::RendererTestAccess(other).sphereMapTexture().width, 4);
}

TEST_F(RendererSetup, LightStateFollowsTheSceneSetters)
{
    // No frame is drawn between setting and reading, so the setters themselves must pass the
    // values on to GL.
    scene().setLightAmbient(0.3f);
    scene().setLightDiffuse(0.6f);
    std::array<float, 4> v{};
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, v.data());
    expectNear(v, {0.3f, 0.3f, 0.3f, 1}, "ambient");
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, v.data());
    expectNear(v, {0.6f, 0.6f, 0.6f, 1}, "diffuse");
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, v.data());
    expectNear(v, {0, 0, 0, 1}, "light model ambient");

    // Full bright overrides the 0.3 and 0.6 set above: the ambient light goes to 1 while diffuse
    // and specular go to 0, so the light's direction no longer matters.
    scene().setFullBright(true);
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, v.data());
    expectNear(v, {0, 0, 0, 1}, "full-bright diffuse");
    glGetLightfv(GL_LIGHT0, GL_SPECULAR, v.data());
    expectNear(v, {0, 0, 0, 1}, "full-bright specular");
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, v.data());
    expectNear(v, {1, 1, 1, 1}, "full-bright ambient");
}

TEST_F(RendererSetup, MaterialTable)
{
    auto box = render_test::plainBox(1, 1, 1, {0.2f, 0.4f, 0.6f}, 0.5f);
    model::Material& m = box->materials[0];
    // The arrays carry alpha 0.9 while the box has transparency 0.5. The two differ on purpose, so
    // an alpha copied from the arrays would fail the checks below.
    const float ambient[4] = {0.1f, 0.2f, 0.3f, 0.9f}, diffuse[4] = {0.4f, 0.5f, 0.6f, 0.9f},
                specular[4] = {0.7f, 0.8f, 0.9f, 0.9f};
    std::copy(ambient, ambient + 4, m.ambient);
    std::copy(diffuse, diffuse + 4, m.diffuse);
    std::copy(specular, specular + 4, m.specular);
    m.shininess = 40;

    // Lit with a material: its colours, transparency as ambient and specular
    // alpha, diffuse alpha 0; the tint as the current colour.
    access().applyMaterial(*box, 0, 0, false);
    expectNear(material(GL_AMBIENT), {0.1f, 0.2f, 0.3f, 0.5f}, "lit ambient");
    expectNear(material(GL_DIFFUSE), {0.4f, 0.5f, 0.6f, 0}, "lit diffuse");
    expectNear(material(GL_SPECULAR), {0.7f, 0.8f, 0.9f, 0.5f}, "lit specular");
    EXPECT_FLOAT_EQ(material(GL_SHININESS)[0], 40);
    expectNear(currentColour(), {0.2f, 0.4f, 0.6f, 1}, "lit colour");

    // Lit without a material (-1, or an index the model lacks).
    for (int index : {-1, 17}) {
        access().applyMaterial(*box, 0, index, false);
        expectNear(material(GL_AMBIENT), {0.4f, 0.4f, 0.4f, 1}, "default ambient");
        expectNear(material(GL_DIFFUSE), {0.6f, 0.6f, 0.6f, 1}, "default diffuse");
        expectNear(material(GL_SPECULAR), {0, 0, 0, 1}, "default specular");
        EXPECT_FLOAT_EQ(material(GL_SHININESS)[0], 128);
        expectNear(currentColour(), {1, 1, 1, 1}, "default colour");
    }

    // Full bright: only the ambient term is left, the tint still applies.
    scene().setFullBright(true);
    // The same material as in the first check, now with its own ambient, diffuse and specular
    // colours ignored. Its transparency of 0.5 still arrives as the ambient and specular alpha, so
    // a see-through part stays see-through.
    access().applyMaterial(*box, 0, 0, false);
    expectNear(material(GL_AMBIENT), {1, 1, 1, 0.5f}, "full-bright ambient");
    expectNear(material(GL_DIFFUSE), {0, 0, 0, 0}, "full-bright diffuse");
    expectNear(material(GL_SPECULAR), {0, 0, 0, 0.5f}, "full-bright specular");
    EXPECT_FLOAT_EQ(material(GL_SHININESS)[0], 1);
    expectNear(currentColour(), {0.2f, 0.4f, 0.6f, 1}, "full-bright colour");

    // Without a material there is no transparency to pass on, so the alpha is 1 and the tint
    // white, as in the lit case.
    access().applyMaterial(*box, 0, -1, false);
    expectNear(material(GL_AMBIENT), {1, 1, 1, 1}, "full-bright ambient without material");
    expectNear(material(GL_SPECULAR), {0, 0, 0, 1}, "full-bright specular without material");
    expectNear(currentColour(), {1, 1, 1, 1}, "full-bright colour without material");
}

TEST_F(RendererSetup, SelectionStencilOnlyForTheSelectedPartWhenAsked)
{
    auto box = render_test::plainBox(1, 1, 1, {1, 1, 1});
    // The selection is model 2, material 1. The box is handed over directly and is not in the
    // scene, so only the indices passed to applyMaterial are compared with it.
    scene().selectedModel = 2;
    scene().selectedMaterial = 1;
    struct Case {
        int model;
        int material;
        bool mark;
        bool fullBright;
        bool stencil;
    } cases[] = {{2, 1, true, false, true},   {2, 1, false, false, false}, {2, 0, true, false, false},
                 {1, 1, true, false, false},  {2, 1, true, true, true}};
    for (const auto& c : cases) {
        scene().setFullBright(c.fullBright);
        // Cleared before each case, so a stencil test left on by the case before cannot pass for
        // one switched on by this call.
        glDisable(GL_STENCIL_TEST);
        access().applyMaterial(*box, c.model, c.material, c.mark);
        EXPECT_EQ(glIsEnabled(GL_STENCIL_TEST) == GL_TRUE, c.stencil)
            << "model " << c.model << " material " << c.material << " mark " << c.mark;
    }
    // The last case leaves the stencil test on; it is switched off so that it does not affect
    // later drawing in the shared context.
    glDisable(GL_STENCIL_TEST);
}

TEST_F(RendererSetup, DestructionReleasesEverything)
{
    // With a model in the scene, the renderer is destroyed while it still owns something.
    add(render_test::plainBox(1, 1, 1, {1, 1, 1}));
    // The ids are copied first, because the objects that hold them are gone after the reset.
    const GLuint sphereMap = access().sphereMapTexture().textureId;
    const GLuint shadow = access().shadowBuffer().colourTexture;
    // Shows that the id names a live texture beforehand; otherwise the check after the reset would
    // pass without anything having been released.
    ASSERT_TRUE(glIsTexture(sphereMap));
    renderer.reset();
    EXPECT_FALSE(glIsTexture(sphereMap));
    EXPECT_FALSE(glIsTexture(shadow));
}

}  // namespace
