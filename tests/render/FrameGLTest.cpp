// The passes of a frame: scene pictures against baselines, and the effects
// that can be measured directly (reflection fade, shadow blur, pass order of
// transparent parts, checkerboard, background crop, editing aids).
#include "RenderTestSupport.h"

#include "gl/Extensions.h"
#include "gl/ViewTarget.h"

#include <functional>
#include <set>

using render_test::RendererTest;
using testing_support::matchesBaseline;
using testing_support::RgbaImage;
using testing_support::Tolerance;

namespace {

// llvmpipe draws the same picture every time; the slack is for rasterisation
// differences of other Mesa versions along edges and grid lines.
const Tolerance SceneTolerance{16, 0.01, 1.5};

// A framebuffer with 4 samples a pixel, as a window may have, bound while
// it lives.
class MultisampledTarget {
public:
    MultisampledTarget(int width, int height) : width_(width), height_(height)
    {
        const auto storage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC>(
            gl::getProcAddress("glRenderbufferStorageMultisampleEXT"));
        blit_ = reinterpret_cast<PFNGLBLITFRAMEBUFFEREXTPROC>(gl::getProcAddress("glBlitFramebufferEXT"));
        if (!storage || !blit_ || !gl::hasExtension("GL_EXT_framebuffer_multisample") || !f_.load())
            return;
        f_.glGenRenderbuffersEXT(2, buffers_);
        f_.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, buffers_[0]);
        storage(GL_RENDERBUFFER_EXT, 4, GL_RGBA8, width, height);
        f_.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, buffers_[1]);
        storage(GL_RENDERBUFFER_EXT, 4, GL_DEPTH24_STENCIL8_EXT, width, height);
        f_.glGenFramebuffersEXT(1, &framebuffer);
        bind();
        f_.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, buffers_[0]);
        f_.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, buffers_[1]);
        f_.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                        buffers_[1]);
        EXPECT_EQ(f_.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
        GLint samples = 0;
        glGetIntegerv(GL_SAMPLES, &samples);
        EXPECT_GT(samples, 1);
    }
    ~MultisampledTarget()
    {
        if (framebuffer)
            f_.glDeleteFramebuffersEXT(1, &framebuffer);
        if (buffers_[0])
            f_.glDeleteRenderbuffersEXT(2, buffers_);
    }
    bool made() const { return framebuffer != 0; }
    void bind() { f_.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer); }
    // Resolved into the view target, as a window shows it; this target is
    // bound again.
    RgbaImage resolved(const gl::HeadlessContext& context)
    {
        f_.glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, framebuffer);
        f_.glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, gl::viewTargetFramebuffer());
        blit_(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl::bindViewTarget();
        RgbaImage image = render_test::viewTargetImage(context);
        for (size_t i = 3; i < image.rgba.size(); i += 4)
            image.rgba[i] = 255;
        bind();
        return image;
    }

    GLuint framebuffer = 0;

private:
    gl::FramebufferFunctions f_;
    PFNGLBLITFRAMEBUFFEREXTPROC blit_ = nullptr;
    GLuint buffers_[2] = {0, 0};
    int width_, height_;
};

class Frame : public RendererTest {
protected:
    // A light box on the floor with its shadow thrown to the side, nothing
    // else casting one.
    void shadowScene()
    {
        add(render_test::plainBox(1.5f, 1, 1, {0.9f, 0.9f, 0.9f}));
        scene().cameraRotateX = 35;
        scene().reflectionEnabled = false;
        scene().setLightDirection(55, 60);
        setView(160, 120);
    }
    // The shadow buffer's texels, RGBA, bottom row first.
    std::vector<uint8_t> shadowMask()
    {
        std::vector<uint8_t> texels(256 * 256 * 4);
        glBindTexture(GL_TEXTURE_2D, access().shadowBuffer().colourTexture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        return texels;
    }
};

bool near(const uint8_t* pixel, std::array<int, 3> rgb, int slack)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(pixel[c]) - rgb[size_t(c)]) > slack)
            return false;
    return true;
}

