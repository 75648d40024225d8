#pragma once
// Working on the scene with the mouse in the view: picking a part, orbiting
// and panning the camera, the model clipboard, and moving models with the
// box collision that keeps them from standing inside each other.
//
// Nothing here knows a window toolkit. The desktop program's view window
// forwards its mouse events and menu commands to ViewInteraction and does
// what the returned ViewResponse asks (draw at once, repaint, refresh the
// Position and Surface pages, open the pop-up menu). While a drag moves the
// camera the renderer draws its cheaper frames (Renderer::setDragging); the
// release asks for a full one. The scene operations are
// free functions because the Position and Model pages use them too.

#include "render/FrameState.h"

#include <array>

namespace scene {
class Scene;
}

namespace render {

class Renderer;

// Orbit: 0.4 degrees per pixel; the tilt stays within 0..90 so the camera
// never looks from below the floor or over the top.
void orbitCamera(scene::Scene& scene, float dx, float dy);
// Pan by whole view pixels, using the pixel size the last frame derived.
void panCamera(scene::Scene& scene, const FrameState& lastFrame, float dx, float dy);

// The distances the Position page keeps (its box's range); the wheel and
// framing stay within them.
constexpr float MinimumCameraDistance = 0.0f;
constexpr float MaximumCameraDistance = 99.0f;
// `notches` wheel steps closer (negative: away). A step takes a tenth off
// the Distance (or adds a tenth to it: 0.9 to the power of -1), in the
// slider's steps of 0.1 and by at least one of them.
void zoomCamera(scene::Scene& scene, int notches);
// Distance and pan such that every model's world box lies inside the view
// at the current angles, with a margin. The view is `viewAspect` wide (per
// unit of height), narrowed to the render's aspect where the view shows bars,
// so the final render holds every model too. The distance is rounded up to
// the slider's steps and kept within its range. False, changing nothing,
// without models.
bool frameAllModels(scene::Scene& scene, float viewAspect);
// True when every model's box lies inside the view as frameAllModels
// would fit it (with its margin), or there is no model.
bool modelsInSight(const scene::Scene& scene, float viewAspect);

// Appends a copy of model `index`, selects it and places it clear of the
// others. An index that names no model does nothing (false).
bool pasteModel(scene::Scene& scene, int index);
// Destroys the selected model, if any; the selection is cleared either way.
void deleteSelectedModel(scene::Scene& scene);

// Sets the selected model's translation on `axis` (0 x, 1 y, 2 z) and, with
// collision detection on, pushes it past every model whose world box it
// overlaps: beyond the far end of that box when `upwards`, before its near
// end otherwise, always with a gap of 0.002.
void moveSelectedModel(scene::Scene& scene, int axis, float value, bool upwards);
// Moves the selected model to (x, y, z) axis by axis; a move towards smaller
// values resolves collisions upwards, one towards larger values downwards.
void setSelectedModelPosition(scene::Scene& scene, float x, float y, float z);
// Moves the selected model by a drag of (dx, dy) view pixels from where it
// stood at the press (`from`, its translation then): across the floor,
// rightwards with the view's right and away from the camera as the pointer
// goes up, or straight up and down when `vertical`. A pixel counts as the
// world size of one at the depth of the scene's centre. The translation
// stays within the Position page's range of -10 to 10, and collisions
// resolve as the page's sliders resolve them, in steps of at most 0.05 so
// that the model stops against any model on its way.
void dragSelectedModel(scene::Scene& scene, const FrameState& lastFrame, const std::array<float, 3>& from, float dx,
                       float dy, bool vertical);
// With collision detection on: a tall model (higher than wide and deep) goes
// to the right of what it overlaps, as the camera sees it (along x or z,
// whichever runs more across the view), anything else is stacked on what it
// overlaps.
void placeAfterPaste(scene::Scene& scene);

// The selected model's rotation, translation and scale; zeros without one.
std::array<float, 3> selectedRotation(const scene::Scene& scene);
std::array<float, 3> selectedTranslation(const scene::Scene& scene);
std::array<float, 3> selectedScale(const scene::Scene& scene);

// The colour a part is drawn with in the picking image: red the model index,
// green and blue the material index (low, high byte). Models from 255 on
// cannot be encoded; they are drawn as background (255), so they still hide
// what lies behind them but a click on them selects nothing.
std::array<unsigned char, 3> pickingColour(int modelIndex, int materialIndex);

// Draws the picking image into the view target with the model matrices of
// the last frame, reads the pixel under (x, y) (client pixels, y downwards)
// and selects that model and material, or nothing on the background.
void pickAt(Renderer& renderer, int x, int y);

// What the view window does after an event.
struct ViewResponse {
    bool drawNow = false;                 // draw the frame and swap at once (drags)
    bool repaint = false;                 // invalidate the view
    bool refreshSelectionPages = false;   // Surface page, then Position page
    bool showPopup = false;               // open the pop-up menu at the event's point
    bool copyEnabled = false;             // its items, when shown
    bool pasteEnabled = false;
    bool deleteEnabled = false;
    bool frameAllEnabled = false;
};

struct MouseButtons {
    bool left = false;
    bool right = false;
};

class ViewInteraction {
public:
    explicit ViewInteraction(Renderer& renderer) : renderer_(renderer) {}

    ViewResponse leftButtonDown();
    ViewResponse leftButtonUp(int x, int y);
    ViewResponse rightButtonDown();
    ViewResponse rightButtonUp(int x, int y);
    ViewResponse mouseMove(MouseButtons held, int x, int y);

    // The pop-up menu's commands; it opens on a right click while a model is
    // selected, one is copied or the scene has any model to frame.
    ViewResponse copy();
    ViewResponse paste();
    ViewResponse deleteModel();

    // A click releases without any move in between; any move, even of zero
    // pixels, makes it a drag.
    bool mouseMoved = false;
    // Set while the pop-up menu is open: moves without the left button are
    // dropped so the menu's own mouse traffic does not turn the camera.
    bool ignoreMoves = false;
    int lastMouseX = 0;
    int lastMouseY = 0;
    // An index into the scene's models, not a copy: paste copies whatever
    // model is at that index then.
    int clipboardModel = -1;
    // Orbiting needs the left press to have started in the view, not in a
    // menu or another window that released over it.
    bool leftPressedHere = false;

private:
    // The drag that drew cheaper frames is over: back to full frames, and
    // one of them at once.
    void endDrag(ViewResponse& response);
    Renderer& renderer_;
};

}  // namespace render
