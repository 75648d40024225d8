/*
 * Builds the renderer, models and images that the renderer tests work on. The fixture sets up the
 * base GL test first, then a renderer that sees only the test's own folder, and takes them down in
 * the reverse order. Tests put models into the renderer's scene, draw live or final frames, and
 * get both back as RGBA images that can be compared pixel by pixel. The view target and the
 * renderer each hold the view's size, so the two are changed together.
 */
#include "RenderTestSupport.h"

#include "gl/ViewTarget.h"
#include "platform/Paths.h"
#include "render/ModelLibrary.h"

#include <cmath>
#include <cstdlib>

namespace render {

const gl::ShaderProgram& RendererTestAccess::program(std::string_view name) const
{
    // The table is searched in order on each call; a program added to the renderer needs a row
    // here before tests can ask for it.
    const std::pair<std::string_view, const gl::ShaderProgram*> programs[] = {
        {"blurVertical", &r_.blurVerticalProgram},
        {"blurHorizontal", &r_.blurHorizontalProgram},
        {"lit", &r_.litProgram},
        {"litTextured", &r_.litTexturedProgram},
        {"reflection", &r_.reflectionProgram},
        {"reflectionTextured", &r_.reflectionTexturedProgram},
        {"shadow", &r_.shadowProgram},
        {"shadowTextured", &r_.shadowTexturedProgram},
        {"downsample", &r_.downsampleProgram},
        {"depthOnly", &r_.depthOnlyProgram},
    };
    for (const auto& [programName, p] : programs)
        if (programName == name)
            return *p;
    // The failure is recorded without stopping the test, so a reference to some real program must
    // still be returned.
    ADD_FAILURE() << "no program " << name;
    return r_.litProgram;
}

}  // namespace render

