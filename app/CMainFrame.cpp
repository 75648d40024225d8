/*
 * Builds the main window and runs its commands on the current scene. Loads and resets share one
 * path: they stop if m_sceneLocked is set, open an app::SceneEdit, make the view's GL context
 * current, change the scene, then refresh the pages and repaint the view. The Render page's start
 * and end signals drive setSceneLocked, which passes the lock on to the history, the loads, the
 * tabs, the commands and the view. The recent scenes live only in QSettings, and the menu is
 * rebuilt from there after each change. The constructor's order matters, since the menus and the
 * load status connect to objects made before them.
 */
#include "CMainFrame.h"

#include "AppIcon.h"
#include "AppServices.h"
#include "BackgroundLoads.h"
#include "CAboutDlg.h"
#include "CChildView.h"
#include "Dialogs.h"
#include "OpenglWindow.h"
#include "SceneHistory.h"
#include "Tab_Render.h"
#include "WindowTabs.h"
#include "image/ImageFiles.h"
#include "image/PictureCache.h"
#include "image/Texture.h"
#include "model/ModelLoader.h"
#include "platform/Paths.h"
#include "platform/Url.h"
#include "render/ModelLibrary.h"
#include "scene/Parts.h"
#include "scene/Preset.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>

#include <algorithm>

#include <utility>

