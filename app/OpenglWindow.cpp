/*
 * Owns the scene view's GL context, renderer and mouse interaction, and turns window events into
 * scene changes and redraws. initialise() has to succeed first; until then the handlers find no
 * renderer or interaction and have nothing to act on. Ordinary mouse events go to the interaction,
 * and respond() carries out the answer, while model drags, the wheel and the Home key change the
 * scene from here. Scene changes are wrapped in an app::SceneEdit, kept in m_dragEdit for the
 * length of a drag or in a local for one command. While a final render runs, mouse, wheel and drop
 * input is turned away.
 */
#include "OpenglWindow.h"

#include "AppServices.h"
#include "Dialogs.h"
#include "SceneHistory.h"
#include "ShapeDlg.h"
#include "Tab_Camera.h"
#include "gl/Extensions.h"
#include "gl/ViewTarget.h"
#include "model/Model.h"
#include "model/ModelLoader.h"
#include "platform/Paths.h"
#include "render/Interaction.h"
#include "render/ModelLibrary.h"
#include "render/Renderer.h"
#include "scene/Scene.h"

#include <QApplication>
#include <QDateTime>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOffscreenSurface>
#include <QOpenGLFunctions>
#include <QTimer>
#include <QWheelEvent>

#include <cstdio>

namespace {

void* contextProcAddress(const char* name)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

struct BufferFacts {
    bool doubleBuffered = false;
    int samples = 0;
};

// Needs a current context. Asks the driver what it really gave, since a surface format is only a
// request.
BufferFacts currentBufferFacts()
{
    BufferFacts facts;
    QOpenGLFunctions* f = QOpenGLContext::currentContext()->functions();
    GLboolean doubleBuffer = GL_FALSE;
    f->glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffer);
    GLint samples = 0;
    f->glGetIntegerv(GL_SAMPLES, &samples);
    facts.doubleBuffered = doubleBuffer == GL_TRUE;
    facts.samples = samples;
    return facts;
}

}  // namespace

OpenglWindow::OpenglWindow(const QSurfaceFormat& format)
{
    setTitle(QStringLiteral("OpenglWindow"));
    setObjectName(QStringLiteral("OpenglWindow"));
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(format);
}

OpenglWindow::~OpenglWindow()
{
    // An unfinished drag step ends first, while the renderer and its scene still exist.
    m_dragEdit.reset();
    // Every GL object goes while the context is still current.
    if (m_renderer) {
        makeContextCurrent();
        // The interaction was built on a reference to the renderer, so it has to go before it.
        m_interaction.reset();
        m_renderer.reset();
    }
    if (m_context)
        m_context->doneCurrent();
    m_context.reset();
    m_startSurface.reset();
}

QSurfaceFormat OpenglWindow::viewFormat(int samples)
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setSamples(samples);
    return format;
}

// Tries 8, 6, 4, 2 and then 0 samples and returns the first format that gives a working,
// double-buffered context. If 8 and 6 fail and 4 works, the result is viewFormat(4). Nothing is
// returned when all five fail.
std::optional<QSurfaceFormat> OpenglWindow::chooseFormat()
{
    for (int samples : {8, 6, 4, 2, 0}) {
        const QSurfaceFormat format = viewFormat(samples);
        QOpenGLContext context;
        context.setFormat(format);
        if (!context.create())
            continue;
        // A window that is never shown: create() gives it the native handle that makeCurrent()
        // needs, without putting anything on the screen.
        QWindow probe;
        probe.setSurfaceType(QSurface::OpenGLSurface);
        probe.setFormat(format);
        probe.resize(1, 1);
        probe.create();
        if (!context.makeCurrent(&probe))
            continue;
        const BufferFacts facts = currentBufferFacts();
        context.doneCurrent();
        if (facts.doubleBuffered)
            return format;
    }
    return std::nullopt;
}

// The offscreen start surface serves until the first call that finds the window exposed. That call
// drops it, and from then on the answer is the window itself, so two calls in a row can give
// different surfaces.
QSurface* OpenglWindow::surface()
{
    if (m_startSurface && isExposed())
        m_startSurface.reset();
    if (m_startSurface)
        return m_startSurface.get();
    return this;
}

// Both tests are needed: another context may have become current, or surface() may have moved from
// the offscreen surface to the window while this context stayed current.
void OpenglWindow::makeContextCurrent()
{
    if (m_context && (QOpenGLContext::currentContext() != m_context.get() || m_context->surface() != surface()))
        m_context->makeCurrent(surface());
}