std::string describe(const uint8_t* p)
{
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ", " +
           std::to_string(p[3]) + ")";
}

int countRedPixels(const RgbaImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            n += near(image.at(x, y), {255, 0, 0}, 30);
    return n;
}

TEST_F(Frame, DemoSceneLiveAndFinal)
{
    add(render_test::demoBox(folder));
    render_test::useDemoView(scene());
    setView(200, 150);
    EXPECT_TRUE(matchesBaseline(liveFrame(), "render_demo_live", SceneTolerance));
    EXPECT_TRUE(matchesBaseline(finalRender(160, 120), "render_demo_final", SceneTolerance));
}

// A mesh of more vertices than a buffer takes is drawn a chunk at a time,
// each chunk with its own arrays: the demo box with every part led by
// nearly a chunk of empty triangles (its real ones straddle two buffers)
// looks exactly as the demo box does, in every pass.
TEST_F(Frame, MeshesInSeveralBuffersDrawAsInOne)
{
    auto padded = [this](bool pad) {
        auto box = render_test::demoBox(folder);
        for (model::Mesh& mesh : box->meshes) {
            if (pad) {
                const int extra = model::Mesh::ChunkVertices - 3;
                auto lead = [extra](std::vector<float>& values, int components) {
                    if (values.empty())
                        return;
                    std::vector<float> leading;
                    for (int v = 0; v < extra; ++v)
                        leading.insert(leading.end(), values.begin(), values.begin() + components);
                    values.insert(values.begin(), leading.begin(), leading.end());
                };
                lead(mesh.positions, 3);
                lead(mesh.normals, 3);
                lead(mesh.texCoords, 2);
                mesh.vertexCount += extra;
                EXPECT_EQ(mesh.chunkCount(), 2);
            }
            // Both boxes make their tangent frames from the same positions.
            mesh.tangents.clear();
            mesh.bitangents.clear();
        }
        box->uploadBuffers();
        return box;
    };
    render_test::useDemoView(scene());
    setView(200, 150);
    add(padded(false));
    const RgbaImage live = liveFrame();
    const RgbaImage final = finalRender(160, 120);
    scene().deleteAllModels();
    add(padded(true));
    EXPECT_TRUE(liveFrame().rgba == live.rgba);
    EXPECT_TRUE(finalRender(160, 120).rgba == final.rgba);
}

TEST_F(Frame, WithoutModelsOnlyBackgroundGridAndBars)
{
    scene().backgroundColour[0] = 0.25f;
    scene().backgroundColour[1] = 0.5f;
    scene().backgroundColour[2] = 0.75f;
    scene().renderAspect = 0.5f;
    setView(200, 100);
    const RgbaImage live = liveFrame();
    EXPECT_TRUE(matchesBaseline(live, "render_empty_live", SceneTolerance));
    // An output half as wide as high in a 2:1 view: bars of (200 - 50) / 2.
    EXPECT_TRUE(near(live.at(74, 10), {51, 102, 153}, 2)) << describe(live.at(74, 10));
    EXPECT_TRUE(near(live.at(75, 10), {64, 128, 191}, 2)) << describe(live.at(75, 10));
    EXPECT_TRUE(near(live.at(124, 10), {64, 128, 191}, 2)) << describe(live.at(124, 10));
    EXPECT_TRUE(near(live.at(125, 10), {51, 102, 153}, 2)) << describe(live.at(125, 10));

    // The final render has no editing aids: every pixel is the background.
    const RgbaImage final = finalRender(40, 20);
    for (int y = 0; y < final.height; ++y)
        for (int x = 0; x < final.width; ++x)
            ASSERT_TRUE(near(final.at(x, y), {64, 128, 191}, 1)) << x << ", " << y << " " << describe(final.at(x, y));
}