namespace {

// QSettings finds these under the organisation and application names that CMyQuillonApp sets.
// Changing a key leaves the list or placement saved by earlier runs unread.
const char* const RecentScenesKey = "recentScenes";
const char* const WindowGeometryKey = "windowGeometry";

const QString WindowCreationFailed =
    QStringLiteral("Window Creation Failed. Make sure the desktop is set to 32bit colour!");

std::string nativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

bool isImageFile(const QString& path)
{
    return image::isImageExtension(platform::extensionOf(nativePath(path)));
}

// Only the text after the last dot counts, in any case: "a.b.PRESET" is a preset, "a.preset.bak"
// is not.
bool isPresetFile(const QString& path) { return QFileInfo(path).suffix().compare("preset", Qt::CaseInsensitive) == 0; }

// scene::loadPreset, with the models a load replaces handed to the edit
// instead of destroyed.
bool loadPresetKeepingModels(scene::Scene& s, const std::string& path, bool settings, bool models, bool keepModels,
                             app::SceneEdit& edit)
{
    // Only a load that replaces the models has any to keep. A settings-only load (models false)
    // and an import that adds to the scene (keepModels true) go straight through.
    if (!models || keepModels)
        return scene::loadPreset(s, path, settings, models, keepModels);
    std::vector<std::unique_ptr<model::Model>> replaced = std::move(s.models);
    s.models.clear();
    // The old models are already out of the scene, so the load is told to keep what is there,
    // which is an empty list.
    if (!scene::loadPreset(s, path, settings, true, true)) {
        // Nothing was changed: the models come back as they were.
        s.models = std::move(replaced);
        return false;
    }
    // Both indices counted into the list that was just replaced. Left alone, they could point at
    // an unrelated new model or past the end.
    s.selectedModel = -1;
    s.selectedMaterial = -1;
    edit.keep(replaced);
    return true;
}

// The number goes into the action's data and the name into its object name, so code can find an
// action without relying on its visible text. The menu owns the action.
QAction* addCommand(QMenu* menu, const QString& text, int command, const char* name)
{
    QAction* action = menu->addAction(text);
    action->setData(command);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

}  // namespace

CMainFrame::CMainFrame()
{
    setWindowTitle(QStringLiteral("Quillon"));
    setWindowIcon(app::appIcon());
    setMinimumSize(MinimumWidth, MinimumHeight);
    setAcceptDrops(true);

    // Decoded pictures stay for undo and redo; vector art is drawn at what
    // the view needs (the final render draws it again at its own size).
    image::setPictureCacheBudget(image::DefaultPictureCacheBytes);
    image::setDefaultVectorSide(app::viewVectorSide());
    // Needed before createLoadStatus, which connects to it and asks it for the running count. It
    // is also registered globally, so that code without a pointer to the frame can reach it.
    m_loads = new app::BackgroundLoads(this);
    app::setBackgroundLoads(m_loads);

    m_childView = new CChildView(this);
    setCentralWidget(m_childView);
    // The menus take the undo history from the child view, so they come after it. The load status
    // in turn sits in the menu bar and connects to m_loads.
    createMenus();
    createShortcuts();
    createLoadStatus();
    placeWindow();

    // The context, the capability check and the renderer come before the
    // window is shown: a driver that cannot run the program gets its report
    // on an empty screen, not over a window with a black view.
    Tab_Render* render = m_childView->renderPage();
    connect(render, &Tab_Render::renderStarted, this, [this] { setSceneLocked(true); });
    connect(render, &Tab_Render::renderEnded, this, [this] { setSceneLocked(false); });

    OpenglWindow* view = m_childView->view();
    // The view hands over its own drops with points in its own coordinates. Drops that land
    // elsewhere on the frame arrive through dropEvent, which has to convert them first.
    if (view)
        view->setDropHandler([this](const QStringList& paths, const QPointF& at) { dropFiles(paths, at); });
    // On failure viewFailed reports and closes the frame while the constructor is still running.
    // The object stays valid, and the caller learns of the failure from viewCreated().
    if (view && view->initialise())
        viewReady();
    else
        viewFailed();
}

CMainFrame::~CMainFrame()
{
    // The global pointer must not outlive this frame's loads. The comparison leaves it alone if
    // another object has been registered since.
    if (app::backgroundLoads() == m_loads)
        app::setBackgroundLoads(nullptr);
}

void CMainFrame::createLoadStatus()
{
    // At the right end of the menu bar, at its height: the view and the
    // pages keep their size while a load comes and goes.
    const int height = menuBar()->sizeHint().height();
    m_loadStatus = new QWidget(menuBar());
    m_loadStatus->setObjectName(QStringLiteral("loadStatus"));
    m_loadStatus->setFixedHeight(height);
    auto* row = new QHBoxLayout(m_loadStatus);
    row->setContentsMargins(0, 0, 4, 0);
    m_loadLabel = new QLabel(m_loadStatus);
    m_loadLabel->setObjectName(QStringLiteral("loadStatusText"));
    m_loadProgress = new QProgressBar(m_loadStatus);
    m_loadProgress->setRange(0, 0);   // the readers tell no fraction done
    m_loadProgress->setTextVisible(false);
    // Half the menu bar's height, but at least 4 pixels: a bar 22 high gives a progress bar 80 by
    // 11.
    m_loadProgress->setFixedSize(80, std::max(4, height / 2));
    m_loadCancel = new QToolButton(m_loadStatus);
    m_loadCancel->setObjectName(QStringLiteral("cancelLoadButton"));
    m_loadCancel->setText(QStringLiteral("Cancel"));
    m_loadCancel->setToolTip(QStringLiteral("Stop loading (Esc)"));
    m_loadCancel->setAutoRaise(true);
    m_loadCancel->setMaximumHeight(height);
    row->addWidget(m_loadLabel);
    row->addWidget(m_loadProgress);
    row->addWidget(m_loadCancel);
    menuBar()->setCornerWidget(m_loadStatus, Qt::TopRightCorner);
    // Esc has no menu item, so the action has to be added to the window itself for its shortcut to
    // work. The key and the button both end in cancelAll.
    m_cancelLoad = new QAction(this);
    m_cancelLoad->setObjectName(QStringLiteral("cancelLoad"));
    m_cancelLoad->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(m_cancelLoad);
    connect(m_cancelLoad, &QAction::triggered, m_loads, &app::BackgroundLoads::cancelAll);
    connect(m_loadCancel, &QToolButton::clicked, m_loads, &app::BackgroundLoads::cancelAll);
    connect(m_loads, &app::BackgroundLoads::changed, this, &CMainFrame::showLoadStatus);
    // Sets the starting state: with nothing loading, the status is hidden and Esc is disabled.
    showLoadStatus();
}

void CMainFrame::showLoadStatus()
{
    const int running = m_loads->running();
    // A disabled action gives up its shortcut, so Esc is taken by the window only while something
    // loads.
    m_cancelLoad->setEnabled(running > 0);
    for (QWidget* part : {static_cast<QWidget*>(m_loadLabel), static_cast<QWidget*>(m_loadProgress),
                          static_cast<QWidget*>(m_loadCancel)})
        part->setVisible(running > 0);
    const QString name = m_loads->label();
    // With three loads running and the label "a.obj" this reads "Loading a.obj and 2 more…"; with
    // one it reads "Loading a.obj…".
    m_loadLabel->setText(running == 0  ? QString()
                         : running > 1 ? QStringLiteral("Loading %1 and %2 more…").arg(name).arg(running - 1)
                                       : QStringLiteral("Loading %1…").arg(name));
    // The menu bar places its corner widget only when that widget itself
    // is shown or hidden: hiding it and showing it again at its new size
    // keeps the whole status inside the window.
    m_loadStatus->hide();
    // Must follow the text and visibility changes above, because the layout measures the new text
    // and leaves hidden parts out.
    m_loadStatus->adjustSize();
    m_loadStatus->setVisible(running > 0);
}

bool CMainFrame::viewCreated() const
{
    // A view widget alone is not enough, since it can exist while its initialisation has failed.
    // It counts once it has a renderer.
    const OpenglWindow* view = m_childView->view();
    return view && view->renderer();
}

// On a first start there is no saved value, restoreGeometry fails on the empty array, and the size
// is worked out from the primary screen instead.
void CMainFrame::placeWindow()
{
    // restoreGeometry keeps the window on a screen that is still there and
    // brings back the maximised state; a hidden window applies it when shown.
    if (restoreGeometry(QSettings().value(WindowGeometryKey).toByteArray()))
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // A free area of 1920 x 1040 gives 1440 x 780. One of 800 x 600 gives 600 x 450, which is
    // raised to the minimum of 640 x 643; the upper bound is raised to the minimum too, so it
    // cannot push the size below it again.
    const QSize size = QSize(int(available.width() * FirstStartShare), int(available.height() * FirstStartShare))
                           .expandedTo(minimumSize())
                           .boundedTo(available.size().expandedTo(minimumSize()));
    resize(size);
    move(available.center() - QPoint(size.width() / 2, size.height() / 2));
}

void CMainFrame::createMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* exit = addCommand(file, QStringLiteral("E&xit"), 57665, "exit");
    // Goes through close() and so through closeEvent, which asks about a running render and saves
    // the placement.
    connect(exit, &QAction::triggered, this, &QWidget::close);

