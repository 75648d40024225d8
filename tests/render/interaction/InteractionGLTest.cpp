// Picking, the mouse state machine, the clipboard and the box collision.
#include "model/Model.h"
#include "render/Interaction.h"
#include "render/ModelLibrary.h"
#include "render/Renderer.h"

#include "support/GlTest.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

using testing_support::GlTest;

namespace {

constexpr float Gap = 0.002f;
constexpr float Eps = 1e-4f;

std::unique_ptr<model::Model> box(float width, float height, float depth)
{
    auto m = std::make_unique<model::Model>();
    render::buildBoxModel(*m, width, height, depth);
    m->prepare();
    return m;
}

class Interaction : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        useViewTarget(ViewSize, ViewSize);
        renderer = std::make_unique<render::Renderer>();
        renderer->setViewSize(ViewSize, ViewSize);
    }
    void TearDown() override
    {
        renderer.reset();
        GlTest::TearDown();
    }

    scene::Scene& scene() { return renderer->scene; }
    model::Model& add(std::unique_ptr<model::Model> m)
    {
        scene().models.push_back(std::move(m));
        return *scene().models.back();
    }
    void moveTo(model::Model& m, float x, float y, float z)
    {
        m.translateX = x;
        m.translateY = y;
        m.translateZ = z;
        m.computeWorldBounds();
    }
    // Picking uses the model matrices of the last frame, as in the view.
    void pick(int x, int y)
    {
        renderer->drawFrame();
        render::pickAt(*renderer, x, y);
    }

    static constexpr int ViewSize = 96;
    static constexpr int Centre = ViewSize / 2;
    std::unique_ptr<render::Renderer> renderer;
};

TEST_F(Interaction, PickingSelectsTheFrontPartTheBackgroundOrNothing)
{
    add(box(1, 2, 1));   // materials: front (+z, facing the camera), back, ...
    scene().selectedModel = 7;
    scene().selectedMaterial = 7;
    pick(Centre, Centre);
    EXPECT_EQ(scene().selectedModel, 0);
    EXPECT_EQ(scene().selectedMaterial, 0);

    pick(2, 2);   // background
    EXPECT_EQ(scene().selectedModel, -1);
    EXPECT_EQ(scene().selectedMaterial, -1);

    scene().selectedModel = 0;
    pick(-1, Centre);   // a release outside the view reads nothing
    EXPECT_EQ(scene().selectedModel, -1);
}

TEST_F(Interaction, PickingEncodesMaterialsInTwoBytesAndMeshesWithoutOneAsZero)
{
    model::Model& wide = add(box(1, 2, 1));
    wide.materials.resize(300);
    wide.meshes[0].materialIndex = 258;   // the front: green 2, blue 1
    model::Model& bare = add(box(1, 2, 1));
    for (model::Mesh& mesh : bare.meshes)
        mesh.materialIndex = -1;
    moveTo(bare, 0, 0, 3);   // in front of the first

    pick(Centre, Centre);
    EXPECT_EQ(scene().selectedModel, 1);
    EXPECT_EQ(scene().selectedMaterial, 0);

    moveTo(bare, 50, 0, 0);
    pick(Centre, Centre);
    EXPECT_EQ(scene().selectedModel, 0);
    EXPECT_EQ(scene().selectedMaterial, 258);
}

TEST_F(Interaction, ClicksGoThroughTransparentPartsAndSeeTwoSidedBacks)
{
    model::Model& m = add(box(1, 2, 1));
    m.materials[0].transparency = 0.5f;   // front
    pick(Centre, Centre);
    EXPECT_EQ(scene().selectedModel, -1) << "the back faces away and is culled";

    m.materials[1].twoSided = 1;   // back
    pick(Centre, Centre);
    EXPECT_EQ(scene().selectedModel, 0);
    EXPECT_EQ(scene().selectedMaterial, 1);
}

TEST_F(Interaction, ModelsPastTheEncodableRangeHideWhatIsBehindButSelectNothing)
{
    // Model 256 would wrap to code 0 and select the first model.
    for (int i = 0; i < 257; ++i)
        moveTo(add(box(1, 2, 1)), 100, 0, 0);
    moveTo(*scene().models[0], 0, 0, 0);
    moveTo(*scene().models[254], 0, 0, 2);
    pick(Centre, Centre);
    EXPECT_EQ(scene().selectedModel, 254);

    moveTo(*scene().models[256], 0, 0, 3);
    pick(Centre, Centre);
    EXPECT_EQ(scene().selectedModel, -1);
    EXPECT_EQ(scene().selectedMaterial, -1);
}