TEST_F(Frame, WideOutputDrawsNoBars)
{
    scene().renderAspect = 4;
    setView(200, 100);
    const RgbaImage live = liveFrame();
    EXPECT_TRUE(near(live.at(2, 10), {255, 255, 255}, 0)) << describe(live.at(2, 10));
    EXPECT_TRUE(near(live.at(197, 10), {255, 255, 255}, 0)) << describe(live.at(197, 10));
}

// A tall dark post seen level from the front: its mirror image runs down
// from the floor line, and rows further down show points higher up the post.
TEST_F(Frame, ReflectionFadesOutAtTwiceTheLengthAboveTheFloor)
{
    add(render_test::plainBox(0.3f, 2, 0.3f, {0.1f, 0.1f, 0.6f}));
    scene().shadowsEnabled = false;
    scene().reflectionOpacity = 1;
    setView(120, 240);
    // Rows (from the top) where mirrored points of a height h show, from
    // the projection: y = -1 - h at the post's distance of about 7 units.
    auto rowOf = [](float h) {
        const float ndc = 2.5f * (-1 - h) / 6.85f;
        return int((1 - ndc) / 2 * 240);
    };
    const int nearFloor[2] = {rowOf(0.1f), rowOf(0.3f)};
    const int pastOne[2] = {rowOf(1.05f), rowOf(1.35f)};

    scene().reflectionEnabled = false;
    const RgbaImage without = liveFrame();
    scene().reflectionEnabled = true;

    struct Case {
        float length;
        bool visiblePastOneUnit;
    } cases[] = {{0.5f, false}, {1.0f, true}};
    for (const Case& c : cases) {
        scene().setReflectionLength(c.length);
        const RgbaImage with = liveFrame();
        if (c.length == 0.5f) {
            EXPECT_TRUE(matchesBaseline(with, "render_reflection_fade", SceneTolerance));
        }
        EXPECT_GT(render_test::rowBandDifference(with, without, nearFloor[0], nearFloor[1]), 2.0)
            << "length " << c.length;
        const double past = render_test::rowBandDifference(with, without, pastOne[0], pastOne[1]);
        if (c.visiblePastOneUnit)
            EXPECT_GT(past, 0.5) << "length " << c.length;
        else
            EXPECT_EQ(past, 0.0) << "length " << c.length;
    }
}

TEST_F(Frame, ReflectedEyeIsNormalisedWithTheApproximateRoot)
{
    // Level camera: the floor's normal is the eye's up, so the eye vector
    // (0, 0, 1) mirrors onto itself; the one Newton step leaves it at
    // 0.99831 rather than 1, as every normalisation in the program does.
    liveFrame();
    const float* eye = renderer->viewFrame().reflectedEyeVector;
    EXPECT_NEAR(eye[0], 0, 1e-6);
    EXPECT_NEAR(eye[1], 0, 1e-6);
    EXPECT_NEAR(eye[2], model::fastInverseSqrt(1), 1e-6);
    EXPECT_NEAR(eye[2], 0.99831f, 1e-5);
}

TEST_F(Frame, ShadowBlurSoftensTheMask)
{
    shadowScene();
    struct Case {
        int blur;
        const char* baseline;
    } cases[] = {{0, "render_shadow_blur0"}, {100, "render_shadow_blur100"}};
    for (const Case& c : cases) {
        scene().setShadowBlur(c.blur);
        EXPECT_TRUE(matchesBaseline(liveFrame(), c.baseline, SceneTolerance));

        const std::vector<uint8_t> mask = shadowMask();
        std::set<int> levels;
        int covered = 0;
        for (size_t i = 3; i < mask.size(); i += 4) {
            levels.insert(mask[i]);
            covered += mask[i] > 0;
        }
        EXPECT_GT(covered, 500) << "blur " << c.blur;
        if (c.blur == 0) {
            // A hard silhouette: nothing, or the shadow opacity (0.5 may
            // round either way).
            for (int level : levels)
                EXPECT_TRUE(level == 0 || std::abs(level - 128) <= 1) << "blur 0 has level " << level;
        } else {
            EXPECT_GT(levels.size(), 40u) << "blur " << c.blur;
        }
    }
}