    // Undo and redo name the step they take back or do again.
    QMenu* editMenu = menuBar()->addMenu(QStringLiteral("&Edit"));
    // Created without text; updateUndoCommands fills it in, both at the end of this block and
    // whenever the stack changes.
    m_undo = editMenu->addAction(QString());
    m_undo->setObjectName(QStringLiteral("undo"));
    m_undo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z)});
    m_redo = editMenu->addAction(QString());
    m_redo->setObjectName(QStringLiteral("redo"));
    m_redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    app::SceneHistory* history = m_childView->history();
    connect(m_undo, &QAction::triggered, history, &app::SceneHistory::undo);
    connect(m_redo, &QAction::triggered, history, &app::SceneHistory::redo);
    QUndoStack* stack = history->stack();
    // Two loops are needed because the signals differ in type: these two carry a bool, the next
    // two a string. The slot takes no argument and reads the stack itself.
    for (auto changed : {&QUndoStack::canUndoChanged, &QUndoStack::canRedoChanged})
        connect(stack, changed, this, &CMainFrame::updateUndoCommands);
    for (auto changed : {&QUndoStack::undoTextChanged, &QUndoStack::redoTextChanged})
        connect(stack, changed, this, &CMainFrame::updateUndoCommands);
    updateUndoCommands();

    QMenu* presets = menuBar()->addMenu(QStringLiteral("Presets"));
    // Saving only reads the scene, so this action is not passed to sceneCommand and stays usable
    // while the scene is locked.
    QAction* save = addCommand(presets, QStringLiteral("Save Scene"), 32771, "saveScene");
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, &CMainFrame::saveScene);
    presets->addSeparator();
    connect(sceneCommand(addCommand(presets, QStringLiteral("Load Scene (basic)"), 32772, "loadSceneBasic")),
            &QAction::triggered, this, &CMainFrame::loadSceneBasic);
    QAction* loadWithModels =
        sceneCommand(addCommand(presets, QStringLiteral("Load Scene (with models)"), 32777, "loadSceneWithModels"));
    loadWithModels->setShortcut(QKeySequence::Open);
    connect(loadWithModels, &QAction::triggered, this, &CMainFrame::loadSceneWithModels);
    m_recentMenu = presets->addMenu(QStringLiteral("Recent Scenes"));
    m_recentMenu->setObjectName(QStringLiteral("recentScenes"));
    presets->addSeparator();
    connect(sceneCommand(addCommand(presets, QStringLiteral("Import Only Models"), 32779, "importOnlyModels")),
            &QAction::triggered, this, &CMainFrame::importOnlyModels);
    presets->addSeparator();
    connect(sceneCommand(addCommand(presets, QStringLiteral("Reset Scene (basic)"), 32773, "resetSceneBasic")),
            &QAction::triggered, this, &CMainFrame::resetSceneBasic);
    connect(sceneCommand(addCommand(presets, QStringLiteral("Reset Scene (with models)"), 32778, "resetSceneWithModels")),
            &QAction::triggered, this, &CMainFrame::resetSceneWithModels);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    connect(addCommand(help, QStringLiteral("User Manual"), 32774, "userManual"), &QAction::triggered, this,
            &CMainFrame::openUserManual);
    help->addSeparator();
    connect(addCommand(help, QStringLiteral("Give Feedback!"), 32776, "giveFeedback"), &QAction::triggered, this,
            &CMainFrame::giveFeedback);
    connect(addCommand(help, QStringLiteral("&About"), 57664, "about"), &QAction::triggered, this,
            &CMainFrame::showAbout);

    // Needs m_recentMenu, which was created above with the other preset entries.
    rebuildRecentMenu();
}

