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

// The camera's angles as a turn of the world: a point p is seen at
// q = turn * p, with the eye on +z of q and the view's right along +x.
void cameraTurn(const scene::Scene& scene, float turn[16])
{
    std::fill(turn, turn + 16, 0.0f);
    turn[0] = turn[5] = turn[10] = turn[15] = 1;
    model::rotateMatrix(turn, scene.cameraRotateX, 1, 0, 0);
    model::rotateMatrix(turn, scene.cameraRotateY, 0, 1, 0);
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
    // Each notch takes a tenth off the distance (or adds a tenth).
    const double target = double(scene.cameraDistance) * std::pow(0.9, notches);
    float distance = toDistanceSteps(target, std::round);
    if (std::fabs(distance - scene.cameraDistance) < DistanceStep / 2)
        distance = scene.cameraDistance + (notches > 0 ? -DistanceStep : DistanceStep);
    scene.cameraDistance = std::clamp(distance, MinimumCameraDistance, MaximumCameraDistance);
}

namespace {

// How far every model's box reaches, as the camera sees it. A corner q of
// a box, turned by the camera's angles, is seen at x = (q.x + panX) /
// (D - q.z) on the plane one unit in front of the eye, D being distance
// plus perspective; it lies in the view while |x| stays within the half
// width kx there. Per side that is D >= q.z +- (q.x + panX) / kx: `right`
// and `left` are the largest q.z + q.x / kx and q.z - q.x / kx, likewise
// `top` and `bottom` in y.
struct SightBounds {
    double kx = 0, ky = 0, zNear = 0;
    double right = 0, left = 0, top = 0, bottom = 0, nearest = 0;
    bool any = false;
};

SightBounds sightBounds(const scene::Scene& scene, float viewAspect)
{
    float turn[16];
    cameraTurn(scene, turn);
    SightBounds b;
    b.zNear = double(scene.perspective) + 0.5;
    const double halfHeight = std::tan(double(scene.fov) * std::numbers::pi / 360.0) / b.zNear;
    const double aspect = std::min(double(viewAspect), double(scene.renderAspect));
    b.kx = halfHeight * (aspect > 0 ? aspect : 1.0) * FrameFill;
    b.ky = halfHeight * FrameFill;

    constexpr double Lowest = -std::numeric_limits<double>::max();
    b.right = b.left = b.top = b.bottom = b.nearest = Lowest;
    for (const auto& m : scene.models) {
        if (!m)
            continue;
        b.any = true;
        for (int corner = 0; corner < 8; ++corner) {
            const double p[3] = {(corner & 1) ? m->worldMax[0] : m->worldMin[0],
                                 (corner & 2) ? m->worldMax[1] : m->worldMin[1],
                                 (corner & 4) ? m->worldMax[2] : m->worldMin[2]};
            double q[3];
            for (int row = 0; row < 3; ++row)
                q[row] = turn[row] * p[0] + turn[4 + row] * p[1] + turn[8 + row] * p[2];
            b.right = std::max(b.right, q[2] + q[0] / b.kx);
            b.left = std::max(b.left, q[2] - q[0] / b.kx);
            b.top = std::max(b.top, q[2] + q[1] / b.ky);
            b.bottom = std::max(b.bottom, q[2] - q[1] / b.ky);
            b.nearest = std::max(b.nearest, q[2]);
        }
    }
    return b;
}

}  // namespace

bool frameAllModels(scene::Scene& scene, float viewAspect)
{
    // The pan that balances the worst corner of each side gives the
    // smallest distance.
    const SightBounds b = sightBounds(scene, viewAspect);
    if (!b.any)
        return false;
    // Every corner also stays beyond the near plane.
    const double centre = std::max({(b.right + b.left) / 2, (b.top + b.bottom) / 2, b.nearest + b.zNear + DistanceStep});
    const float distance = toDistanceSteps(centre - double(scene.perspective), std::ceil);
    scene.cameraDistance = std::clamp(distance, MinimumCameraDistance, MaximumCameraDistance);
    scene.cameraTranslateX = float((b.left - b.right) / 2 * b.kx);
    scene.cameraTranslateY = float((b.bottom - b.top) / 2 * b.ky);
    return true;
}

bool modelsInSight(const scene::Scene& scene, float viewAspect)
{
    const SightBounds b = sightBounds(scene, viewAspect);
    const double d = double(scene.cameraDistance) + double(scene.perspective);
    const double panX = scene.cameraTranslateX, panY = scene.cameraTranslateY;
    return !b.any || (d >= b.right + panX / b.kx && d >= b.left - panX / b.kx && d >= b.top + panY / b.ky &&
                      d >= b.bottom - panY / b.ky && d >= b.nearest + b.zNear);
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

void dragSelectedModel(scene::Scene& scene, const FrameState& lastFrame, const std::array<float, 3>& from, float dx,
                       float dy, bool vertical)
{
    if (!scene.selectedModelPtr())
        return;
    std::array<float, 3> to = from;
    if (vertical) {
        to[1] -= dy * lastFrame.unitsPerPixelY;
    } else {
        // The view's right, and the direction away from the eye, each laid
        // on the floor. Looking straight down, away is the view's up.
        float turn[16];
        cameraTurn(scene, turn);
        auto onFloor = [](float x, float z, float& outX, float& outZ) {
            const float length = std::hypot(x, z);
            if (length < 0.05f)
                return false;
            outX = x / length;
            outZ = z / length;
            return true;
        };
        float rightX = 1, rightZ = 0, awayX = 0, awayZ = -1;
        (void)onFloor(turn[0], turn[8], rightX, rightZ);
        if (!onFloor(-turn[2], -turn[10], awayX, awayZ))
            (void)onFloor(turn[1], turn[9], awayX, awayZ);
        const float right = dx * lastFrame.unitsPerPixelX, away = -dy * lastFrame.unitsPerPixelY;
        to[0] += right * rightX + away * awayX;
        to[2] += right * rightZ + away * awayZ;
    }
    for (float& value : to)
        value = std::clamp(value, -10.0f, 10.0f);
    // In small steps from where the model is, so that a fast drag stops
    // against a model on its way instead of jumping past it.
    constexpr float Step = 0.05f;
    const std::array<float, 3> at = selectedTranslation(scene);
    float longest = 0;
    for (int axis = 0; axis < 3; ++axis)
        longest = std::max(longest, std::fabs(to[size_t(axis)] - at[size_t(axis)]));
    const int steps = std::max(1, int(std::ceil(longest / Step)));
    for (int step = 1; step <= steps; ++step) {
        const float t = float(step) / float(steps);
        setSelectedModelPosition(scene, at[0] + (to[0] - at[0]) * t, at[1] + (to[1] - at[1]) * t,
                                 at[2] + (to[2] - at[2]) * t);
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
    if (height > width && height > depth) {
        // Beside the others as the camera sees them, to the right: in front
        // or behind, a model of the same size hides or is hidden.
        float turn[16];
        cameraTurn(scene, turn);
        const int axis = std::fabs(turn[0]) >= std::fabs(turn[8]) ? 0 : 2;
        moveSelectedModel(scene, axis, 0, turn[axis * 4] >= 0);
    } else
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
