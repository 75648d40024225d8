/*
 * Checks the rules scene::Scene keeps around its public fields: defaults after a reset, clamped
 * ranges, the light vector derived from two angles, and selection with no models. The tests write
 * plain fields directly, call a setter where a rule applies, and read the result back from the
 * fields. Light changes are reported through onLightStateChanged, so the tests count its calls to
 * see when state is pushed. Full bright is a mode that changes what the level setters do, which
 * makes the order of calls in that test matter.
 */
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Reads four floats from c, so the caller must pass a whole RGBA or plane array. EXPECT_FLOAT_EQ
// allows a few units in the last place, not a visible difference.
void expectRgba(const float* c, float r, float g, float b, float a)
{
    EXPECT_FLOAT_EQ(c[0], r);
    EXPECT_FLOAT_EQ(c[1], g);
    EXPECT_FLOAT_EQ(c[2], b);
    EXPECT_FLOAT_EQ(c[3], a);
}

}  // namespace

TEST(Scene, ResetRestoresEverySettingButLeavesViewAndDerivedValues)
{
    scene::Scene s;
    int pushes = 0;
    s.onLightStateChanged = [&] { ++pushes; };

    // The values from here on differ from the defaults expected below, so a field that reset
    // forgets shows up as a failure.
    s.selectedModel = 3;
    s.selectedMaterial = 2;
    s.backgroundColour[0] = s.backgroundColour[3] = 0.25f;
    s.floorPlane[3] = 7;
    s.transparentBackground = true;
    s.reflectionEnabled = s.shadowsEnabled = s.collisionEnabled = false;
    s.setLightDiffuse(0.2f);
    // Full bright sets diffuse to 0, replacing the 0.2 just given; reset has to bring it back to
    // 1.
    s.setFullBright(true);
    s.setLightDirection(-30, 200);
    s.cameraRotateX = s.cameraRotateY = s.cameraTranslateX = s.cameraTranslateY = 9;
    s.perspective = 40;
    s.fov = 20;
    s.cameraDistance = 70;
    s.shadowBlurCount = 3;
    s.shadowOpacity = 0.9f;
    s.shadowLength = 4;
    s.shadowColour[1] = 0.5f;
    s.reflectionLength = 0.9f;
    s.reflectionOpacity = 0.1f;
    s.renderWidth = 640;
    s.renderHeight = 480;
    // Set by hand, because writing the width and height fields directly runs no code that could
    // update it.
    s.renderAspect = 640.0f / 480.0f;

    // The light setters above have already pushed, so the count starts again to see reset's own
    // push.
    pushes = 0;
    s.reset();

    // At least one push is required; how many reset makes is left open.
    EXPECT_GE(pushes, 1) << "reset must push the light state";
    EXPECT_EQ(s.selectedModel, -1);
    EXPECT_EQ(s.selectedMaterial, -1);
    expectRgba(s.backgroundColour, 1, 1, 1, 1);
    expectRgba(s.floorPlane, 0, 1, 0, 1);
    EXPECT_FALSE(s.transparentBackground);
    EXPECT_TRUE(s.reflectionEnabled && s.shadowsEnabled && s.collisionEnabled);
    EXPECT_FALSE(s.fullBright);
    expectRgba(s.lightAmbient, 1, 1, 1, 1);
    expectRgba(s.lightDiffuse, 1, 1, 1, 1);
    expectRgba(s.lightSpecular, 1, 1, 1, 1);
    EXPECT_FLOAT_EQ(s.lightUpDown, 45);
    EXPECT_FLOAT_EQ(s.lightAround, 0);
    // Elevation 45 and around 0 give x = cos 45 * sin 0 = 0, y = sin 45 = 0.70711 and z = cos 45 *
    // cos 0 = 0.70711. In OpenGL a w of 0 makes this a direction, not a place.
    EXPECT_NEAR(s.lightPosition[0], 0, 1e-6);
    EXPECT_NEAR(s.lightPosition[1], 0.70711, 1e-5);
    EXPECT_NEAR(s.lightPosition[2], 0.70711, 1e-5);
    EXPECT_EQ(s.lightPosition[3], 0);
    // These four were 9 each, so one left alone would make the sum nonzero.
    EXPECT_EQ(s.cameraRotateX + s.cameraRotateY + s.cameraTranslateX + s.cameraTranslateY, 0);
    EXPECT_FLOAT_EQ(s.perspective, 2);
    EXPECT_FLOAT_EQ(s.fov, 90);
    EXPECT_FLOAT_EQ(s.cameraDistance, 5);
    EXPECT_EQ(s.shadowBlurCount, 10);
    EXPECT_FLOAT_EQ(s.shadowOpacity, 0.5f);
    EXPECT_FLOAT_EQ(s.shadowLength, 1);
    EXPECT_EQ(s.shadowColour[1], 0);
    EXPECT_FLOAT_EQ(s.reflectionLength, 0.5f);
    EXPECT_FLOAT_EQ(s.reflectionOpacity, 0.5f);
    EXPECT_EQ(s.renderWidth, 1024);
    EXPECT_EQ(s.renderHeight, 1024);
    EXPECT_FLOAT_EQ(s.renderAspect, 1);
    EXPECT_FALSE(s.backgroundImage.loaded);
    EXPECT_TRUE(s.backgroundImage.path.empty());
}