// Returns its argument so that it can wrap the call that creates the action. setSceneLocked
// enables the whole list again on unlock, so an action that has another reason to be disabled does
// not belong here; Undo and Redo are handled by updateUndoCommands for that reason.
QAction* CMainFrame::sceneCommand(QAction* action)
{
    m_sceneCommands.append(action);
    return action;
}

void CMainFrame::updateUndoCommands()
{
    const QUndoStack* stack = m_childView->history()->stack();
    // After a step named "Load Model" the entry reads "&Undo Load Model"; with nothing to undo it
    // is plain "&Undo" and disabled.
    m_undo->setText(stack->canUndo() ? QStringLiteral("&Undo %1").arg(stack->undoText()) : QStringLiteral("&Undo"));
    m_redo->setText(stack->canRedo() ? QStringLiteral("&Redo %1").arg(stack->redoText()) : QStringLiteral("&Redo"));
    m_undo->setEnabled(stack->canUndo() && !m_sceneLocked);
    m_redo->setEnabled(stack->canRedo() && !m_sceneLocked);
}

void CMainFrame::setSceneLocked(bool locked)
{
    // Set before the calls below, because updateUndoCommands and rebuildRecentMenu read the flag
    // to decide what to enable.
    m_sceneLocked = locked;
    m_loads->setHeld(locked);
    m_childView->history()->setLocked(locked);
    updateUndoCommands();
    WindowTabs* sheet = m_childView->sheet();
    // The Render page keeps its tab, so the page that runs the render can still be reached.
    for (int i = 0; i < sheet->count(); ++i)
        if (sheet->widget(i) != m_childView->renderPage())
            sheet->setTabEnabled(i, !locked);
    for (QAction* action : std::as_const(m_sceneCommands))
        action->setEnabled(!locked);
    rebuildRecentMenu();
    // This covers drops on the frame itself. Drops on the view come through its handler to
    // dropFiles, which checks the lock on its own.
    setAcceptDrops(!locked);
    if (OpenglWindow* view = m_childView->view())
        view->setFinalRenderRunning(locked);
}

