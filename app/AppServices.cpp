/*
 * Holds the one record of registered windows and forwards requests to them. Each function looks
 * its pointer up at the moment of the call and tests it, so callers may run before the windows are
 * registered or after they are cleared.
 */
#include "AppServices.h"

#include "OpenglWindow.h"
#include "TabPage.h"
#include "Tab_Camera.h"
#include "Tab_Surface.h"
#include "WindowTabs.h"
#include "render/Renderer.h"

namespace app {

ProgramWindows& programWindows()
{
    // Made at the first call with every pointer null; all callers share this object by reference.
    static ProgramWindows windows;
    return windows;
}

render::Renderer* currentRenderer()
{
    OpenglWindow* view = programWindows().view;
    return view ? view->renderer() : nullptr;
}

scene::Scene* currentScene()
{
    render::Renderer* r = currentRenderer();
    // Points into the renderer, so it must not be kept beyond the renderer's life.
    return r ? &r->scene : nullptr;
}

void repaintView()
{
    if (OpenglWindow* view = programWindows().view)
        view->update();
}

void keepModelsInSight()
{
    if (OpenglWindow* view = programWindows().view)
        view->keepModelsInSight();
}

void makeViewContextCurrent()
{
    if (OpenglWindow* view = programWindows().view)
        view->makeContextCurrent();
}

void broadcastPageRefresh()
{
    if (WindowTabs* sheet = programWindows().sheet)
        sheet->broadcastRefresh();
}

void refreshSelectionPages()
{
    if (Tab_Surface* surface = programWindows().surfacePage)
        surface->refreshIfCreated();
    if (Tab_Camera* position = programWindows().positionPage)
        position->refreshIfCreated();
}

}  // namespace app