// Calling it again after success does nothing. After a failure the members are still empty, so a
// later call starts afresh.
bool OpenglWindow::initialise()
{
    if (m_renderer)
        return true;
    // Until the window is on the screen with its size the context is
    // current on an offscreen surface of the same format: a window drawable
    // made before its first size keeps drawing at that size for a while on
    // some drivers (Mesa's software rasterisers).
    auto surface = std::make_unique<QOffscreenSurface>();
    surface->setFormat(requestedFormat());
    surface->create();
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(requestedFormat());
    if (!surface->isValid() || !context->create() || !context->makeCurrent(surface.get())) {
        m_contextFailed = true;
        return false;
    }
    m_startSurface = std::move(surface);
    m_context = std::move(context);
    const BufferFacts facts = currentBufferFacts();
    m_doubleBuffered = facts.doubleBuffered;
    m_samples = facts.samples;
    if (!m_doubleBuffered)
        std::fprintf(stderr, "quillon: the view's GL window is not double-buffered; it may flicker\n");

    // The order matters: the resolver looks up functions in the current context, and the loader
    // uses the resolver.
    gl::setProcAddressResolver(&contextProcAddress);
    gl::loadMultitextureAndBufferFunctions();
    gl::setViewTargetFramebuffer(m_context->defaultFramebufferObject());

    m_renderer = std::make_unique<render::Renderer>();
    m_interaction = std::make_unique<render::ViewInteraction>(*m_renderer);
    loadDefaultModel();
    // Kept in device pixels: a window of 800 by 600 at a ratio of 1.5 gives 1200 by 900. Mouse
    // positions are scaled in the same way by toViewPixels().
    m_viewSize = size() * devicePixelRatio();
    applyViewSize();
    return true;
}

void OpenglWindow::loadDefaultModel()
{
    const int row = render::DefaultLibraryModel;
    const std::string path = render::ModelLibrary::resolvedPath(row);
    // A build without the model library starts with an empty scene rather
    // than greeting the user with a failure box for a file that is absent.
    if (!platform::fileExists(path)) {
        std::fprintf(stderr, "quillon: the default model %s is not installed; starting without a model\n",
                     path.c_str());
        return;
    }
    // A successful load appends the model, so it is the last one. Its path is then set to the
    // library table's entry instead of the resolved path the file was opened with.
    if (model::loadModelFile(path, m_renderer->scene.models))
        m_renderer->scene.models.back()->path = std::string(render::ModelLibrary::entry(row).path);
}

void OpenglWindow::applyViewSize()
{
    if (m_renderer && !m_viewSize.isEmpty())
        m_renderer->setViewSize(m_viewSize.width(), m_viewSize.height());
}

// Can arrive before initialise(); then only the size is stored, as the two calls below do nothing
// without a context and renderer.
void OpenglWindow::resizeEvent(QResizeEvent*)
{
    m_viewSize = size() * devicePixelRatio();
    makeContextCurrent();
    applyViewSize();
}

void OpenglWindow::exposeEvent(QExposeEvent*)
{
    if (isExposed())
        paint();
}

bool OpenglWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::UpdateRequest:
        paint();
        return true;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        // Remembered on each move, for takeDrop() to fall back on.
        m_draggedFiles = droppableFiles(*drag);
        if (m_draggedFiles.isEmpty())
            drag->ignore();
        else
            drag->acceptProposedAction();
        return true;
    }
    case QEvent::DragLeave:
        m_draggedFiles.clear();
        return true;
    case QEvent::Drop:
        takeDrop(static_cast<QDropEvent*>(event));
        return true;
    default:
        return QWindow::event(event);
    }
}

// Takes the drops of an object this filter is installed on as if they had come to the view, and
// stops them there. Other events pass on.
bool OpenglWindow::eventFilter(QObject* watched, QEvent* event)
{

    if (event->type() != QEvent::Drop)
        return QWindow::eventFilter(watched, event);
    takeDrop(static_cast<QDropEvent*>(event));
    return true;
}

