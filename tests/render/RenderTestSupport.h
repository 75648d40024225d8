#pragma once
// What the renderer tests share: a renderer on the shared headless context,
// the demo scene, and conversions of the pictures into comparable images.

#include "model/Model.h"
#include "render/Renderer.h"

#include "support/GlTest.h"
#include "support/ImageCompare.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace render {

// The tests' view of the renderer's own objects (Renderer names it its
// friend); nothing else reaches them.
class RendererTestAccess {
public:
    explicit RendererTestAccess(Renderer& renderer) : r_(renderer) {}

    // A program by its member's name without "Program" ("lit",
    // "reflectionTextured", ...); unknown names fail the test.
    const gl::ShaderProgram& program(std::string_view name) const;
    const gl::FrameBuffer& shadowBuffer() const { return r_.shadowBuffer; }
    const gl::FrameBuffer& shadowBlurBuffer() const { return r_.shadowBlurBuffer; }
    const gl::FrameBuffer& tileBuffer() const { return r_.tileBuffer; }
    const gl::FrameBuffer& downsampleBuffer() const { return r_.downsampleBuffer; }
    const image::Texture& sphereMapTexture() const { return r_.sphereMapTexture; }
    const image::Texture& defaultDepthTexture() const { return r_.defaultDepthTexture; }
    const image::Texture& defaultNormalTexture() const { return r_.defaultNormalTexture; }
    void applyMaterial(const model::Model& model, int modelIndex, int materialIndex, bool markSelection)
    {
        r_.applyMaterial(model, modelIndex, materialIndex, markSelection);
    }
    // The next frame makes its shadow mask afresh (and so is drawn).
    void forgetShadowMask()
    {
        r_.shadowKept_ = false;
        r_.keptFrame_.forget();
    }
    // The next frame of the view is drawn, not shown again.
    void forgetFrame() { r_.keptFrame_.forget(); }
    // Where the soft shadow's blur runs: the processor or the blur stages.
    void blurOnProcessor(bool on) { r_.blurOnProcessor_ = on; }

private:
    Renderer& r_;
};

}  // namespace render

namespace render_test {

using testing_support::RgbaImage;

// A renderer built with an empty program folder: no sphere map is found, so
// every environment term is the 1 x 1 black fallback whatever assets the
// build generated, and pictures do not depend on them.
class RendererTest : public testing_support::GlTest {
protected:
    void SetUp() override;
    void TearDown() override;

    scene::Scene& scene() { return renderer->scene; }
    render::RendererTestAccess access() { return render::RendererTestAccess(*renderer); }
    // Resizes the view target and tells the renderer, as the view's size
    // handler does.
    void setView(int width, int height);
    // One live frame into the view target.
    RgbaImage liveFrame();
    // The final render in memory, as an image (rows top first; alpha 255
    // when the render has no alpha channel).
    RgbaImage finalRender(int width, int height, const render::ProgressCallback& progress = {});

    model::Model& add(std::unique_ptr<model::Model> model);

    std::unique_ptr<render::Renderer> renderer;
    std::string folder;   // this test's temporary folder
};

// The demo box: 1.5 x 2 x 0.45, a textured front (four coloured quadrants
// and a white diagonal, so a flipped or mirrored cover shows), red sides, a
// blue top and bottom, grey back.
std::unique_ptr<model::Model> demoBox(const std::string& folder);

// A box of one colour; transparency below 1 makes it a transparent part.
std::unique_ptr<model::Model> plainBox(float width, float height, float depth, std::array<float, 3> colour,
                                       float transparency = 1.0f);

// The camera and light used by the scene pictures: turned and tilted so the
// front, a side, the top, the reflection and the shadow all show.
void useDemoView(scene::Scene& scene);

RgbaImage toImage(const render::RenderedImage& rendered);
RgbaImage viewTargetImage(const gl::HeadlessContext& context);

// Writes a PNG through the test support and returns its path.
std::string writeTestPng(const std::string& path, const RgbaImage& image);

// Mean absolute channel difference of two same-sized images over the rows
// from `top` to `bottom` (inclusive, counted from the top).
double rowBandDifference(const RgbaImage& a, const RgbaImage& b, int top, int bottom);

}  // namespace render_test