// On a software rasteriser the blur runs on the processor: the mask must
// come out as the blur stages make it, also where the shadow reaches the
// mask's edge and for the half-size mask of a drag. The stages round to
// whole levels after each of their passes, which cuts the faint fringe
// away pass by pass (at blur 100 they have lost 6 % of the shadow); the
// processor keeps fractions between the rounds, so the shadow keeps its
// whole coverage and differs from the stages' only in that fringe.
TEST_F(Frame, ShadowBlurOnTheProcessorMatchesTheBlurStages)
{
    shadowScene();
    struct Case {
        int blur;
        bool dragging;
        float cameraDistance;   // close: the shadow runs past the mask's edges
        int worstLevels;        // in the mask, between stages and processor
    } cases[] = {{1, false, 5, 1},  {10, false, 5, 3},  {45, true, 5, 3},
                 {45, false, 5, 9}, {100, false, 5, 20}, {45, false, 0.5f, 12}};
    double sharpCoverage = 0;
    for (const Case& c : cases) {
        scene().setShadowBlur(c.blur);
        scene().cameraDistance = c.cameraDistance;
        renderer->setDragging(c.dragging);
        std::vector<uint8_t> made[2];
        RgbaImage frames[2];
        for (bool processor : {false, true}) {
            access().blurOnProcessor(processor);
            access().forgetShadowMask();
            frames[processor] = liveFrame();
            made[processor] = shadowMask();
        }
        int worst = 0, edge = 0;
        double sum = 0, coverage = 0;
        for (size_t i = 0; i < made[0].size(); ++i) {
            const int d = std::abs(int(made[0][i]) - int(made[1][i]));
            worst = std::max(worst, d);
            sum += d;
            if (i % 4 != 3)
                continue;
            EXPECT_EQ(made[1][i - 1], 255);   // the mask's colour stays white
            coverage += made[1][i];
            const size_t texel = i / 4;
            if ((texel % 256 == 0 || texel / 256 == 0) && made[1][i] > 0)
                ++edge;
        }
        const std::string what = "blur " + std::to_string(c.blur) + (c.dragging ? " dragging" : "") +
                                 " distance " + std::to_string(c.cameraDistance);
        EXPECT_LE(worst, c.worstLevels) << what;
        EXPECT_LT(sum / double(made[0].size() / 4), 2.0) << what;
        const testing_support::ImageDifference d = testing_support::compareImages(frames[0], frames[1], 3);
        EXPECT_LE(d.maxChannel, c.worstLevels) << what;
        EXPECT_LT(d.mean, 1.0) << what;
        if (c.blur == 1) {
            sharpCoverage = coverage;
        } else if (!c.dragging && c.cameraDistance == 5) {
            EXPECT_NEAR(coverage / sharpCoverage, 1.0, 0.005) << what;
        }
        if (c.cameraDistance < 1) {
            EXPECT_GT(edge, 0) << what << ": the shadow should reach the edge";
        }
    }
    renderer->setDragging(false);
}