void OpenglWindow::takeDrop(QDropEvent* drop)
{
    // Under X the drop's own data can come back empty where the drag's
    // moves had it (Qt asks the dragging program again at the drop): the
    // files seen while it moved over the view stand in.
    QStringList paths = droppableFiles(*drop);
    // The handler and render tests are repeated here because droppableFiles() is also empty when
    // drops are refused; without them a refused drop would be revived from the remembered files.
    if (paths.isEmpty() && m_dropHandler && !m_finalRenderRunning)
        paths = m_draggedFiles;
    m_draggedFiles.clear();
    if (paths.isEmpty()) {
        drop->ignore();
        return;
    }
    drop->acceptProposedAction();
    const QPointF at = drop->position();
    // Runs the handler from the event loop, after the drop event has been answered, so the
    // dragging program does not wait for it. The conditions are tested again as they may have
    // changed by then, and with this window as context the call is dropped if the window is
    // destroyed.
    QTimer::singleShot(0, this, [this, paths, at] {
        if (m_dropHandler && !m_finalRenderRunning)
            m_dropHandler(paths, at);
    });
}

QStringList OpenglWindow::droppableFiles(const QDropEvent& event) const
{
    if (!m_dropHandler || m_finalRenderRunning)
        return {};
    return localFiles(*event.mimeData());
}

QStringList OpenglWindow::localFiles(const QMimeData& mime)
{
    QStringList paths;
    for (const QUrl& url : mime.urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

// Only asks for a paint: several calls before the next UpdateRequest event end in a single one.
void OpenglWindow::update() { requestUpdate(); }

void OpenglWindow::paint()
{
    if (!m_renderer || !isExposed())
        return;
    ++m_paints;
    drawNow();
}

void OpenglWindow::setFinalRenderRunning(bool running)
{
    m_finalRenderRunning = running;
    setCursor(running ? Qt::ForbiddenCursor : Qt::ArrowCursor);
}

// Draws at once and, unlike paint(), without asking whether the window is exposed, so it also
// works on the offscreen start surface. Such frames are not counted in m_paints.
void OpenglWindow::drawNow()
{
    if (!m_renderer)
        return;
    // Made current even when it is: the driver looks at the window's size
    // again only then, and a resize may have come in since.
    m_context->makeCurrent(surface());
    m_renderer->drawFrame();
    m_context->swapBuffers(surface());
}

QImage OpenglWindow::grabFramebuffer()
{
    if (!m_context || m_viewSize.isEmpty())
        return {};
    makeContextCurrent();
    // Four bytes per pixel keep each row a multiple of four, so the image's rows and the pack
    // alignment below agree without padding.
    QImage image(m_viewSize, QImage::Format_RGBA8888);
    QOpenGLFunctions* f = m_context->functions();
    f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    f->glReadPixels(0, 0, m_viewSize.width(), m_viewSize.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    // GL delivers the bottom row first, QImage expects the top row first.
    return image.mirrored();
}

QPoint OpenglWindow::toViewPixels(const QPointF& point) const
{
    return (point * devicePixelRatio()).toPoint();
}

void OpenglWindow::pickAt(const QPointF& point)
{
    if (!m_renderer)
        return;
    makeContextCurrent();
    const QPoint p = toViewPixels(point);
    render::pickAt(*m_renderer, p.x(), p.y());
}

void OpenglWindow::mousePressEvent(QMouseEvent* event)
{
    if (!m_interaction || m_finalRenderRunning)
        return;
    makeContextCurrent();
    // A left drag orbits and a right drag pans; a click only selects, which
    // the history does not count as a step.
    // A release that never came (a menu or dialog took it) ends with the
    // next first press.
    if (event->buttons() == event->button()) {
        // Reached only when the pressed button is the sole one held, so a second button pressed
        // during a drag does not cut its step in two.
        m_dragEdit.reset();
        m_movingModel = false;
        // Shift with the left button moves the model under the pointer, with Ctrl added
        // vertically. If the pick leaves nothing selected, the press carries on below as an
        // ordinary orbit.
        if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier) &&
            startModelDrag(event->position(), (event->modifiers() & Qt::ControlModifier) != 0))
            return;
        if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
            m_dragEdit = std::make_unique<app::SceneEdit>(
                event->button() == Qt::LeftButton ? QStringLiteral("Orbit Camera") : QStringLiteral("Pan Camera"));
    }
    if (event->button() == Qt::LeftButton)
        respond(m_interaction->leftButtonDown(), event->position().toPoint());
    else if (event->button() == Qt::RightButton)
        respond(m_interaction->rightButtonDown(), event->position().toPoint());
}

void OpenglWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_interaction || m_finalRenderRunning)
        return;
    makeContextCurrent();
    // The interaction was not told of the press that began a model drag, so it is not told of the
    // release. The drag ends when the last button is up.
    if (m_movingModel) {
        if (event->buttons() == Qt::NoButton) {
            m_movingModel = false;
            m_dragEdit.reset();
        }
        return;
    }
    const QPoint p = toViewPixels(event->position());
    render::ViewResponse response;
    if (event->button() == Qt::LeftButton)
        response = m_interaction->leftButtonUp(p.x(), p.y());
    else if (event->button() == Qt::RightButton)
        response = m_interaction->rightButtonUp(p.x(), p.y());
    // The drag's step ends before the pop-up menu's commands make their own.
    if (event->buttons() == Qt::NoButton)
        m_dragEdit.reset();
    respond(response, event->position().toPoint());
}

void OpenglWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_interaction || m_finalRenderRunning)
        return;
    if (m_movingModel) {
        dragModel(event);
        return;
    }
    makeContextCurrent();
    const QPoint p = toViewPixels(event->position());
    const render::MouseButtons held{(event->buttons() & Qt::LeftButton) != 0,
                                    (event->buttons() & Qt::RightButton) != 0};
    respond(m_interaction->mouseMove(held, p.x(), p.y()), event->position().toPoint());
}

bool OpenglWindow::startModelDrag(const QPointF& at, bool vertical)
{
    pickAt(at);
    const scene::Scene& s = m_renderer->scene;
    // Done even when the drag does not start, as the pick may have changed the selection.
    app::refreshSelectionPages();
    update();
    if (!s.selectedModelPtr())
        return false;
    m_movingModel = true;
    m_movingVertically = vertical;
    m_moveFrom = at;
    // Each move is worked out from this starting place rather than added to the previous one, so
    // rounding errors do not pile up.
    m_modelFrom = render::selectedTranslation(s);
    m_dragEdit = std::make_unique<app::SceneEdit>(QStringLiteral("Move Model"));
    return true;
}

void OpenglWindow::dragModel(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    makeContextCurrent();
    // Ctrl pressed or let go on the way: the drag goes on from here.
    const bool vertical = (event->modifiers() & Qt::ControlModifier) != 0;
    // Start point and translation are taken anew together. With the old ones, the whole distance
    // moved so far would be applied in the other direction and the model would jump.
    if (vertical != m_movingVertically) {
        m_movingVertically = vertical;
        m_moveFrom = event->position();
        m_modelFrom = render::selectedTranslation(m_renderer->scene);
    }
    // The whole way since m_moveFrom, in device pixels: from (100, 100) to (130, 100) at a ratio
    // of 2 gives (60, 0).
    const QPointF moved = (event->position() - m_moveFrom) * devicePixelRatio();
    render::dragSelectedModel(m_renderer->scene, m_renderer->viewFrame(), m_modelFrom, float(moved.x()),
                              float(moved.y()), vertical);
    app::refreshSelectionPages();
    update();
}

void OpenglWindow::wheelEvent(QWheelEvent* event)
{
    if (!m_renderer || m_finalRenderRunning)
        return;
    // Fine-grained wheels and touchpads report parts of a notch.
    m_wheelAngle += event->angleDelta().y();
    // A step is 120 units. Three reports of 50 add up to 150, which makes one notch and leaves 30
    // for the next event. Division rounds towards zero, so turning back works the same way.
    const int notches = m_wheelAngle / QWheelEvent::DefaultDeltasPerStep;
    m_wheelAngle -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0)
        zoom(notches);
    event->accept();
}

void OpenglWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Home && event->modifiers() == Qt::NoModifier) {
        frameAll();
        return;
    }
    QWindow::keyPressEvent(event);
}

void OpenglWindow::zoom(int notches)
{
    if (!m_renderer || m_finalRenderRunning)
        return;
    // Notches less than a second apart are one step.
    static const char WheelKey = 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Has to come before the new edit, which could otherwise join the old step. The gap counts
    // from the latest notch: at 0, 600 and 1300 ms they form one step, and one at 2400 ms starts
    // another.
    if (app::SceneHistory* history = app::sceneHistory(); history && now - m_lastWheel > 1000)
        history->breakMerge();
    m_lastWheel = now;
    const app::SceneEdit edit(QStringLiteral("Zoom"), &WheelKey);
    render::zoomCamera(m_renderer->scene, notches);
    cameraChanged();
}