void CMainFrame::createShortcuts()
{
    // Window-wide keys that have no menu item. An edit box with the focus
    // keeps Delete, Ctrl+C and Ctrl+V for its text.
    auto shortcut = [this](const QKeySequence& keys, const char* name, void (CMainFrame::*command)()) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, command);
        // Without a menu, the action has to be added to the window or its shortcut never fires.
        addAction(action);
    };
    // Not a scene command, so Ctrl+R stays enabled during a render; renderScene ignores it then.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_R), "render", &CMainFrame::renderScene);
    auto viewCommand = [this](const QKeySequence& keys, const char* name, void (OpenglWindow::*command)()) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        // The view is looked up at each key press, since childView may have none; the command then
        // does nothing.
        connect(action, &QAction::triggered, this, [this, command] {
            if (OpenglWindow* view = m_childView->view())
                (view->*command)();
        });
        addAction(action);
        return action;
    };
    // Copying is left out of the locked set, unlike pasting and deleting, which are passed to
    // sceneCommand below.
    viewCommand(QKeySequence::Copy, "copyModel", &OpenglWindow::copyModel);
    sceneCommand(viewCommand(QKeySequence::Paste, "pasteModel", &OpenglWindow::pasteModel));
    sceneCommand(viewCommand(QKeySequence(Qt::Key_Delete), "deleteModel", &OpenglWindow::deleteModel));
}

void CMainFrame::viewReady()
{
    app::broadcastPageRefresh();
    app::repaintView();
}

void CMainFrame::viewFailed()
{
    // Keeps the message to one showing, however often the failure is reported.
    if (m_failureShown)
        return;
    m_failureShown = true;
    app::showMessageBox(this, WindowCreationFailed, QStringLiteral("Error"), QMessageBox::Critical);
    close();
}

QString CMainFrame::askPreset(bool save)
{
    app::FileDialogRequest request;
    request.kind = save ? app::FileDialogRequest::Kind::Save : app::FileDialogRequest::Kind::Open;
    request.caption = save ? QStringLiteral("Save Scene") : QStringLiteral("Load Scene");
    request.filter = QStringLiteral("Preset Files (*.preset)");
    request.defaultSuffix = QStringLiteral("preset");
    request.confirmOverwrite = save;
    request.mustExist = !save;
    request.folderKind = QStringLiteral("scenes");
    return app::askFileName(this, request);
}

void CMainFrame::saveScene()
{
    const app::CurrentDirectoryKeeper keep;
    const scene::Scene* s = app::currentScene();
    const QString path = askPreset(true);
    if (path.isEmpty() || !s)
        return;
    // Only a save that succeeded enters the recent list. A cancelled dialog has already returned
    // with an empty path.
    if (scene::savePreset(*s, nativePath(path)))
        rememberScene(path);
}

// The three load commands differ only in their flags (settings, models, keepModels): basic is
// true, false, false; with models is true, true, false; import only is false, true, true. The
// label names the undo step.
void CMainFrame::runLoad(const QString& label, bool settings, bool models, bool keepModels)
{
    if (m_sceneLocked)
        return;
    const app::CurrentDirectoryKeeper keep;
    const QString path = askPreset(false);
    scene::Scene* s = app::currentScene();
    if (path.isEmpty() || !s)
        return;
    // Opened after the dialog, so that cancelling it starts no edit. The edit stays open until the
    // function returns, past the refresh below.
    app::SceneEdit edit(label);
    bool loaded = false;
    {
        // The inner block ends the wait cursor before the pages are refreshed.
        const app::WaitCursor wait;
        app::makeViewContextCurrent();
        loaded = loadPresetKeepingModels(*s, nativePath(path), settings, models, keepModels, edit);
    }
    // Runs after a failed load too, so the pages and the view show whatever the scene now holds.
    afterSceneChange();
    if (loaded)
        rememberScene(path);
}

void CMainFrame::loadSceneBasic() { runLoad(QStringLiteral("Load Scene (basic)"), true, false, false); }
void CMainFrame::loadSceneWithModels() { runLoad(QStringLiteral("Load Scene (with models)"), true, true, false); }
void CMainFrame::importOnlyModels() { runLoad(QStringLiteral("Import Only Models"), false, true, true); }

void CMainFrame::afterSceneChange()
{
    app::broadcastPageRefresh();
    app::repaintView();
}