TEST_F(Interaction, LeftDragOrbitsWithinZeroToNinetyAndAClickPicks)
{
    add(box(1, 2, 1));
    render::ViewInteraction view(*renderer);
    view.mouseMove({}, 10, 10);
    view.leftButtonDown();
    EXPECT_FALSE(renderer->dragging());
    auto r = view.mouseMove({true, false}, 10, 310);   // 300 px down: 120 degrees
    EXPECT_TRUE(r.drawNow);
    EXPECT_TRUE(renderer->dragging()) << "a drag draws cheaper frames";
    EXPECT_FLOAT_EQ(scene().cameraRotateX, 90);
    EXPECT_FLOAT_EQ(scene().cameraRotateY, 0);
    view.mouseMove({true, false}, 110, 10);            // 300 px up, 100 px right
    EXPECT_FLOAT_EQ(scene().cameraRotateX, 0);
    EXPECT_FLOAT_EQ(scene().cameraRotateY, 40);
    scene().selectedModel = 0;
    r = view.leftButtonUp(110, 10);
    EXPECT_FALSE(r.refreshSelectionPages) << "the end of a drag picks nothing";
    EXPECT_EQ(scene().selectedModel, 0);
    EXPECT_FALSE(renderer->dragging());
    EXPECT_TRUE(r.repaint) << "the end of a drag draws a full frame";

    // A move of zero pixels still makes the release the end of a drag.
    view.leftButtonDown();
    view.mouseMove({true, false}, 110, 10);
    EXPECT_FALSE(view.leftButtonUp(110, 10).refreshSelectionPages);

    scene().cameraRotateX = 0;
    scene().cameraRotateY = 0;
    renderer->drawFrame();
    view.leftButtonDown();
    r = view.leftButtonUp(Centre, Centre);
    EXPECT_TRUE(r.refreshSelectionPages);
    EXPECT_TRUE(r.repaint);
    EXPECT_EQ(scene().selectedModel, 0);
    EXPECT_EQ(scene().selectedMaterial, 0);

    // A left button pressed elsewhere and dragged in does not orbit.
    view.mouseMove({true, false}, 10, 300);
    EXPECT_FLOAT_EQ(scene().cameraRotateX, 0);
}

TEST_F(Interaction, RightDragPansByThePixelSizeOfTheLastFrame)
{
    renderer->drawFrame();
    ASSERT_GT(renderer->viewFrame().unitsPerPixelX, 0);
    render::ViewInteraction view(*renderer);
    view.mouseMove({}, 50, 50);
    view.rightButtonDown();
    auto r = view.mouseMove({false, true}, 60, 50);
    EXPECT_TRUE(r.drawNow);
    EXPECT_FLOAT_EQ(scene().cameraTranslateX, 10 * renderer->viewFrame().unitsPerPixelX);
    EXPECT_FLOAT_EQ(scene().cameraTranslateY, 0);
    view.mouseMove({false, true}, 60, 40);   // up on the screen moves the camera up
    EXPECT_FLOAT_EQ(scene().cameraTranslateY, 10 * renderer->viewFrame().unitsPerPixelY);
    EXPECT_TRUE(renderer->dragging());
    r = view.rightButtonUp(60, 40);
    EXPECT_FALSE(r.showPopup) << "a drag opens no menu";
    EXPECT_TRUE(r.repaint);
    EXPECT_FALSE(renderer->dragging());
}

TEST_F(Interaction, WheelStepsChangeTheDistanceByATenthWithinTheSliderRange)
{
    struct Case {
        float distance, perspective;
        int notches;
        float expected;
    };
    const Case cases[] = {
        {5, 2, 1, 4.5f},       // 5 x 0.9, whatever the perspective
        {5, 0, 1, 4.5f},
        {5, 2, -1, 5.6f},      // 5 / 0.9 = 5.56, in steps of 0.1
        {5, 2, 3, 3.6f},       // 5 x 0.729 = 3.65
        {0, 0, -1, 0.1f},      // no distance to scale: one step
        {0, 0, 1, 0},          // the range ends at 0
        {0.1f, 2, 1, 0},
        {95, 2, -3, 99},       // and at 99
    };
    for (const Case& c : cases) {
        scene().cameraDistance = c.distance;
        scene().perspective = c.perspective;
        render::zoomCamera(scene(), c.notches);
        EXPECT_NEAR(scene().cameraDistance, c.expected, 1e-5) << c.distance << " " << c.perspective << " " << c.notches;
    }
}

