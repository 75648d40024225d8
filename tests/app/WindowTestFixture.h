#pragma once
// What the tests of the program window share: dialogs answered without
// opening, the settings of earlier runs cleared, the main window made and
// shown with its view ready, a fresh scene between cases, and the parts of
// the window the tests reach for. A test derives from WindowTestFixture; its
// initTestCase() calls answerDialogs(), sets its own hooks, then
// openWindow().

#include "CChildView.h"
#include "CMainFrame.h"
#include "Dialogs.h"

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <vector>

class QUndoStack;

namespace scene {
class Scene;
}

class WindowTestFixture : public QObject {
protected:
    // The core's hooks handed to Qt, and the dialogs answered: a file dialog
    // is noted in m_requests and takes the next of m_answers (none left:
    // cancelled); a message goes to `messages`, or is printed when none is
    // given.
    void answerDialogs(app::MessageHook messages = {});
    // Settings of earlier runs cleared, then showWindow(). A failure leaves
    // QTest::currentTestFailed() set.
    void openWindow();
    // The main window made and shown, its view ready to draw; as a new run
    // makes it, settings kept.
    void showWindow();
    // Every tab page made, last to first, so that the first page is the one
    // on show as at start.
    void createEveryPage();

    // The scene as a new one with no steps, no answers waiting and no file
    // dialogs noted; the default model in it when `withModel` and the model
    // library is built. The pages are not refreshed: callers change the
    // scene further first.
    void resetScene(bool withModel);
    // The part under the view's centre selected, as a click there leaves it
    // (a frame is drawn first: picking needs the model's matrices).
    void selectPartAtCentre();
    // The view's frame as drawn now.
    QImage frame();

    // With QUILLON_SHOTS_DIR set, `shot` is saved there as `name`.
    static void saveShot(const QPixmap& shot, const char* name);
    // The window as on the screen, saved by saveShot.
    void saveWindowShot(const char* name);

    CChildView* child() const { return m_frame->childView(); }
    OpenglWindow* view() const;
    scene::Scene& scene() const;
    QUndoStack* stack() const;
    QPoint centre() const;
    Tab_Model* modelPage() const { return child()->modelPage(); }
    Tab_Camera* positionPage() const { return child()->positionPage(); }
    Tab_Background* background() const { return child()->backgroundPage(); }
    Tab_Lighting* lighting() const { return child()->lightingPage(); }
    Tab_Shadows* shadows() const { return child()->shadowsPage(); }
    Tab_Surface* surface() const { return child()->surfacePage(); }
    Tab_Render* renderPage() const { return child()->renderPage(); }
    // Model 0 of the library.
    static QString defaultModelPath();

    std::unique_ptr<CMainFrame> m_frame;
    QTemporaryDir m_dir;
    std::deque<QString> m_answers;                    // file dialog answers, in order
    std::vector<app::FileDialogRequest> m_requests;   // file dialogs asked for
};