// The blurred mask is kept from frame to frame while nothing it is made
// from changes, and made again on every change that moves the shadow: each
// frame after a change must equal the one drawn with the mask made afresh.
TEST_F(Frame, TheShadowMaskIsKeptUntilSomethingItIsMadeFromChanges)
{
    model::Model& box = add(render_test::demoBox(folder));
    render_test::useDemoView(scene());
    scene().reflectionEnabled = false;
    setView(120, 90);
    render::PassTimer timer;
    renderer->setPassTimer(&timer);
    auto masksMade = [&] { return timer.figures(render::TimedPass::ShadowMask).count; };

    // A clear-alpha cover: the textured shadow stage reads its alpha.
    RgbaImage clear;
    clear.width = clear.height = 4;
    clear.rgba.assign(4 * 4 * 4, 0);
    const std::string clearCover = render_test::writeTestPng(folder + "/clear.png", clear);

    struct Case {
        const char* change;
        bool remakes;
        std::function<void()> apply;
    } cases[] = {
        {"nothing", false, [] {}},
        {"a selection", false, [&] { scene().selectedModel = scene().selectedMaterial = 0; }},
        {"the shadow colour", false, [&] { scene().shadowColour[0] = 0.5f; }},
        {"the light", true, [&] { scene().setLightDirection(30, 120); }},
        {"the shadow length", true, [&] { scene().shadowLength = 0.6f; }},
        {"the opacity", true, [&] { scene().setShadowOpacity(0.8f); }},
        {"the blur", true, [&] { scene().setShadowBlur(3); }},
        {"the camera", true, [&] { scene().cameraRotateY += 20; }},
        {"the model's place", true, [&] { box.translateX = 0.4f; }},
        {"the model's turn", true, [&] { box.rotateY = 50; }},
        {"the cover", true, [&] { ASSERT_TRUE(box.materials[0].texture.loadFromFile(clearCover)); }},
        {"the view's shape", true, [&] { setView(90, 120); }},
        {"another model", true, [&] { add(render_test::plainBox(1, 0.5f, 1, {0.5f, 0.5f, 0.5f})).translateZ = 1.5f; }},
        {"no model", true, [&] { scene().deleteAllModels(); }},
    };
    (void)liveFrame();
    for (const Case& c : cases) {
        c.apply();
        const int before = masksMade();
        const RgbaImage kept = liveFrame();
        EXPECT_EQ(masksMade() - before, c.remakes ? 1 : 0) << c.change;
        access().forgetShadowMask();
        const RgbaImage fresh = liveFrame();
        EXPECT_EQ(testing_support::compareImages(kept, fresh, 0).maxChannel, 0) << c.change;
    }

    // One mask serves every tile of a final render.
    add(render_test::demoBox(folder));
    renderer->renderbufferLimitOverride = 256;
    const int before = masksMade();
    (void)finalRender(64, 64);   // 2 x 2 tiles
    EXPECT_EQ(masksMade() - before, 1);
    renderer->setPassTimer(nullptr);
}

// A repaint with nothing changed shows the view's last frame again, also
// over whatever the target held meanwhile; any change that shows is drawn:
// each frame after a change must equal the one drawn afresh.
TEST_F(Frame, ARepaintWithoutChangeShowsTheLastFrameAndEveryChangeIsDrawn)
{
    model::Model& box = add(render_test::demoBox(folder));
    render_test::useDemoView(scene());
    setView(120, 90);
    render::PassTimer timer;
    renderer->setPassTimer(&timer);
    auto framesDrawn = [&] { return timer.figures(render::TimedPass::Background).count; };

    RgbaImage green;
    green.width = green.height = 4;
    green.rgba.assign(4 * 4 * 4, 0);
    for (size_t i = 1; i < green.rgba.size(); i += 2)
        green.rgba[i] = 255;
    const std::string picture = render_test::writeTestPng(folder + "/green.png", green);

    struct Case {
        const char* change;
        std::function<void()> apply;
    } cases[] = {
        {"a selection", [&] { scene().selectedModel = scene().selectedMaterial = 0; }},
        {"the background colour", [&] { scene().backgroundColour[2] = 0.2f; }},
        {"the background picture", [&] { ASSERT_TRUE(scene().backgroundImage.loadFromFile(picture)); }},
        {"the shadow colour", [&] { scene().shadowColour[0] = 0.5f; }},
        {"the reflection", [&] { scene().setReflectionLength(0.9f); }},
        {"the light", [&] { scene().setLightDirection(30, 120); }},
        {"the light's colour", [&] { scene().setLightDiffuse(0.4f); }},
        {"the camera", [&] { scene().cameraRotateY += 20; }},
        {"the output's shape", [&] { scene().renderAspect = 2; }},
        {"the model's place", [&] { box.translateX = 0.4f; }},
        {"a material's colour", [&] { box.materials[1].diffuse[1] = 0.9f; }},
        {"the cover", [&] { ASSERT_TRUE(box.materials[0].texture.loadFromFile(picture)); }},
        {"the view's size", [&] { setView(90, 120); }},
        {"a drag", [&] { renderer->setDragging(true); }},
        {"the drag's end", [&] { renderer->setDragging(false); }},
        {"another model", [&] { add(render_test::plainBox(1, 0.5f, 1, {0.5f, 0.5f, 0.5f})).translateZ = 1.5f; }},
        {"no model", [&] { scene().deleteAllModels(); }},
    };
    RgbaImage last = liveFrame();
    for (const Case& c : cases) {
        // Nothing changed: the same picture without drawing, even after
        // the target was painted over (a picking image, a window's swap).
        gl::bindViewTarget();
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        int before = framesDrawn();
        EXPECT_EQ(testing_support::compareImages(liveFrame(), last, 0).maxChannel, 0) << "before " << c.change;
        EXPECT_EQ(framesDrawn(), before) << "before " << c.change;

        c.apply();
        before = framesDrawn();
        last = liveFrame();
        EXPECT_EQ(framesDrawn() - before, 1) << c.change;
        access().forgetFrame();
        const RgbaImage fresh = liveFrame();
        EXPECT_EQ(testing_support::compareImages(last, fresh, 0).maxChannel, 0) << c.change;
    }
    renderer->setPassTimer(nullptr);
}

