#pragma once
// The main window: the menu, the icon, the minimum size and the commands
// that belong to no page (presets, resets, help, about), plus what the
// window adds on top: keyboard shortcuts, undo and redo (the Edit menu over
// the scene history, see SceneHistory.h), dropped files, the recent scenes,
// the window's placement kept between runs, opening a file named on the
// command line, the scene locked while a final render runs, and what loads
// in the background (BackgroundLoads.h) at the right end of the menu bar.
//
// Commands are public so that shortcuts, tests and the command line can run
// them; every dialog they open goes through the hooks of Dialogs.h.

#include <QMainWindow>
#include <QStringList>

class CChildView;
class QLabel;
class QProgressBar;
class QToolButton;

namespace app {
class BackgroundLoads;
}

namespace scene {
class Scene;
}
class QMenu;

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    // The window's smallest size: what a 640 x 643 client area needs with the
    // menu bar counted in, as the frame's style computes it without it.
    static constexpr int MinimumWidth = 640;
    static constexpr int MinimumHeight = 643;
    static constexpr int RecentSceneCount = 8;
    // Share of the available screen's width and height a first start takes.
    static constexpr double FirstStartShare = 0.75;

    CMainFrame();
    ~CMainFrame() override;

    CChildView* childView() const { return m_childView; }
    // False when the GL view could not be made; the frame then closes.
    bool viewCreated() const;

    // Menu commands.
    void saveScene();
    void loadSceneBasic();
    void loadSceneWithModels();
    void importOnlyModels();
    void resetSceneBasic();
    void resetSceneWithModels();
    void openUserManual();
    void giveFeedback();
    void showAbout();
    // The Render page's "Render", from anywhere.
    void renderScene();

    // A preset (loaded with its models, replacing the scene's) or a model or
    // image file (added as the Model page adds one). False when it did not
    // load or there is no renderer.
    bool openFile(const QString& path);

    // An image dropped on a part of the view becomes that part's base
    // texture; other files are opened. `viewPoint` is in the view's
    // coordinates; files dropped outside the view pass a point outside it.
    void dropFiles(const QStringList& paths, const QPointF& viewPoint);

    QStringList recentScenes() const;

    // While the final render runs: the pages other than the Render page,
    // the view, drops and every command that changes the scene refuse
    // edits, greyed out where they show.
    void setSceneLocked(bool locked);
    bool sceneLocked() const { return m_sceneLocked; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The size, position and maximised state of the last run, or on a first
    // start a window centred on the screen that leaves the view more room
    // than the sheet.
    void placeWindow();
    void createMenus();
    void createShortcuts();
    void viewReady();
    void viewFailed();
    // Asks for a preset with the common settings; empty when cancelled.
    QString askPreset(bool save);
    void runLoad(const QString& label, bool settings, bool models, bool keepModels);
    void runReset(bool withModels);
    void afterSceneChange();
    bool dropImageOnPart(const QString& path, const QPointF& viewPoint);
    void rememberScene(const QString& path);
    void forgetScene(const QString& path);
    void rebuildRecentMenu();
    // Adds a command that changes the scene (refused while it is locked).
    QAction* sceneCommand(QAction* action);
    // Undo and Redo: enabled, and named after their step.
    void updateUndoCommands();
    // The load status says what loads in the background, with a Cancel
    // button (and Esc); it is empty when nothing does.
    void createLoadStatus();
    void showLoadStatus();

    CChildView* m_childView = nullptr;
    app::BackgroundLoads* m_loads = nullptr;
    QWidget* m_loadStatus = nullptr;
    QLabel* m_loadLabel = nullptr;
    QProgressBar* m_loadProgress = nullptr;
    QToolButton* m_loadCancel = nullptr;
    QAction* m_cancelLoad = nullptr;
    QMenu* m_recentMenu = nullptr;
    QList<QAction*> m_sceneCommands;
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
    bool m_sceneLocked = false;
    bool m_failureShown = false;
};