// Both resets end in scene::resetSceneBasic. The one with models first has removeAllModels empty
// the scene, handing it the edit so that undo can bring the models back.
void CMainFrame::runReset(bool withModels)
{
    if (m_sceneLocked)
        return;
    if (scene::Scene* s = app::currentScene()) {
        app::SceneEdit edit(withModels ? QStringLiteral("Reset Scene (with models)") : QStringLiteral("Reset Scene (basic)"));
        app::makeViewContextCurrent();
        // resetSceneWithModels, with the models kept for undo.
        if (withModels)
            app::removeAllModels(*s, edit);
        scene::resetSceneBasic(*s);
        app::repaintView();
        app::broadcastPageRefresh();
    }
}

void CMainFrame::resetSceneBasic() { runReset(false); }
void CMainFrame::resetSceneWithModels() { runReset(true); }

void CMainFrame::openUserManual()
{
    platform::openUrl(platform::resolveProgramPath(".\\user_manual\\index.html"));
}

void CMainFrame::giveFeedback() { platform::openUrl(platform::feedbackUrl()); }

void CMainFrame::showAbout()
{
    CAboutDlg about(this);
    app::execDialog(about);
}

void CMainFrame::renderScene()
{
    Tab_Render* page = m_childView->renderPage();
    // The shortcut and other callers can arrive while a render is running; a second request is
    // dropped rather than started on top of it.
    if (page->rendering())
        return;
    m_childView->showPage(page);
    page->render();
}

bool CMainFrame::openFile(const QString& path)
{
    scene::Scene* s = app::currentScene();
    if (!s || m_sceneLocked)
        return false;
    // A path from the command line may be relative, while the recent list stores and compares
    // absolute ones.
    const QString full = QFileInfo(path).absoluteFilePath();
    app::SceneEdit edit(isPresetFile(full) ? QStringLiteral("Load Scene (with models)") : QStringLiteral("Load Model"));
    bool loaded = false;
    {
        const app::WaitCursor wait;
        app::makeViewContextCurrent();
        if (isPresetFile(full)) {
            loaded = loadPresetKeepingModels(*s, nativePath(full), true, true, false, edit);
        } else {
            // The loader reports a file it cannot read itself; a large one
            // is added when it has been read.
            loaded = app::loadModel(full, QStringLiteral("Load Model"), [this] {
                // This may run after openFile has returned, so it fetches the scene again instead
                // of using s, and does its own refresh.
                if (scene::Scene* current = app::currentScene())
                    render::selectNewModel(*current);
                app::keepModelsInSight();
                afterSceneChange();
            });
        }
    }
    // A preset that fails to load leaves the recent list, so an entry for a deleted file
    // disappears once it is tried. Models and images never enter the list. A call refused above,
    // for the lock or a missing scene, leaves the list as it was.
    if (isPresetFile(full)) {
        if (loaded)
            rememberScene(full);
        else
            forgetScene(full);
    }
    afterSceneChange();
    return loaded;
}

// Returns true when the drop has been dealt with and false when the caller should open the file in
// the ordinary way. A point outside the view gives false before anything changes.
bool CMainFrame::dropImageOnPart(const QString& path, const QPointF& viewPoint)
{

    OpenglWindow* view = m_childView->view();
    scene::Scene* s = app::currentScene();
    if (!view || !s || !m_childView->viewArea()->rect().contains(viewPoint.toPoint()))
        return false;
    const app::SceneEdit edit(QStringLiteral("Load Base Texture"));
    // Picking changes the scene's selection, and the lines below read that selection to learn
    // which part was hit. The edit is opened first so that it spans this change too.
    view->pickAt(viewPoint);
    model::Model* model = s->selectedModelPtr();
    if (!model || !s->selectedMaterialPtr()) {
        // A miss may have changed the selection as well, so the pages and the view are refreshed
        // before giving up.
        app::refreshSelectionPages();
        app::repaintView();
        return false;
    }
    // As the Surface page's "Load" does: a picture that does not load
    // leaves the part as it was.
    app::loadPartPicture(model, s->selectedMaterial, scene::Picture::Base, path, QStringLiteral("Load Base Texture"),
                         app::refreshSelectionPages);
    app::refreshSelectionPages();
    app::repaintView();
    // True even if the picture did not load; otherwise dropFiles would go on to open the same file
    // as a model.
    return true;
}