// A drag may draw a soft shadow from a mask of half the resolution: close
// to the full frame, and the frame after the drag is the full one again.
TEST_F(Frame, DragFramesKeepTheShadowsLookAndTheNextFrameIsFull)
{
    add(render_test::demoBox(folder));
    render_test::useDemoView(scene());
    scene().reflectionEnabled = false;
    scene().setShadowBlur(40);
    setView(160, 120);
    const RgbaImage full = liveFrame();
    renderer->setDragging(true);
    const RgbaImage dragged = liveFrame();
    const testing_support::ImageDifference d = testing_support::compareImages(dragged, full, 3);
    EXPECT_GT(d.maxChannel, 0);
    EXPECT_LT(d.maxChannel, 12);
    EXPECT_LT(d.mean, 0.3);
    renderer->setDragging(false);
    EXPECT_EQ(testing_support::compareImages(liveFrame(), full, 0).maxChannel, 0);
}

// Into a multisampled target (the desktop program's window) a drag frame is
// drawn with one sample a pixel and copied in: with a sharp shadow it is
// exactly the frame a single-sample target gets, and the target stays bound.
TEST_F(Frame, DragFramesIntoAMultisampledTargetAreDrawnOnceAPixelAndCopiedIn)
{
    add(render_test::demoBox(folder));
    render_test::useDemoView(scene());
    scene().setShadowBlur(0);
    setView(96, 72);
    const RgbaImage single = liveFrame();

    MultisampledTarget target(96, 72);
    if (!target.made())
        GTEST_SKIP() << "no multisampled framebuffers";
    renderer->setDragging(true);
    renderer->drawFrame();
    renderer->setDragging(false);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(GLuint(bound), target.framebuffer);
    EXPECT_EQ(testing_support::compareImages(target.resolved(*context), single, 0).maxChannel, 0);
}

// The window is multisampled: its last frame is kept with all its samples
// and comes back exactly over whatever the window held meanwhile.
TEST_F(Frame, ARepaintOfAMultisampledTargetShowsItsLastFrame)
{
    add(render_test::demoBox(folder));
    render_test::useDemoView(scene());
    setView(96, 72);
    MultisampledTarget target(96, 72);
    if (!target.made())
        GTEST_SKIP() << "no multisampled framebuffers";
    render::PassTimer timer;
    renderer->setPassTimer(&timer);
    renderer->drawFrame();
    const RgbaImage drawn = target.resolved(*context);
    target.bind();
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer->drawFrame();
    EXPECT_EQ(timer.figures(render::TimedPass::Background).count, 1);
    EXPECT_EQ(testing_support::compareImages(target.resolved(*context), drawn, 0).maxChannel, 0);
    renderer->setPassTimer(nullptr);
}

