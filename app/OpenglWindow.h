#pragma once
// The live view of the scene: a GL window inside the main window (through
// QWidget::createWindowContainer), owner of the program's one GL context and
// of the Renderer.
//
// Start-up: CChildView asks chooseFormat() for a format the driver can give
// (double-buffered RGBA, depth 24, stencil 8, the most samples of 8, 6, 4, 2
// or none) before it makes the window; no format at all means no view. The
// main window then calls initialise() before it is shown: the platform
// window (still hidden) and the context are made, the Renderer is built
// (the capability check may end the program there, before anything is on
// the screen) and the default model is loaded.
//
// Painting: every expose and every update() draws the whole frame and swaps.
// The view also paints while a final render runs: each tile leaves the GL
// state as the view needs it.
//
// The mouse is wired to render::ViewInteraction: a click picks, a left drag
// orbits, a right drag pans (both drawn at once), a right click opens the
// pop-up menu with Copy, Paste, Delete, Shape… (a shape's measures) and
// Frame All. The wheel zooms in the Position page's distance steps; Home
// frames every model. Shift and a left drag that starts on a model select it
// and move it across the floor (with Ctrl too: up and down), one step of the
// history per drag.
//
// Drops: the view is a window of its own, so a drag from another program
// over it comes here, not to the main window's widgets. Local files are
// accepted while a drop handler is set and no final render runs; the
// handler gets them with the point in the view's coordinates after the
// drop has been answered, so the dragging program is not kept waiting.
// Qt's window container passes the drag's enter and moves on to the view
// but keeps the drop itself: the view watches its container for it (an
// event filter the container's owner installs).

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QStringList>
#include <QSurfaceFormat>
#include <QWindow>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QDropEvent;
class QMimeData;
class QOffscreenSurface;
class QOpenGLContext;

namespace app {
class SceneEdit;
}
namespace render {
class Renderer;
class ViewInteraction;
struct ViewResponse;
}  // namespace render

class OpenglWindow : public QWindow {
    Q_OBJECT

public:
    // Popup command numbers, kept on the actions as their data.
    static constexpr int CopyCommand = 32783;
    static constexpr int PasteCommand = 32781;
    static constexpr int DeleteCommand = 32782;
    static constexpr int FrameAllCommand = 32790;
    static constexpr int ShapeCommand = 32791;

    explicit OpenglWindow(const QSurfaceFormat& format);
    ~OpenglWindow() override;

    // The view's format with `samples` samples (0: no multisampling).
    static QSurfaceFormat viewFormat(int samples);
    // Tries 8, 6, 4, 2 and 0 samples in turn on a hidden probe window and
    // takes the first that gives a current, double-buffered context: under
    // GLX a count above the driver's maximum silently yields a single-
    // buffered window. Nothing when no context can be made at all.
    static std::optional<QSurfaceFormat> chooseFormat();

    // Makes the context current on the (hidden) window, builds the
    // Renderer and loads the default model. False, with nothing built, when
    // no usable context could be made. Does not return when the driver
    // fails the capability check.
    bool initialise();

    render::Renderer* renderer() const { return m_renderer.get(); }
    render::ViewInteraction* interaction() const { return m_interaction.get(); }
    QOpenGLContext* context() const { return m_context.get(); }
    // True once initialise() found no usable context.
    bool contextFailed() const { return m_contextFailed; }
    // What the context really has (valid after initialise()).
    int sampleCount() const { return m_samples; }
    bool doubleBuffered() const { return m_doubleBuffered; }

    void makeContextCurrent();
    // Asks for a paint: the next one draws the frame from the scene.
    void update();
    // Draws the frame and swaps at once, without waiting for a paint.
    void drawNow();
    // The back buffer as it is now (draw a frame into it first), top row
    // first, in GL pixels.
    QImage grabFramebuffer();
    // Frames painted so far (expose and update), for tests and diagnosis.
    int paintCount() const { return m_paints; }

    // While the final render runs the view keeps painting but takes no
    // input: the mouse, the wheel and the keys leave the scene alone.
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
    // "Shape…": the selected shape's measures in the shape dialog.
    void editShape();
    // Home and "Frame All": distance and pan that show every model.
    void frameAll();
    // After a model was added: Frame All, as part of the open edit, when a
    // model is out of sight.
    void keepModelsInSight();
    // `notches` wheel steps closer (negative: away).
    void zoom(int notches);

    using DropHandler = std::function<void(const QStringList& paths, const QPointF& viewPoint)>;
    void setDropHandler(DropHandler handler) { m_dropHandler = std::move(handler); }
    // The local files among dragged addresses, in their order.
    static QStringList localFiles(const QMimeData& mime);

    // The drop that reaches the view's container.
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    bool event(QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void respond(const render::ViewResponse& response, const QPoint& at);
    // The dragged local files when the view takes them, else nothing.
    QStringList droppableFiles(const QDropEvent& event) const;
    void takeDrop(QDropEvent* drop);
    void showPopup(const render::ViewResponse& response, const QPoint& at);
    void loadDefaultModel();
    // The camera moved: the Position page shows it, the view draws it.
    void cameraChanged();
    void applyViewSize();
    void paint();
    // The offscreen surface until the window is exposed, then the window.
    QSurface* surface();

    std::unique_ptr<QOffscreenSurface> m_startSurface;
    std::unique_ptr<QOpenGLContext> m_context;
    std::unique_ptr<render::Renderer> m_renderer;
    std::unique_ptr<render::ViewInteraction> m_interaction;
    QSize m_viewSize;   // GL pixels
    bool m_contextFailed = false;
    bool m_finalRenderRunning = false;
    int m_samples = 0;
    bool m_doubleBuffered = false;
    int m_paints = 0;
    int m_wheelAngle = 0;   // eighths of a degree not yet a whole notch
    // The edit a mouse drag makes, from the first press to the last release.
    std::unique_ptr<app::SceneEdit> m_dragEdit;
    // A Shift drag that moves the selected model: where it started.
    bool startModelDrag(const QPointF& at, bool vertical);
    void dragModel(QMouseEvent* event);
    bool m_movingModel = false;
    bool m_movingVertically = false;
    QPointF m_moveFrom;
    std::array<float, 3> m_modelFrom{};
    qint64 m_lastWheel = 0;   // ms since the epoch
    DropHandler m_dropHandler;
    QStringList m_draggedFiles;   // of the drag over the view, while it lasts
};
