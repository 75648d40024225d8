#pragma once
// The live view of the scene: a GL window inside the main window (through
// QWidget::createWindowContainer), owner of the program's one GL context and
// of the Renderer.
//
// Start-up: CChildView asks chooseFormat() for a format the driver can give
// (double-buffered RGBA, depth 24, stencil 8, the most samples of 8, 6, 4, 2
// or none) before it makes the window; no format at all means no view. The
// first resize makes the context and calls initializeGL, which builds the
// Renderer (the capability check may end the program there), loads the
// default model and emits rendererReady.
//
// The mouse is wired to render::ViewInteraction: a click picks, a left drag
// orbits, a right drag pans (both drawn at once), a right click opens the
// pop-up menu with Copy, Paste and Delete.

#include <QOpenGLWindow>
#include <QPoint>
#include <QSize>
#include <QSurfaceFormat>

#include <memory>
#include <optional>

class QAction;

namespace render {
class Renderer;
class ViewInteraction;
struct ViewResponse;
}  // namespace render

class OpenglWindow : public QOpenGLWindow {
    Q_OBJECT

public:
    // Popup command numbers, kept on the actions as their data.
    static constexpr int CopyCommand = 32783;
    static constexpr int PasteCommand = 32781;
    static constexpr int DeleteCommand = 32782;

    explicit OpenglWindow(const QSurfaceFormat& format);
    ~OpenglWindow() override;

    // The view's format with `samples` samples (0: no multisampling).
    static QSurfaceFormat viewFormat(int samples);
    // Tries 8, 6, 4, 2 and 0 samples in turn on a hidden probe window and
    // takes the first that gives a current, double-buffered context: under
    // GLX a count above the driver's maximum silently yields a single-
    // buffered window. Nothing when no context can be made at all.
    static std::optional<QSurfaceFormat> chooseFormat();

    render::Renderer* renderer() const { return m_renderer.get(); }
    render::ViewInteraction* interaction() const { return m_interaction.get(); }
    // True once initializeGL found no usable context.
    bool contextFailed() const { return m_contextFailed; }
    // What the context really has (valid after initializeGL).
    int sampleCount() const { return m_samples; }
    bool doubleBuffered() const { return m_doubleBuffered; }

    void makeContextCurrent();
    // Draws the frame and swaps at once, without waiting for a paint.
    void drawNow();

    // While the final render runs the view neither paints nor changes its
    // viewport; what came in meanwhile is applied afterwards.
    void setFinalRenderRunning(bool running);
    bool finalRenderRunning() const { return m_finalRenderRunning; }

    // The view's point in GL pixels for a point in the window.
    QPoint toViewPixels(const QPointF& point) const;
    // Selects the part under a point of the window (picking), as a click does,
    // without refreshing pages or repainting.
    void pickAt(const QPointF& point);

    // The pop-up menu's commands.
    void copyModel();
    void pasteModel();
    void deleteModel();

signals:
    // The renderer exists and the default model is loaded.
    void rendererReady();
    // The window got no usable GL context.
    void creationFailed();

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
    void paintEvent(QPaintEvent* event) override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void respond(const render::ViewResponse& response, const QPoint& at);
    void showPopup(const render::ViewResponse& response, const QPoint& at);
    void loadDefaultModel();
    void applyViewSize();

    std::unique_ptr<render::Renderer> m_renderer;
    std::unique_ptr<render::ViewInteraction> m_interaction;
    QSize m_viewSize;   // GL pixels
    bool m_contextFailed = false;
    bool m_finalRenderRunning = false;
    bool m_repaintPending = false;
    bool m_resizePending = false;
    int m_samples = 0;
    bool m_doubleBuffered = false;
};