// Transparent parts wait for the transparent pass and leave the depth
// buffer alone: a pane in front of an opaque cube shows the cube, and a
// second pane behind the first still shows through it.
TEST_F(Frame, TransparentPartsAreBlendedAfterTheOpaqueOnesWithoutDepth)
{
    scene().reflectionEnabled = false;
    scene().shadowsEnabled = false;
    model::Model& red = add(render_test::plainBox(2, 2, 0.1f, {1, 0, 0}, 0.5f));
    red.translateZ = 2;
    add(render_test::plainBox(1, 1, 1, {0, 0, 1}));
    setView(64, 64);
    const RgbaImage first = liveFrame();
    // Front faces lit at 0.883: half the red pane over the blue cube.
    EXPECT_TRUE(near(first.at(32, 28), {113, 0, 113}, 4)) << describe(first.at(32, 28));

    model::Model& green = add(render_test::plainBox(2, 2, 0.1f, {0, 1, 0}, 0.5f));
    green.translateZ = 1.5f;
    const RgbaImage second = liveFrame();
    EXPECT_TRUE(near(second.at(32, 28), {56, 113, 56}, 4)) << describe(second.at(32, 28));
}

TEST_F(Frame, EnvironmentMapAddsItsColourByStrength)
{
    scene().reflectionEnabled = false;
    scene().shadowsEnabled = false;
    setView(64, 64);
    struct Case {
        bool textured;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        scene().deleteAllModels();
        model::Model& box = c.textured ? add(render_test::demoBox(folder))
                                       : add(render_test::plainBox(1, 1, 1, {0.5f, 0.5f, 0.5f}));
        model::Material& front = box.materials[0];
        const RgbaImage plain = liveFrame();
        // No environment texture of its own and no sphere map installed:
        // the black fallback adds nothing.
        front.envStrength = 0.5f;
        const RgbaImage fallback = liveFrame();
        EXPECT_EQ(render_test::rowBandDifference(plain, fallback, 0, 63), 0.0) << "textured " << c.textured;

        ASSERT_TRUE(front.envTexture.createSolid(1, 1, 0, 255, 0));
        front.envTexture.loaded = true;
        const RgbaImage green = liveFrame();
        const uint8_t* before = plain.at(24, 24);
        const uint8_t* after = green.at(24, 24);
        EXPECT_NEAR(int(after[1]) - int(before[1]), 128, 3)
            << "textured " << c.textured << " " << describe(before) << " -> " << describe(after);
        EXPECT_EQ(after[0], before[0]);
        EXPECT_EQ(after[2], before[2]);
    }
}

TEST_F(Frame, LiveTransparentBackgroundIsACheckerboard)
{
    scene().transparentBackground = true;
    scene().renderAspect = 4;   // no bars
    setView(100, 60);
    const RgbaImage live = liveFrame();
    // The top band is the third row of squares from the bottom, which
    // starts with grey at x = 0; 100 is 2.5 pairs wide, so the last grey
    // square starts at 80.
    struct Probe {
        int x, y, grey;
    } probes[] = {{5, 5, 240}, {25, 5, 255}, {45, 5, 240}, {85, 5, 240}, {95, 15, 240}};
    for (const Probe& p : probes)
        EXPECT_TRUE(near(live.at(p.x, p.y), {p.grey, p.grey, p.grey}, 0)) << p.x << ", " << p.y << " "
                                                                          << describe(live.at(p.x, p.y));
    // Below it the squares swap.
    EXPECT_TRUE(near(live.at(5, 25), {255, 255, 255}, 0)) << describe(live.at(5, 25));
    EXPECT_TRUE(near(live.at(25, 25), {240, 240, 240}, 0)) << describe(live.at(25, 25));
}

