#include "render/Interaction.h"

#include "gl/GL.h"
#include "model/Model.h"
#include "render/Renderer.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace render {

namespace {

constexpr float OrbitDegreesPerPixel = 0.4f;
// Half the gap left between two models that collided; the gap is applied
// on both sides of the resolved box, so boxes end 0.002 apart.
constexpr float CollisionMargin = 0.001f;
constexpr int NoModelCode = 255;
// Framing fills this share of the view's height or width.
constexpr double FrameFill = 0.9;
constexpr float DistanceStep = 0.1f;

float toDistanceSteps(double distance, double (*round)(double))
{
    return float(round(distance / DistanceStep) * DistanceStep);
}

float& translationOn(model::Model& m, int axis)
{
    return axis == 0 ? m.translateX : axis == 1 ? m.translateY : m.translateZ;
}

float translationOn(const model::Model& m, int axis)
{
    return axis == 0 ? m.translateX : axis == 1 ? m.translateY : m.translateZ;
}

bool boxesOverlap(const model::Model& a, const model::Model& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(a.worldMax[i] > b.worldMin[i] && b.worldMax[i] > a.worldMin[i]))
            return false;
    return true;
}

const model::Model* firstOverlapping(const scene::Scene& scene, const model::Model& moving)
{
    for (const auto& other : scene.models)
        if (other && other.get() != &moving && boxesOverlap(moving, *other))
            return other.get();
    return nullptr;
}

}  // namespace

void orbitCamera(scene::Scene& scene, float dx, float dy)
{
    scene.cameraRotateX = std::clamp(scene.cameraRotateX + dy * OrbitDegreesPerPixel, 0.0f, 90.0f);
    scene.cameraRotateY = scene.cameraRotateY + dx * OrbitDegreesPerPixel;
}

void panCamera(scene::Scene& scene, const FrameState& lastFrame, float dx, float dy)
{
    scene.cameraTranslateX += dx * lastFrame.unitsPerPixelX;
    scene.cameraTranslateY -= dy * lastFrame.unitsPerPixelY;
}

void zoomCamera(scene::Scene& scene, int notches)
{
    if (notches == 0)
        return;
    const double centre = double(scene.cameraDistance) + double(scene.perspective);
    const double target = centre * std::pow(0.9, notches) - double(scene.perspective);
    float distance = toDistanceSteps(target, std::round);
    if (std::fabs(distance - scene.cameraDistance) < DistanceStep / 2)
        distance = scene.cameraDistance + (notches > 0 ? -DistanceStep : DistanceStep);
    scene.cameraDistance = std::clamp(distance, MinimumCameraDistance, MaximumCameraDistance);
}

