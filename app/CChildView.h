#pragma once
// The main window's client area: the GL view on the left and the tab sheet
// on the right. The sheet keeps its width against the right edge; the view
// takes the rest. It owns the seven pages, the sheet and the view, and
// registers them with app::programWindows() for as long as it lives.

#include <QFrame>

class OpenglWindow;
namespace app {
class SceneHistory;
}
class Tab_Background;
class Tab_Camera;
class Tab_Lighting;
class Tab_Model;
class Tab_Render;
class Tab_Shadows;
class Tab_Surface;
class WindowTabs;

class CChildView : public QFrame {
    Q_OBJECT

public:
    explicit CChildView(QWidget* parent = nullptr);
    ~CChildView() override;

    WindowTabs* sheet() const { return m_sheet; }
    app::SceneHistory* history() const { return m_history; }
    // Null when no GL context could be made.
    OpenglWindow* view() const { return m_view; }
    // The widget that holds the view in the layout (a plain widget when
    // there is no view).
    QWidget* viewArea() const { return m_viewArea; }

    Tab_Model* modelPage() const { return m_model; }
    Tab_Camera* positionPage() const { return m_position; }
    Tab_Background* backgroundPage() const { return m_background; }
    Tab_Lighting* lightingPage() const { return m_lighting; }
    Tab_Shadows* shadowsPage() const { return m_shadows; }
    Tab_Surface* surfacePage() const { return m_surface; }
    Tab_Render* renderPage() const { return m_render; }

    // Shows a page, creating it if it was never shown.
    void showPage(QWidget* page);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();

    Tab_Model* m_model = nullptr;
    Tab_Background* m_background = nullptr;
    Tab_Camera* m_position = nullptr;
    Tab_Lighting* m_lighting = nullptr;
    Tab_Shadows* m_shadows = nullptr;
    Tab_Surface* m_surface = nullptr;
    Tab_Render* m_render = nullptr;
    WindowTabs* m_sheet = nullptr;
    app::SceneHistory* m_history = nullptr;
    OpenglWindow* m_view = nullptr;
    QWidget* m_viewArea = nullptr;
};