TEST_F(Frame, TransparentBackgroundFinalRenderKeepsOnlyTheScene)
{
    add(render_test::demoBox(folder));
    render_test::useDemoView(scene());
    scene().transparentBackground = true;
    setView(64, 64);
    const RgbaImage final = finalRender(120, 90);
    EXPECT_TRUE(matchesBaseline(final, "render_transparent_final", SceneTolerance));
    EXPECT_EQ(final.at(1, 1)[3], 0) << describe(final.at(1, 1));
    EXPECT_EQ(final.at(118, 2)[3], 0) << describe(final.at(118, 2));
    EXPECT_EQ(final.at(60, 40)[3], 255) << describe(final.at(60, 40));
}

TEST_F(Frame, BackgroundImageCoversTheOutputCroppedEvenly)
{
    // Red and blue side quarters; the middle in four bands from the top:
    // magenta, green, yellow, cyan.
    RgbaImage image;
    image.width = 200;
    image.height = 100;
    image.rgba.resize(200 * 100 * 4);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            std::array<int, 3> c = x < 50       ? std::array{255, 0, 0}
                                   : x >= 150   ? std::array{0, 0, 255}
                                   : y < 20     ? std::array{255, 0, 255}
                                   : y < 50     ? std::array{0, 255, 0}
                                   : y < 80     ? std::array{255, 255, 0}
                                                : std::array{0, 255, 255};
            uint8_t* p = image.rgba.data() + (size_t(y) * 200 + x) * 4;
            p[0] = uint8_t(c[0]);
            p[1] = uint8_t(c[1]);
            p[2] = uint8_t(c[2]);
            p[3] = 255;
        }
    ASSERT_TRUE(scene().backgroundImage.loadFromFile(render_test::writeTestPng(folder + "/background.png", image)));

    struct Probe {
        int x, y;
        std::array<int, 3> rgb;
    };
    struct Case {
        int width, height;
        std::vector<Probe> probes;
    } cases[] = {
        // Same shape as the image: all of it.
        {40, 20, {{2, 10, {255, 0, 0}}, {37, 10, {0, 0, 255}}, {20, 1, {255, 0, 255}}, {20, 6, {0, 255, 0}},
                  {20, 13, {255, 255, 0}}, {20, 18, {0, 255, 255}}}},
        // Square: a quarter off each side, so no red or blue.
        {20, 20, {{1, 6, {0, 255, 0}}, {18, 6, {0, 255, 0}}, {1, 14, {255, 255, 0}}, {10, 1, {255, 0, 255}}}},
        // Twice as wide as the image: a quarter off top and bottom.
        {80, 20, {{2, 10, {255, 0, 0}}, {77, 10, {0, 0, 255}}, {40, 0, {0, 255, 0}}, {40, 19, {255, 255, 0}}}},
    };
    for (const Case& c : cases) {
        const RgbaImage final = finalRender(c.width, c.height);
        if (c.width == 80) {
            EXPECT_TRUE(matchesBaseline(final, "render_background_cover", SceneTolerance));
        }
        for (const Probe& p : c.probes)
            EXPECT_TRUE(near(final.at(p.x, p.y), p.rgb, 40))
                << c.width << "x" << c.height << " at " << p.x << ", " << p.y << ": " << describe(final.at(p.x, p.y));
    }
}

TEST_F(Frame, SelectionOutlineOnlyInTheLiveView)
{
    add(render_test::plainBox(1, 2, 0.5f, {0.5f, 0.5f, 0.5f}));
    scene().reflectionEnabled = false;
    scene().shadowsEnabled = false;
    setView(96, 96);
    EXPECT_EQ(countRedPixels(liveFrame()), 0);
    scene().selectedModel = 0;
    scene().selectedMaterial = 0;   // the front
    const RgbaImage live = liveFrame();
    EXPECT_GT(countRedPixels(live), 40);
    // The stencil keeps the wide lines off the part itself.
    EXPECT_FALSE(near(live.at(48, 48), {255, 0, 0}, 30)) << describe(live.at(48, 48));
    EXPECT_EQ(countRedPixels(finalRender(48, 48)), 0);
}

}  // namespace