TEST_F(Interaction, FrameAllFitsEveryModelsBoxInTheViewAtTheCurrentAngles)
{
    EXPECT_FALSE(render::frameAllModels(scene(), 1.0f)) << "nothing to frame";
    moveTo(add(box(1, 2, 1)), -9, 0, 0);
    moveTo(add(box(1, 2, 1)), 0, 3, -4);
    moveTo(add(box(1, 2, 1)), 7, 0, 2);
    struct Case {
        float rotateX, rotateY, viewAspect, renderAspect;
    };
    const Case cases[] = {{0, 0, 1, 1}, {30, 45, 1.5f, 1}, {80, -120, 0.6f, 2}, {10, 200, 2, 1.25f}};
    for (const Case& c : cases) {
        scene().cameraRotateX = c.rotateX;
        scene().cameraRotateY = c.rotateY;
        scene().renderAspect = c.renderAspect;
        scene().cameraDistance = 50;
        scene().cameraTranslateX = scene().cameraTranslateY = 3;
        ASSERT_TRUE(render::frameAllModels(scene(), c.viewAspect));
        EXPECT_EQ(std::round(scene().cameraDistance * 10), scene().cameraDistance * 10) << "in the slider's steps";

        // Project every corner with the camera the frame sets up.
        const int height = 300;
        renderer->setViewSize(int(height * c.viewAspect), height);
        renderer->drawFrame();   // leaves its camera's projection and view matrix behind
        float projection[16], view[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        glGetFloatv(GL_MODELVIEW_MATRIX, view);
        // Inside the bars the view shows when it is wider than the render.
        const float limitX = std::min(1.0f, c.renderAspect / c.viewAspect);
        float widest = 0;
        for (const auto& m : scene().models) {
            for (int corner = 0; corner < 8; ++corner) {
                const float p[4] = {(corner & 1) ? m->worldMax[0] : m->worldMin[0],
                                    (corner & 2) ? m->worldMax[1] : m->worldMin[1],
                                    (corner & 4) ? m->worldMax[2] : m->worldMin[2], 1};
                float eye[4] = {0, 0, 0, 0}, clip[4] = {0, 0, 0, 0};
                for (int r = 0; r < 4; ++r)
                    for (int k = 0; k < 4; ++k)
                        eye[r] += view[k * 4 + r] * p[k];
                for (int r = 0; r < 4; ++r)
                    for (int k = 0; k < 4; ++k)
                        clip[r] += projection[k * 4 + r] * eye[k];
                ASSERT_GT(clip[3], 0);
                const float x = clip[0] / clip[3] / limitX, y = clip[1] / clip[3], z = clip[2] / clip[3];
                EXPECT_LE(std::fabs(x), 1.0f) << c.rotateX << " " << c.rotateY;
                EXPECT_LE(std::fabs(y), 1.0f) << c.rotateX << " " << c.rotateY;
                EXPECT_LE(std::fabs(z), 1.0f) << "between the clipping planes";
                widest = std::max({widest, std::fabs(x), std::fabs(y)});
            }
        }
        EXPECT_GT(widest, 0.8f) << "the models fill the view, not a corner of it";

        // Framed, they are in sight; a unit closer, or panned far, they are not.
        EXPECT_TRUE(render::modelsInSight(scene(), c.viewAspect));
        const float distance = scene().cameraDistance, pan = scene().cameraTranslateX;
        scene().cameraDistance = distance - 1;
        EXPECT_FALSE(render::modelsInSight(scene(), c.viewAspect));
        scene().cameraDistance = distance;
        scene().cameraTranslateX = pan + 50;
        EXPECT_FALSE(render::modelsInSight(scene(), c.viewAspect));
        scene().cameraTranslateX = pan;
    }
}

TEST_F(Interaction, PopupMenuOffersWhatTheSelectionAndClipboardAllow)
{
    render::ViewInteraction view(*renderer);
    view.rightButtonDown();
    EXPECT_FALSE(view.rightButtonUp(5, 5).showPopup) << "no model, nothing copied";
    view.ignoreMoves = false;

    add(box(1, 2, 1));
    view.rightButtonDown();
    auto r = view.rightButtonUp(5, 5);
    EXPECT_TRUE(r.showPopup) << "a model to frame";
    EXPECT_TRUE(r.frameAllEnabled);
    EXPECT_FALSE(r.copyEnabled || r.deleteEnabled || r.pasteEnabled);
    view.ignoreMoves = false;

    scene().selectedModel = 0;
    view.rightButtonDown();
    r = view.rightButtonUp(5, 5);
    EXPECT_TRUE(r.showPopup);
    EXPECT_TRUE(r.copyEnabled);
    EXPECT_TRUE(r.deleteEnabled);
    EXPECT_FALSE(r.pasteEnabled);
    EXPECT_TRUE(view.ignoreMoves);

    // While the menu is open, moves without the left button are dropped.
    view.lastMouseX = 5;
    view.mouseMove({}, 40, 40);
    EXPECT_EQ(view.lastMouseX, 5);
    EXPECT_FALSE(view.mouseMoved);

    view.copy();
    EXPECT_EQ(view.clipboardModel, 0);
    EXPECT_FALSE(view.ignoreMoves);

    scene().selectedModel = -1;
    view.rightButtonDown();
    r = view.rightButtonUp(5, 5);
    EXPECT_TRUE(r.showPopup);
    EXPECT_FALSE(r.copyEnabled);
    EXPECT_FALSE(r.deleteEnabled);
    EXPECT_TRUE(r.pasteEnabled);

    // The first move with the left button ends the ignoring and starts
    // from where it happens, so the camera does not jump.
    view.leftButtonDown();
    view.mouseMove({true, false}, 70, 70);
    EXPECT_FALSE(view.ignoreMoves);
    EXPECT_FLOAT_EQ(scene().cameraRotateX, 0);
    EXPECT_FLOAT_EQ(scene().cameraRotateY, 0);
}

TEST_F(Interaction, ClipboardHoldsAnIndexThatDeletesShift)
{
    // Copy 2, delete 0, paste: the model now at 2 (formerly 3) is copied.
    for (int i = 0; i < 4; ++i) {
        model::Model& m = add(box(2, 0.5f, 1));
        m.path = "m" + std::to_string(i);
        moveTo(m, 10.0f * i, 0, 0);
    }
    render::ViewInteraction view(*renderer);
    scene().selectedModel = 2;
    view.copy();
    scene().selectedModel = 0;
    auto r = view.deleteModel();
    EXPECT_TRUE(r.refreshSelectionPages);
    ASSERT_EQ(scene().models.size(), 3u);
    EXPECT_EQ(scene().models[0]->path, "m1");
    EXPECT_EQ(scene().selectedModel, -1);
    view.paste();
    ASSERT_EQ(scene().models.size(), 4u);
    EXPECT_EQ(scene().models[3]->path, "m3");
    EXPECT_EQ(scene().selectedModel, 3);
    EXPECT_EQ(scene().selectedMaterial, -1);

    // With only two models left, index 2 names none: paste does nothing.
    scene().selectedModel = 0;
    view.deleteModel();
    scene().selectedModel = 0;
    view.deleteModel();
    ASSERT_EQ(scene().models.size(), 2u);
    view.paste();
    EXPECT_EQ(scene().models.size(), 2u);

    // Delete with nothing selected only clears the selection.
    scene().selectedMaterial = 3;
    render::deleteSelectedModel(scene());
    EXPECT_EQ(scene().models.size(), 2u);
    EXPECT_EQ(scene().selectedMaterial, -1);
}

TEST_F(Interaction, PastePlacesTheCopyClearOfItsSource)
{
    struct Case {
        const char* what;
        float width, height, depth;
        bool collision;
        float cameraTurn;   // degrees round y
        int axis;           // where the copy moves; -1 = it stays on its source
        bool beyond;        // past the source's far end, else before its near end
    } cases[] = {
        {"flat box: stacked on top", 2, 0.5f, 1, true, 0, 1, true},
        {"tall box: to its right", 0.5f, 2, 0.5f, true, 0, 0, true},
        {"tall box, camera turned left: right is +z", 0.5f, 2, 0.5f, true, 90, 2, true},
        {"tall box, camera turned right: right is -z", 0.5f, 2, 0.5f, true, -90, 2, false},
        {"tall box, camera behind: right is -x", 0.5f, 2, 0.5f, true, 180, 0, false},
        {"without collision: exactly on its source", 2, 0.5f, 1, false, 0, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene().deleteAllModels();
        scene().collisionEnabled = c.collision;
        scene().cameraRotateY = c.cameraTurn;
        model::Model& source = add(box(c.width, c.height, c.depth));
        ASSERT_TRUE(render::pasteModel(scene(), 0));
        const model::Model& copy = *scene().models[1];
        for (int a = 0; a < 3; ++a) {
            if (a == c.axis && c.beyond) {
                EXPECT_NEAR(copy.worldMin[a], source.worldMax[a] + Gap, Eps);
            } else if (a == c.axis) {
                EXPECT_NEAR(copy.worldMax[a], source.worldMin[a] - Gap, Eps);
            } else {
                EXPECT_NEAR(copy.worldMin[a], source.worldMin[a], Eps);
                EXPECT_NEAR(copy.worldMax[a], source.worldMax[a], Eps);
            }
        }
    }
    scene().cameraRotateY = 0;
    // A second paste of the first box passes both and lands on the copy.
    scene().deleteAllModels();
    scene().collisionEnabled = true;
    add(box(2, 0.5f, 1));
    ASSERT_TRUE(render::pasteModel(scene(), 0));
    ASSERT_TRUE(render::pasteModel(scene(), 0));
    EXPECT_NEAR(scene().models[2]->worldMin[1], scene().models[1]->worldMax[1] + Gap, Eps);
    EXPECT_EQ(scene().selectedModel, 2);
}

TEST_F(Interaction, MovedModelsStopAgainstWhatTheyWouldEnter)
{
    model::Model& below = add(box(2, 0.5f, 1));
    model::Model& moving = add(box(2, 0.5f, 1));
    moveTo(moving, 0, 3, 0);
    scene().selectedModel = 1;

    // Down onto the other: it rests 0.002 above it.
    render::setSelectedModelPosition(scene(), 0, 0.2f, 0);
    EXPECT_NEAR(moving.worldMin[1], below.worldMax[1] + Gap, Eps);
    EXPECT_EQ(render::selectedTranslation(scene())[1], moving.translateY);

    // Sideways towards larger x into it: it stops 0.002 before it.
    moveTo(moving, -5, 0, 0);
    render::setSelectedModelPosition(scene(), 0.5f, 0, 0);
    EXPECT_NEAR(moving.worldMax[0], below.worldMin[0] - Gap, Eps);
    EXPECT_NEAR(moving.translateX, -2 - Gap, Eps);

    // Without collision detection it goes where it is sent.
    scene().collisionEnabled = false;
    render::setSelectedModelPosition(scene(), 0.5f, 0, 0);
    EXPECT_FLOAT_EQ(moving.translateX, 0.5f);
    EXPECT_NEAR(moving.worldMin[0], -0.5f, Eps) << "the world box moves with the model";
}

TEST_F(Interaction, TheCollisionLoopEndsWhenPushesNoLongerMoveTheBox)
{
    // A world box out of step with a translation far from the origin: every
    // push computes the translation the model already has, so the box
    // never clears the other model. The loop must end all the same.
    add(box(2, 0.5f, 1));
    model::Model& stuck = add(box(2, 0.5f, 1));
    stuck.translateY = 1e30f;
    scene().selectedModel = 1;
    render::moveSelectedModel(scene(), 1, 1e30f, true);
    EXPECT_EQ(stuck.translateY, 1e30f);
}

TEST_F(Interaction, SelectedGettersGiveZerosWithoutAModel)
{
    EXPECT_EQ(render::selectedRotation(scene()), (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(render::selectedScale(scene()), (std::array<float, 3>{0, 0, 0}));
    model::Model& m = add(box(1, 1, 1));
    m.rotateX = 10;
    m.rotateY = 20;
    m.rotateZ = 30;
    m.scaleY = 2;
    scene().selectedModel = 0;
    EXPECT_EQ(render::selectedRotation(scene()), (std::array<float, 3>{10, 20, 30}));
    EXPECT_EQ(render::selectedScale(scene()), (std::array<float, 3>{1, 2, 1}));
    scene().selectedModel = 5;   // stale
    EXPECT_EQ(render::selectedTranslation(scene()), (std::array<float, 3>{0, 0, 0}));
}

}  // namespace