TEST(Scene, ClampingSetters)
{
    // One row pairs a setter call with the getter for the field it changes, so setters of
    // different types share a single loop.
    struct Case {
        const char* what;
        std::function<void(scene::Scene&)> set;
        std::function<float(const scene::Scene&)> get;
        float expected;
    };
    // These helpers return a closure that holds v by value. It runs later, from the table, when
    // the helper's own parameter is gone, so capturing by reference would dangle.
    auto reflection = [](float v) { return [v](scene::Scene& s) { s.setReflectionLength(v); }; };
    auto fov = [](float v) { return [v](scene::Scene& s) { s.setFieldOfView(v); }; };
    auto blur = [](int v) { return [v](scene::Scene& s) { s.setShadowBlur(v); }; };
    auto opacity = [](float v) { return [v](scene::Scene& s) { s.setShadowOpacity(v); }; };
    auto reflectionLength = [](const scene::Scene& s) { return s.reflectionLength; };
    auto fovValue = [](const scene::Scene& s) { return s.fov; };
    // The blur count is an int; as a float it fits the common getter type, and values up to 100
    // convert exactly.
    auto blurCount = [](const scene::Scene& s) { return float(s.shadowBlurCount); };
    auto shadowOpacity = [](const scene::Scene& s) { return s.shadowOpacity; };
    // Reflection length is not a plain clamp: 0.005 drops to 0.001 although 0.01 is kept. Field of
    // view stops at 179 degrees, short of 180, where tan(fov / 2) has no finite value.
    const Case cases[] = {
        {"reflection 0.005 drops to the floor value", reflection(0.005f), reflectionLength, 0.001f},
        {"reflection 0.01 is kept", reflection(0.01f), reflectionLength, 0.01f},
        {"reflection -1", reflection(-1), reflectionLength, 0.001f},
        {"reflection 2", reflection(2), reflectionLength, 1},
        {"fov 0.5", fov(0.5f), fovValue, 1},
        {"fov 200", fov(200), fovValue, 179},
        {"fov 45", fov(45), fovValue, 45},
        {"blur -5", blur(-5), blurCount, 0},
        {"blur 250", blur(250), blurCount, 100},
        {"blur 37", blur(37), blurCount, 37},
        {"opacity -0.1", opacity(-0.1f), shadowOpacity, 0},
        {"opacity 1.5", opacity(1.5f), shadowOpacity, 1},
        {"opacity 0.3", opacity(0.3f), shadowOpacity, 0.3f},
    };
    for (const Case& c : cases) {
        // A fresh scene per case keeps one setter's result from hiding another's failure.
        scene::Scene s;
        c.set(s);
        EXPECT_FLOAT_EQ(c.get(s), c.expected) << c.what;
    }
}