bool frameAllModels(scene::Scene& scene, float viewAspect)
{
    // A corner q of a box, turned by the camera's angles, is seen at
    // x = (q.x + panX) / (D - q.z) on the plane one unit in front of the eye,
    // D being distance plus perspective; it lies in the view while |x| stays
    // within the half width kx there. Per side that is D >= q.z +- (q.x +
    // panX) / kx; the pan that balances the worst corner of each side gives
    // the smallest D. Likewise in y.
    float turn[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    model::rotateMatrix(turn, scene.cameraRotateX, 1, 0, 0);
    model::rotateMatrix(turn, scene.cameraRotateY, 0, 1, 0);
    const double zNear = double(scene.perspective) + 0.5;
    const double halfHeight = std::tan(double(scene.fov) * std::numbers::pi / 360.0) / zNear;
    const double aspect = std::min(double(viewAspect), double(scene.renderAspect));
    const double kx = halfHeight * (aspect > 0 ? aspect : 1.0) * FrameFill;
    const double ky = halfHeight * FrameFill;

    constexpr double Lowest = -std::numeric_limits<double>::max();
    double right = Lowest, left = Lowest, top = Lowest, bottom = Lowest, nearest = Lowest;
    bool any = false;
    for (const auto& m : scene.models) {
        if (!m)
            continue;
        any = true;
        for (int corner = 0; corner < 8; ++corner) {
            const double p[3] = {(corner & 1) ? m->worldMax[0] : m->worldMin[0],
                                 (corner & 2) ? m->worldMax[1] : m->worldMin[1],
                                 (corner & 4) ? m->worldMax[2] : m->worldMin[2]};
            double q[3];
            for (int row = 0; row < 3; ++row)
                q[row] = turn[row] * p[0] + turn[4 + row] * p[1] + turn[8 + row] * p[2];
            right = std::max(right, q[2] + q[0] / kx);
            left = std::max(left, q[2] - q[0] / kx);
            top = std::max(top, q[2] + q[1] / ky);
            bottom = std::max(bottom, q[2] - q[1] / ky);
            nearest = std::max(nearest, q[2]);
        }
    }
    if (!any)
        return false;
    // Every corner also stays beyond the near plane.
    const double centre = std::max({(right + left) / 2, (top + bottom) / 2, nearest + zNear + DistanceStep});
    const float distance = toDistanceSteps(centre - double(scene.perspective), std::ceil);
    scene.cameraDistance = std::clamp(distance, MinimumCameraDistance, MaximumCameraDistance);
    scene.cameraTranslateX = float((left - right) / 2 * kx);
    scene.cameraTranslateY = float((bottom - top) / 2 * ky);
    return true;
}

bool pasteModel(scene::Scene& scene, int index)
{
    if (index < 0 || index >= int(scene.models.size()) || !scene.models[size_t(index)])
        return false;
    auto copy = std::make_unique<model::Model>();
    copy->copyFrom(*scene.models[size_t(index)]);
    scene.models.push_back(std::move(copy));
    scene.selectedMaterial = -1;
    scene.selectedModel = int(scene.models.size()) - 1;
    placeAfterPaste(scene);
    return true;
}

void deleteSelectedModel(scene::Scene& scene)
{
    const int index = scene.selectedModel;
    if (index >= 0 && index < int(scene.models.size()) && scene.models[size_t(index)])
        scene.models.erase(scene.models.begin() + index);
    scene.selectedModel = -1;
    scene.selectedMaterial = -1;
}

void moveSelectedModel(scene::Scene& scene, int axis, float value, bool upwards)
{
    if (axis < 0 || axis > 2)
        return;
    model::Model* moving = scene.selectedModelPtr();
    if (!moving)
        return;
    // Every push leaves the moving box wholly beyond the model it hit, in
    // one direction only, so no model can be hit twice: more pushes than
    // there are other models means the arithmetic no longer moves the box
    // (far from the origin a 0.002 step can vanish in float rounding), and
    // the model stays where the last push put it.
    const size_t maxPushes = scene.models.size();
    for (size_t pushes = 0;; ++pushes) {
        float& translation = translationOn(*moving, axis);
        const float change = value - translation;
        translation = value;
        moving->worldMin[axis] += change;
        moving->worldMax[axis] += change;
        if (!scene.collisionEnabled || pushes == maxPushes)
            return;
        const model::Model* other = firstOverlapping(scene, *moving);
        if (!other)
            return;
        const float otherAt = translationOn(*other, axis);
        const float otherMinRel = other->worldMin[axis] - otherAt;
        const float otherMaxRel = other->worldMax[axis] - otherAt;
        const float minRel = moving->worldMin[axis] - translation;
        const float maxRel = moving->worldMax[axis] - translation;
        if (upwards)
            value = otherAt + otherMaxRel + CollisionMargin + CollisionMargin - minRel;
        else
            value = otherAt + otherMinRel - CollisionMargin - maxRel - CollisionMargin;
    }
}

void setSelectedModelPosition(scene::Scene& scene, float x, float y, float z)
{
    const float target[3] = {x, y, z};
    for (int axis = 0; axis < 3; ++axis) {
        const model::Model* m = scene.selectedModelPtr();
        if (!m)
            return;
        const float d = translationOn(*m, axis) - target[axis];
        if (d != 0)
            moveSelectedModel(scene, axis, target[axis], d > 0);
    }
}

void placeAfterPaste(scene::Scene& scene)
{
    const model::Model* m = scene.selectedModelPtr();
    if (!scene.collisionEnabled || !m)
        return;
    const float width = m->worldMax[0] - m->worldMin[0];
    const float height = m->worldMax[1] - m->worldMin[1];
    const float depth = m->worldMax[2] - m->worldMin[2];
    if (height > width && height > depth)
        moveSelectedModel(scene, 2, 0, true);
    else
        moveSelectedModel(scene, 1, 0, true);
}

std::array<float, 3> selectedRotation(const scene::Scene& scene)
{
    const model::Model* m = scene.selectedModelPtr();
    return m ? std::array<float, 3>{m->rotateX, m->rotateY, m->rotateZ} : std::array<float, 3>{0, 0, 0};
}

std::array<float, 3> selectedTranslation(const scene::Scene& scene)
{
    const model::Model* m = scene.selectedModelPtr();
    return m ? std::array<float, 3>{m->translateX, m->translateY, m->translateZ} : std::array<float, 3>{0, 0, 0};
}

std::array<float, 3> selectedScale(const scene::Scene& scene)
{
    const model::Model* m = scene.selectedModelPtr();
    return m ? std::array<float, 3>{m->scaleX, m->scaleY, m->scaleZ} : std::array<float, 3>{0, 0, 0};
}

std::array<unsigned char, 3> pickingColour(int modelIndex, int materialIndex)
{
    if (modelIndex < 0 || modelIndex >= NoModelCode)
        return {NoModelCode, NoModelCode, NoModelCode};
    const int material = materialIndex < 0 ? 0 : materialIndex;
    return {static_cast<unsigned char>(modelIndex), static_cast<unsigned char>(material & 0xFF),
            static_cast<unsigned char>((material >> 8) & 0xFF)};
}

void pickAt(Renderer& renderer, int x, int y)
{
    scene::Scene& scene = renderer.scene;
    renderer.drawPickingImage(pickingColour);

    // A release outside the view (the toolkit may deliver one) reads no
    // pixel: what lies outside the target is undefined.
    unsigned char pixel[3] = {NoModelCode, NoModelCode, NoModelCode};
    const int width = renderer.viewFrame().width;
    const int height = renderer.viewFrame().height;
    if (x >= 0 && y >= 0 && x < width && y < height) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, height - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    }
    if (pixel[0] == NoModelCode) {
        scene.selectedModel = -1;
        scene.selectedMaterial = -1;
    } else {
        scene.selectedModel = pixel[0];
        scene.selectedMaterial = pixel[2] * 256 + pixel[1];
    }
}