namespace render_test {

void RendererTest::SetUp()
{
    // The base class goes first because building the renderer creates GL objects, which needs a
    // current context.
    GlTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = testing_support::makeTempDir(std::string(info->test_suite_name()) + "-" + info->name());
    // The program folder is a process-wide setting, so it is changed only while the renderer is
    // built and then put back for whatever runs next.
    const std::string programFolder = platform::programFolder();
    platform::setProgramFolder(folder);
    renderer = std::make_unique<render::Renderer>();
    platform::setProgramFolder(programFolder);
    setView(64, 64);
}

void RendererTest::TearDown()
{
    // The renderer deletes its textures when destroyed, so it must go before the base class takes
    // down the GL side. A test may have reset it already; a second reset does nothing.
    renderer.reset();
    GlTest::TearDown();
}

void RendererTest::setView(int width, int height)
{
    useViewTarget(width, height);
    renderer->setViewSize(width, height);
}

RgbaImage RendererTest::liveFrame()
{
    gl::bindViewTarget();
    renderer->drawFrame();
    // A window shows no alpha (and the grid's XOR scrambles it), so the live
    // picture is compared as the user sees it.
    RgbaImage image = viewTargetImage(*context);
    // Starts at byte 3 and steps by 4, so only the alpha bytes are overwritten.
    for (size_t i = 3; i < image.rgba.size(); i += 4)
        image.rgba[i] = 255;
    return image;
}

RgbaImage RendererTest::finalRender(int width, int height, const render::ProgressCallback& progress)
{
    render::RenderedImage rendered;
    // EXPECT and not ASSERT: the ASSERT macros return without a value and so work only in void
    // functions. After a failed render the conversion still runs on whatever the image holds.
    EXPECT_TRUE(renderer->renderToImage(width, height, rendered, progress));
    return toImage(rendered);
}

model::Model& RendererTest::add(std::unique_ptr<model::Model> model)
{
    // The scene takes ownership. Its list holds pointers, so the returned reference stays good
    // when more models are added, until this one is removed.
    scene().models.push_back(std::move(model));
    return *scene().models.back();
}

std::unique_ptr<model::Model> demoBox(const std::string& folder)
{
    auto box = std::make_unique<model::Model>();
    render::buildBoxModel(*box, 1.5f, 2.0f, 0.45f);
    box->prepare();

    RgbaImage cover;
    cover.width = cover.height = 64;
    cover.rgba.resize(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = cover.rgba.data() + (size_t(y) * 64 + x) * 4;
            // Row 0 is the top of the picture, so the upper half is y below 32.
            const bool right = x >= 32, upper = y < 32;
            p[0] = upper ? 230 : 40;
            p[1] = right ? 200 : 60;
            // Together the three rules give each quadrant its own colour: upper left (230, 60,
            // 220), upper right (230, 200, 60), lower left (40, 60, 60) and lower right (40, 200,
            // 220).
            p[2] = upper == right ? 60 : 220;
            p[3] = 255;
            // On row 0 the centre is x = 63 and on row 63 it is x = 0; the tolerance of 2 makes
            // the line up to 5 pixels wide on a row.
            if (std::abs(x - (63 - y)) <= 2)
                p[0] = p[1] = p[2] = 255;   // from the lower left to the upper right
        }
    // Material 0 is the front. The cover goes through a real PNG file, so the texture's own loader
    // is used as well.
    EXPECT_TRUE(box->materials[0].texture.loadFromFile(writeTestPng(folder + "/cover.png", cover)));

    // Sets red, green and blue only; a fourth component, if used, keeps what the box builder gave
    // it.
    auto colour = [&](int material, float r, float g, float b) {
        float* c = box->materials[size_t(material)].colour;
        c[0] = r;
        c[1] = g;
        c[2] = b;
    };
    colour(1, 0.6f, 0.6f, 0.6f);    // back
    colour(2, 0.85f, 0.2f, 0.15f);  // left
    colour(3, 0.85f, 0.2f, 0.15f);  // right
    colour(4, 0.2f, 0.3f, 0.85f);   // top
    colour(5, 0.2f, 0.3f, 0.85f);   // bottom
    box->materials[4].shininess = 20;
    return box;
}

std::unique_ptr<model::Model> plainBox(float width, float height, float depth, std::array<float, 3> colour,
                                       float transparency)
{
    auto box = std::make_unique<model::Model>();
    render::buildBoxModel(*box, width, height, depth);
    box->prepare();
    // Each material gets the same tint and transparency, so whichever index a test picks, it finds
    // these values.
    for (model::Material& m : box->materials) {
        std::copy(colour.begin(), colour.end(), m.colour);
        m.transparency = transparency;
    }
    return box;
}

void useDemoView(scene::Scene& scene)
{
    scene.cameraRotateY = 30;
    scene.cameraRotateX = 15;
    scene.setLightDirection(50, 40);
}

RgbaImage toImage(const render::RenderedImage& rendered)
{
    RgbaImage image;
    image.width = rendered.width;
    image.height = rendered.height;
    image.rgba.resize(size_t(rendered.width) * rendered.height * 4);
    for (int y = 0; y < rendered.height; ++y)
        for (int x = 0; x < rendered.width; ++x) {
            // The render stores its bottom row first, so the rows are turned over here: with
            // height 64, image row 0 reads source row 63. Source rows follow each other without
            // padding, with 3 or 4 bytes per pixel as channels says.
            const uint8_t* s =
                rendered.pixels.data() + (size_t(rendered.height - 1 - y) * rendered.width + x) * rendered.channels;
            uint8_t* d = image.rgba.data() + (size_t(y) * rendered.width + x) * 4;
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = rendered.channels == 4 ? s[3] : 255;
        }
    return image;
}

RgbaImage viewTargetImage(const gl::HeadlessContext& context)
{
    RgbaImage image;
    image.width = context.width();
    image.height = context.height();
    image.rgba = context.readViewTarget();
    return image;
}

std::string writeTestPng(const std::string& path, const RgbaImage& image)
{
    EXPECT_TRUE(testing_support::savePng(path, image)) << path;
    return path;
}

// Alpha is left out. Both images are indexed with the width of a, and the band must lie inside
// both. Over one row of two pixels, a single channel that differs by 12 gives 12 / 6 = 2.
double rowBandDifference(const RgbaImage& a, const RgbaImage& b, int top, int bottom)
{
    double sum = 0;
    size_t count = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c) {
                sum += std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c]));
                ++count;
            }
    // A band with bottom above top holds no pixels and gives 0, the same answer as identical
    // images.
    return count ? sum / double(count) : 0;
}

}  // namespace render_test