void CMainFrame::dropFiles(const QStringList& paths, const QPointF& viewPoint)
{
    if (m_sceneLocked)
        return;
    // Only a single image can become a texture; two images dropped together are both opened as
    // files. dropImageOnPart stands last in the condition because it changes the selection, which
    // must not happen for other files.
    if (paths.size() == 1 && isImageFile(paths.front()) && dropImageOnPart(paths.front(), viewPoint))
        return;
    // Files open in the order they were given, each in an edit of its own, so each preset replaces
    // the models already in the scene.
    for (const QString& path : paths)
        openFile(path);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (!OpenglWindow::localFiles(*event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    const QStringList paths = OpenglWindow::localFiles(*event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // With the view area at (200, 30) in the frame, a drop at (150, 100) becomes (-50, 70). That
    // lies outside the view's rectangle, so an image dropped there is opened instead of applied to
    // a part.
    const QPoint inView = m_childView->viewArea()->mapFrom(this, event->position().toPoint());
    dropFiles(paths, inView);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    Tab_Render* render = m_childView->renderPage();
    if (render->rendering()) {
        // The render goes on while the question is open. Should it end
        // meanwhile, the question has become false: it goes before the
        // render's own message shows, and the window stays, so the user
        // sees that message and closes again without a question.
        bool ended = false;
        const QMetaObject::Connection watch = connect(render, &Tab_Render::renderEnded, this, [&ended] {
            ended = true;
            app::withdrawQuestion();
        });
        const bool stop = app::askQuestion(this, QStringLiteral("A render is running. Stop it and close Quillon?"),
                                           QStringLiteral("Quillon"));
        // The lambda holds a reference to the local variable "ended", so the connection must go
        // before this function returns.
        disconnect(watch);
        if (!stop || ended) {
            event->ignore();
            return;
        }
        render->cancelRender();
    }
    // A window that was never shown (no GL view) has no placement of the
    // user's to keep.
    if (isVisible())
        QSettings().setValue(WindowGeometryKey, saveGeometry());
    QMainWindow::closeEvent(event);
}

QStringList CMainFrame::recentScenes() const
{
    return QSettings().value(RecentScenesKey).toStringList();
}

void CMainFrame::rememberScene(const QString& path)
{
    const QString full = QFileInfo(path).absoluteFilePath();
    QStringList list = recentScenes();
    // Removing before prepending moves a known scene to the front instead of listing it twice.
    // With eight stored, a new path makes nine and the loop below drops the oldest.
    list.removeAll(full);
    list.prepend(full);
    while (list.size() > RecentSceneCount)
        list.removeLast();
    QSettings().setValue(RecentScenesKey, list);
    rebuildRecentMenu();
}

void CMainFrame::forgetScene(const QString& path)
{
    QStringList list = recentScenes();
    // When the path was not listed, there is nothing to write and no menu to rebuild.
    if (list.removeAll(QFileInfo(path).absoluteFilePath()) == 0)
        return;
    QSettings().setValue(RecentScenesKey, list);
    rebuildRecentMenu();
}

void CMainFrame::rebuildRecentMenu()
{
    // Deletes the old actions, which the menu owns.
    m_recentMenu->clear();
    const QStringList list = recentScenes();
    for (int i = 0; i < list.size(); ++i) {
        const QString path = list[i];
        // The ampersand before the number makes it the entry's key. Those in the path are doubled
        // so that they show as text: "A&B.preset" appears in entry 1 as "&1 A&&B.preset", after
        // its folder.
        QAction* action = m_recentMenu->addAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(path).replace('&', "&&")));
        action->setData(path);
        // Opening rebuilds this menu; let the action finish first.
        connect(action, &QAction::triggered, this,
                [this, path] { QTimer::singleShot(0, this, [this, path] { openFile(path); }); });
    }
    // Checked at each rebuild, so a rebuild during a render cannot enable the menu again.
    m_recentMenu->setEnabled(!list.isEmpty() && !m_sceneLocked);
}