void OpenglWindow::frameAll()
{
    if (!m_renderer || m_finalRenderRunning || m_viewSize.isEmpty())
        return;
    if (m_interaction)
        m_interaction->ignoreMoves = false;
    const app::SceneEdit edit(QStringLiteral("Frame All"));
    if (render::frameAllModels(m_renderer->scene, float(m_viewSize.width()) / float(m_viewSize.height())))
        cameraChanged();
}

// Moves the camera only when the models are out of sight. It opens no edit of its own:
// pasteModel() calls it while its edit is open, so paste and camera move are one step.
void OpenglWindow::keepModelsInSight()
{
    if (!m_renderer || m_viewSize.isEmpty())
        return;
    const float aspect = float(m_viewSize.width()) / float(m_viewSize.height());
    if (!render::modelsInSight(m_renderer->scene, aspect) && render::frameAllModels(m_renderer->scene, aspect))
        cameraChanged();
}

void OpenglWindow::cameraChanged()
{
    if (Tab_Camera* position = app::programWindows().positionPage)
        position->refreshCamera();
    update();
}

// The pop-up comes last because it blocks until it is closed, and its commands call respond()
// again. The position is in window coordinates, not device pixels, as mapToGlobal() expects.
void OpenglWindow::respond(const render::ViewResponse& response, const QPoint& at)
{
    if (response.drawNow)
        drawNow();
    if (response.refreshSelectionPages)
        app::refreshSelectionPages();
    if (response.repaint)
        update();
    if (response.showPopup)
        showPopup(response, at);
}

void OpenglWindow::showPopup(const render::ViewResponse& response, const QPoint& at)
{
    QMenu menu;
    QAction* copy = menu.addAction(QStringLiteral("Copy"));
    QAction* paste = menu.addAction(QStringLiteral("Paste"));
    menu.addSeparator();
    QAction* remove = menu.addAction(QStringLiteral("Delete"));
    const model::Model* selected = m_renderer ? m_renderer->scene.selectedModelPtr() : nullptr;
    QAction* shape = menu.addAction(QStringLiteral("Shape…"));
    shape->setData(ShapeCommand);
    shape->setEnabled(selected && !selected->shape.empty());
    menu.addSeparator();
    QAction* frame = menu.addAction(QStringLiteral("Frame All"));
    // Shows the key beside the entry. The menu exists only while it is open; at other times
    // keyPressEvent() handles Home.
    frame->setShortcut(QKeySequence(Qt::Key_Home));
    copy->setData(CopyCommand);
    paste->setData(PasteCommand);
    remove->setData(DeleteCommand);
    frame->setData(FrameAllCommand);
    copy->setEnabled(response.copyEnabled);
    paste->setEnabled(response.pasteEnabled);
    remove->setEnabled(response.deleteEnabled);
    frame->setEnabled(response.frameAllEnabled);

    // Null when the menu is dismissed, which matches none of the branches.
    QAction* chosen = app::execPopupMenu(menu, mapToGlobal(at));
    if (chosen == copy)
        copyModel();
    else if (chosen == paste)
        pasteModel();
    else if (chosen == remove)
        deleteModel();
    else if (chosen == frame)
        frameAll();
    else if (chosen == shape)
        editShape();
}

void OpenglWindow::editShape()
{
    if (!m_renderer || m_finalRenderRunning)
        return;
    scene::Scene& scene = m_renderer->scene;
    // Tests the menu entry's condition again, so a call from elsewhere with no selection or an
    // empty shape does nothing.
    if (model::Model* selected = scene.selectedModelPtr(); selected && !selected->shape.empty())
        ShapeDlg::editShape(scene, *selected, QApplication::activeWindow());
}

// Leaves the scene's contents alone and so opens no edit, unlike paste and delete.
void OpenglWindow::copyModel()
{
    if (m_interaction)
        respond(m_interaction->copy(), {});
}

void OpenglWindow::pasteModel()
{
    if (!m_interaction)
        return;
    makeContextCurrent();
    const app::SceneEdit edit(QStringLiteral("Paste Model"));
    respond(m_interaction->paste(), {});
    keepModelsInSight();
}

void OpenglWindow::deleteModel()
{
    if (!m_interaction)
        return;
    makeContextCurrent();
    // Lives to the end of the function, so what the interaction does afterwards belongs to the
    // same step.
    app::SceneEdit edit(QStringLiteral("Delete Model"));
    // Kept by the edit rather than destroyed; the interaction then finds
    // nothing selected and only does the rest of its part.
    app::deleteSelectedModel(m_renderer->scene, edit);
    respond(m_interaction->deleteModel(), {});
}