ViewResponse ViewInteraction::leftButtonDown()
{
    mouseMoved = false;
    leftPressedHere = true;
    return {};
}

void ViewInteraction::endDrag(ViewResponse& response)
{
    if (!renderer_.dragging())
        return;
    renderer_.setDragging(false);
    response.repaint = true;
}

ViewResponse ViewInteraction::leftButtonUp(int x, int y)
{
    ViewResponse response;
    endDrag(response);
    if (!mouseMoved) {
        pickAt(renderer_, x, y);
        response.refreshSelectionPages = true;
        response.repaint = true;
    }
    leftPressedHere = false;
    mouseMoved = false;
    return response;
}

ViewResponse ViewInteraction::rightButtonDown()
{
    mouseMoved = false;
    return {};
}

ViewResponse ViewInteraction::rightButtonUp(int x, int y)
{
    ViewResponse response;
    endDrag(response);
    const scene::Scene& scene = renderer_.scene;
    const bool selected = scene.selectedModel >= 0;
    const bool anyModel = std::any_of(scene.models.begin(), scene.models.end(), [](const auto& m) { return m != nullptr; });
    if (!mouseMoved && (selected || clipboardModel >= 0 || anyModel)) {
        ignoreMoves = true;
        response.showPopup = true;
        response.copyEnabled = selected;
        response.deleteEnabled = selected;
        response.pasteEnabled = clipboardModel >= 0;
        response.frameAllEnabled = anyModel;
    }
    mouseMoved = false;
    return response;
}

ViewResponse ViewInteraction::mouseMove(MouseButtons held, int x, int y)
{
    ViewResponse response;
    if (held.left) {
        if (ignoreMoves) {
            lastMouseX = x;
            lastMouseY = y;
        }
        ignoreMoves = false;
    }
    if (ignoreMoves)
        return response;
    mouseMoved = true;
    const int dx = x - lastMouseX;
    const int dy = y - lastMouseY;
    scene::Scene& scene = renderer_.scene;
    if (held.left && !held.right && leftPressedHere) {
        orbitCamera(scene, float(dx), float(dy));
        response.drawNow = true;
    } else if (!held.left && held.right) {
        panCamera(scene, renderer_.viewFrame(), float(dx), float(dy));
        response.drawNow = true;
    }
    if (response.drawNow)
        renderer_.setDragging(true);
    lastMouseX = x;
    lastMouseY = y;
    return response;
}

ViewResponse ViewInteraction::copy()
{
    clipboardModel = renderer_.scene.selectedModel;
    ignoreMoves = false;
    return {};
}

ViewResponse ViewInteraction::paste()
{
    ignoreMoves = false;
    pasteModel(renderer_.scene, clipboardModel);
    ViewResponse response;
    response.refreshSelectionPages = true;
    response.repaint = true;
    return response;
}

ViewResponse ViewInteraction::deleteModel()
{
    ignoreMoves = false;
    deleteSelectedModel(renderer_.scene);
    ViewResponse response;
    response.refreshSelectionPages = true;
    response.repaint = true;
    return response;
}

}  // namespace render
