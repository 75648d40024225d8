#pragma once
// What every page and command reaches from anywhere: the scene, the GL view
// to repaint, the page refresh broadcast and the three pages the view and
// the menu talk to directly. CChildView registers the windows when it makes
// them and clears them before they go.
//
// Nothing here needs the windows to exist: without a view, repaintView and
// makeViewContextCurrent do nothing, and currentRenderer() and currentScene()
// are null until the view has made its renderer.

class OpenglWindow;
class Tab_Camera;
class Tab_Model;
class Tab_Surface;
class WindowTabs;

namespace render {
class Renderer;
}
namespace scene {
class Scene;
}

namespace app {

struct ProgramWindows {
    WindowTabs* sheet = nullptr;
    OpenglWindow* view = nullptr;
    Tab_Model* modelPage = nullptr;
    Tab_Camera* positionPage = nullptr;
    Tab_Surface* surfacePage = nullptr;
};
ProgramWindows& programWindows();

// The GL view's renderer, or null while there is none.
render::Renderer* currentRenderer();
// The renderer's scene, or null while there is no renderer.
scene::Scene* currentScene();

// Asks the view for a repaint: the next paint draws the frame from the scene.
void repaintView();

// The GL view's context is the program's one context. Anything that creates
// or deletes GL objects (texture and model loads, presets with models, the
// final render) calls this first: other code may have made another context
// current in between (Qt does for its own windows).
void makeViewContextCurrent();

// Every page that has been shown re-reads the scene, in tab order; pages
// never shown stay uncreated and read the scene when first shown.
void broadcastPageRefresh();

// After a model was added: the camera draws back (Frame All) when a model
// is out of the view's sight.
void keepModelsInSight();
// After a click that selected a part, a paste or a delete: the Surface
// page, then the Position page, each only if shown before.
void refreshSelectionPages();

}  // namespace app