TEST(Scene, LightDirectionClampsElevationOnly)
{
    // The expected vector is x = cos(upDown) * sin(around), y = sin(upDown), z = cos(upDown) *
    // cos(around). For 0 and 400 degrees, 400 acts as 40, giving 0.64279 and 0.76604. At an
    // elevation of 90 or -90 the cosine is 0, so around no longer matters.
    struct Case {
        float upDown, around;
        float storedUpDown;
        float x, y, z;
    } cases[] = {
        {120, 30, 90, 0, 1, 0},
        {-100, 0, -90, 0, -1, 0},
        {45, 90, 45, 0.70711f, 0.70711f, 0},
        {0, 400, 0, 0.64279f, 0, 0.76604f},   // around is not wrapped
        {-30, 180, -30, 0, -0.5f, -0.86603f},
    };
    for (const auto& c : cases) {
        scene::Scene s;
        s.setLightDirection(c.upDown, c.around);
        EXPECT_FLOAT_EQ(s.lightUpDown, c.storedUpDown);
        EXPECT_FLOAT_EQ(s.lightAround, c.around);
        // Compared with a tolerance because cos 90 computed in floating point is not exactly 0.
        EXPECT_NEAR(s.lightPosition[0], c.x, 1e-5) << c.upDown << "/" << c.around;
        EXPECT_NEAR(s.lightPosition[1], c.y, 1e-5) << c.upDown << "/" << c.around;
        EXPECT_NEAR(s.lightPosition[2], c.z, 1e-5) << c.upDown << "/" << c.around;
        EXPECT_EQ(s.lightPosition[3], 0);
    }
}

TEST(Scene, LightLevelsAndFullBright)
{
    scene::Scene s;
    int pushes = 0;
    s.onLightStateChanged = [&] { ++pushes; };

    // A direct write to the field, which pushes nothing; the count of 3 below comes from the three
    // setters alone.
    s.lightAmbient[3] = 0.5f;
    s.setLightAmbient(-0.5f);
    expectRgba(s.lightAmbient, 0, 0, 0, 0.5f);   // alpha is not a level
    s.setLightDiffuse(0.2f);
    s.setLightSpecular(0.7f);
    expectRgba(s.lightDiffuse, 0.2f, 0.2f, 0.2f, 1);
    expectRgba(s.lightSpecular, 0.7f, 0.7f, 0.7f, 1);
    EXPECT_EQ(pushes, 3);

    // Ambient alone carries the light in this mode. Its alpha also goes from 0.5 to 1, and the
    // whole change makes a single push.
    s.setFullBright(true);
    EXPECT_TRUE(s.fullBright);
    expectRgba(s.lightAmbient, 1, 1, 1, 1);
    expectRgba(s.lightDiffuse, 0, 0, 0, 1);
    expectRgba(s.lightSpecular, 0, 0, 0, 1);
    EXPECT_EQ(pushes, 4);

    // While lighting is off the levels cannot be changed, and nothing is pushed.
    s.setLightAmbient(0.3f);
    s.setLightDiffuse(0.3f);
    s.setLightSpecular(0.3f);
    expectRgba(s.lightAmbient, 1, 1, 1, 1);
    expectRgba(s.lightDiffuse, 0, 0, 0, 1);
    EXPECT_EQ(pushes, 4);

    // Switching lighting back on gives full levels, not the earlier ones.
    s.setFullBright(false);
    // The earlier levels were 0.2 and 0.7; they are not remembered across full bright.
    expectRgba(s.lightDiffuse, 1, 1, 1, 1);
    expectRgba(s.lightSpecular, 1, 1, 1, 1);
    EXPECT_EQ(pushes, 5);
}

TEST(Scene, SelectionHelpersWithoutModels)
{
    scene::Scene s;
    // No selection, the first index and one far past the end must give null alike when the model
    // list is empty. Material 0 is set as well, so a material lookup has to find its model first.
    for (int index : {-1, 0, 5}) {
        s.selectedModel = index;
        s.selectedMaterial = 0;
        EXPECT_EQ(s.selectedModelPtr(), nullptr);
        EXPECT_EQ(s.selectedMaterialPtr(), nullptr);
    }
}
