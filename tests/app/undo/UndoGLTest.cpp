// Undo and redo in the real program window: for every kind of scene edit,
// the view's pixels after undo equal those before the edit and after redo
// those after it, the edit is one step named in the Edit menu, and the pages
// show the restored values.
//
// Dialogs never open: the hooks of Dialogs.h answer them. Buttons and check
// boxes of pages not on show are clicked through click(), which reports
// what a mouse click does. Failing cases leave before/after/undone images in
// undo-failures/ beside the test.

#include "WindowTestFixture.h"
#include "WindowTestMain.h"

#include "AppServices.h"
#include "CChildView.h"
#include "CMainFrame.h"
#include "Dialogs.h"
#include "OpenglWindow.h"
#include "OwnerDrawListBox.h"
#include "SceneHistory.h"
#include "Tab_Background.h"
#include "Tab_Camera.h"
#include "Tab_Lighting.h"
#include "Tab_Model.h"
#include "Tab_Render.h"
#include "Tab_Shadows.h"
#include "Tab_Surface.h"
#include "WindowTabs.h"
#include "model/ModelLoader.h"
#include "platform/Paths.h"
#include "render/Interaction.h"
#include "render/ModelLibrary.h"
#include "render/Renderer.h"
#include "scene/Preset.h"
#include "widgets/CColorButton.h"
#include "widgets/CColourPopup.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QUndoStack>
#include <QWheelEvent>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

// Drives one program window through all tests: initTestCase() opens it, writes the pictures and
// the preset, and cleanupTestCase() lets it go. Each test begins with freshScene(), so none
// depends on the steps another left. The edits themselves stand in the table of cases(), and one
// test function plays any row of it. Two members steer the hooks, m_answers for dialogs and
// m_popupChoice for the view's menu, and both must be set before the action that asks for them.
class UndoGLTest : public WindowTestFixture {
    Q_OBJECT

private:
    // One kind of edit: how to make it, and what the page shows of it.
    struct EditCase {
        // Serves as the row's name in the test output and as the file name of images saved on
        // failure.
        const char* name = "";
        // Compared exactly with the menu text after "&Undo " and "&Redo ", so a reworded step
        // breaks its row.
        QString step = {};                       // the step's name in the Edit menu
        std::function<void()> edit = {};
        // Read before the edit, after it, after undo and after redo. Where it is empty, both sides
        // of each comparison are empty strings.
        std::function<QString()> shown = {};     // what a page shows of it, or nothing
        // Runs after freshScene(). The history is cleared behind it, so whatever steps it made do
        // not count against the edit.
        std::function<void()> setUp = {};        // before the edit, not a step
        // When false the picture is not required to change; the text from `shown` must change
        // instead, so such a case needs a `shown`.
        bool changesPicture = true;
    };

    // Text of the entry the next popup menu is to choose. The hook empties it after one menu.
    QString m_popupChoice;
    QString m_preset;
    QString m_picture;
    QString m_depthPicture;

    // Looks the action up by its object name; findChild() gives null for a name that no action in
    // the window bears.
    QAction* command(const char* name) const { return m_frame->findChild<QAction*>(QString::fromLatin1(name)); }

    // `button` is the one that caused the event, `held` those down once it has happened: a press
    // names its button in both, a move has none in `button`, a release none in `held`. sendEvent()
    // delivers at once, so the view has handled the event on return.
    void mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at)
    {
        QMouseEvent event(type, QPointF(at), view()->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view(), &event);
    }

    // A drag through several points, as a hand makes it.
    void dragInView(Qt::MouseButton button, const std::vector<QPoint>& path)
    {
        // The pointer reaches the starting point with no button down, as a real one would. The
        // path must hold at least one point, for front() and back().
        mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, path.front());
        mouse(QEvent::MouseButtonPress, button, button, path.front());
        for (size_t i = 1; i < path.size(); ++i)
            mouse(QEvent::MouseMove, Qt::NoButton, button, path[i]);
        // Released where the last move ended, so the release adds no movement of its own.
        mouse(QEvent::MouseButtonRelease, button, Qt::NoButton, path.back());
    }

    // The angle is in eighths of a degree, as Qt counts it: DefaultDeltasPerStep is 120, one notch
    // of 15 degrees.
    void wheel(int angle)
    {
        QWheelEvent event(QPointF(centre()), view()->mapToGlobal(QPointF(centre())), QPoint(), QPoint(0, angle),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view(), &event);
    }

    // Press, several positions, release: what the user's drag of the thumb
    // reports.
    static void dragSlider(app::SliderBoxPair* pair, const std::vector<int>& positions)
    {
        QSlider* slider = pair->slider();
        // While the slider is down, setSliderPosition() reports movement as a dragged thumb does,
        // so {60, 80, 120, 150} is one drag and not four separate changes.
        slider->setSliderDown(true);
        for (int p : positions)
            slider->setSliderPosition(p);
        // The release ends the drag. A second call is then a step of its own, even on the same
        // slider.
        slider->setSliderDown(false);
    }

    // Typed key by key, then Return.
    static void type(app::SliderBoxPair* pair, const QString& text)
    {
        QLineEdit* box = pair->box();
        // With all text selected the first key replaces the old value; otherwise the new digits
        // would join the old ones.
        box->selectAll();
        QTest::keyClicks(box, text);
        // Return closes this entry, so typing into the same box again starts another step.
        QTest::keyClick(box, Qt::Key_Return);
    }

    // Emits the signal that reports a picked colour straight from the button, so no popup has to
    // open.
    static void chooseColour(CColorButton* button, ColourRef colour) { emit button->selEndOk(colour, button); }

    // The default model alone with the front of the box selected, the
    // camera at its defaults, and no steps.
    void freshScene()
    {
        // The order matters: the part can be selected only once the default model is back, and the
        // pages are refreshed last so that their boxes show this scene and not the previous
        // test's.
        resetScene(true);
        selectPartAtCentre();
        app::broadcastPageRefresh();
    }

    // Gives the path of the saved file, or an empty string when saving fails. The file lies in
    // m_dir and takes its format from the name's ending.
    QString writePicture(const QString& name, QColor colour)
    {
        QImage image(64, 32, QImage::Format_RGB32);
        image.fill(colour);
        // A white line at half slope breaks up the plain colour. It stays inside the 32 rows: x =
        // 63 gives y = 31.
        for (int x = 0; x < 64; ++x)
            image.setPixelColor(x, x / 2, Qt::white);
        const QString path = m_dir.filePath(name);
        return image.save(path) ? path : QString();
    }

    // Builds the table anew on each call. The page getters are used while it is built, so every
    // page must exist by then. The order of rows must be the same on each call, because the data
    // function hands over only an index.
    std::vector<EditCase> cases()
    {
        // Returns a function that reads the box when called, not now; the pointer is captured by
        // value because the parameter is gone by then.
        auto text = [](app::SliderBoxPair* pair) { return [pair] { return pair->boxText(); }; };
        auto ticked = [](QCheckBox* box) { return [box] { return box->isChecked() ? QStringLiteral("on") : QStringLiteral("off"); }; };
        // Both the edit of one case and the set-up of the next, since an image must be loaded
        // before unloading it can change the picture.
        auto loadBackground = [this] {
            m_answers = {m_picture};
            background()->loadButton()->click();
        };
        // The edit of "cover unloaded", and the set-up of "cover picture", which so starts from a
        // part without a cover.
        auto unloadCover = [this] { surface()->baseUnloadButton()->click(); };
        return {
            // ---- the Position page ----
            {"distance slider drag", "Camera: Distance", [this] { dragSlider(positionPage()->distancePair(), {60, 80, 120, 150}); },
             text(positionPage()->distancePair())},
            {"typed perspective", "Camera: Perspective", [this] { type(positionPage()->perspectivePair(), "7.5"); },
             text(positionPage()->perspectivePair())},
            {"model drag on Translate X", "Model: Translate X",
             [this] { dragSlider(positionPage()->translatePair(0), {20, 60, 90, 130}); }, text(positionPage()->translatePair(0))},
            {"rotate with the keys", "Model: Rotate Y",
             [this] {
                 QSlider* slider = positionPage()->rotatePair(1)->slider();
                 // Five key presses without a pause must end up as one step, since the test
                 // accepts exactly one per edit.
                 for (int i = 0; i < 5; ++i)
                     QTest::keyClick(slider, Qt::Key_PageUp);
             },
             text(positionPage()->rotatePair(1))},
            {"put to floor", "Put to Floor", [this] { positionPage()->floorButton()->click(); },
             text(positionPage()->translatePair(1)),
             [this] { render::setSelectedModelPosition(scene(), 0, 1.5f, 0); }},
            {"collision switch", "Misc: Enable collision detection",
             [this] { positionPage()->collisionBox()->click(); }, ticked(positionPage()->collisionBox()),
             {}, false},
            // ---- the look pages ----
            {"reflection switch", "Reflection Options: Enabled",
             [this] { background()->enabledBox()->click(); }, ticked(background()->enabledBox())},
            {"background colour", "Background Options: Colour",
             [this] { chooseColour(background()->colourButton(), colourFromRgb(30, 160, 90)); }},
            {"background image", "Load Background Image", loadBackground},
            {"background image unloaded", "Unload Background Image",
             [this] { background()->unloadButton()->click(); }, {}, loadBackground},
            {"lighting switch", "Lighting Enabled",
             [this] { lighting()->lightingBox()->click(); }, ticked(lighting()->lightingBox())},
            {"typed light direction", "Light Direction: Vertical", [this] { type(lighting()->verticalPair(), "-20"); },
             text(lighting()->verticalPair())},
            {"shadow blur drag", "Shadow Options: Blur", [this] { dragSlider(shadows()->blurPair(), {30, 60, 0}); },
             text(shadows()->blurPair())},
            {"shadow colour", "Shadow Options: Colour",
             [this] { chooseColour(shadows()->colourButton(), colourFromRgb(200, 0, 0)); }},
            {"output size", "Output Resolution: Width", [this] { type(renderPage()->widthPair(), "300"); },
             text(renderPage()->widthPair())},
            // ---- the Surface page ----
            {"part colour", "Surface Reflectivity: General Colour",
             [this] { chooseColour(surface()->generalButton(), colourFromRgb(255, 200, 0)); }},
            {"shininess drag", "Surface Reflectivity: Shininess", [this] { dragSlider(surface()->shininessPair(), {100, 120}); },
             text(surface()->shininessPair())},
            {"cover picture", "Load Base Texture",
             [this] {
                 // The answer has to be in place before click(), which runs the button's whole
                 // handler, file dialog included, before it returns.
                 m_answers = {m_picture};
                 surface()->baseLoadButton()->click();
             },
             [this] { return surface()->nameText()->text(); }, unloadCover},
            {"cover unloaded", "Unload Base Texture", unloadCover, [this] { return surface()->nameText()->text(); }},
            {"depth picture", "Load Depth Texture",
             [this] {
                 m_answers = {m_depthPicture};
                 surface()->depthLoadButton()->click();
             },
             [this] { return surface()->depthNameText()->text(); }},
            // ---- models ----
            {"library model", "Load Model",
             [this] {
                 // The fourth entry, counting from 0. It must look different from the default
                 // model, or the check that the edit shows would fail.
                 modelPage()->listBox()->setCurrentRow(3);
                 modelPage()->loadBuiltInModel();
             }},
            {"picture as a model", "Load External File",
             [this] {
                 // The same file that serves as cover and background, here given to the page's
                 // loader for external files.
                 m_answers = {m_picture};
                 modelPage()->loadExternalFile();
             }},
            {"deleted model", "Delete Model", [this] { modelPage()->deleteModel(); }},
            // ---- the view ----
            {"orbit drag", "Orbit Camera",
             [this] { dragInView(Qt::LeftButton, {QPoint(40, 40), QPoint(60, 50), QPoint(110, 90)}); }},
            {"pan drag", "Pan Camera",
             [this] { dragInView(Qt::RightButton, {QPoint(40, 40), QPoint(50, 45), QPoint(70, 60)}); }},
            {"wheel zoom", "Zoom",
             [this] {
                 // Three notches with no pause between them count as a single zoom step.
                 for (int i = 0; i < 3; ++i)
                     wheel(QWheelEvent::DefaultDeltasPerStep);
             },
             text(positionPage()->distancePair())},
            {"frame all", "Frame All",
             [this] {
                 // Sent to the view directly, so the case works whichever widget has the keyboard
                 // focus.
                 QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
                 QCoreApplication::sendEvent(view(), &home);
             },
             text(positionPage()->distancePair())},
            {"pasted model", "Paste Model",
             [this] {
                 // Copying comes first so that there is a model to paste; the menu hook takes
                 // enabled entries only. Copying must make no step, as the case allows one in all.
                 view()->copyModel();
                 m_popupChoice = QStringLiteral("Paste");
                 // Press and release at the same point make this a click for the menu, unlike the
                 // pan drag, which moves with the right button held.
                 mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPoint(5, 5));
                 mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, QPoint(5, 5));
             }},
            {"model deleted in the view", "Delete Model",
             [this] {
                 // Set before the click, since the hook looks for this text when the menu comes
                 // up.
                 m_popupChoice = QStringLiteral("Delete");
                 mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPoint(5, 5));
                 mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, QPoint(5, 5));
             }},
            // ---- presets ----
            {"scene loaded (basic)", "Load Scene (basic)",
             [this] {
                 m_answers = {m_preset};
                 m_frame->loadSceneBasic();
             }},
            {"scene loaded with models", "Load Scene (with models)",
             [this] {
                 // The preset holds two models, the default one and a pasted one, so the loaded
                 // scene differs in its models too.
                 m_answers = {m_preset};
                 m_frame->loadSceneWithModels();
             }},
            {"models imported", "Import Only Models",
             [this] {
                 m_answers = {m_preset};
                 m_frame->importOnlyModels();
             }},
            {"scene reset (basic)", "Reset Scene (basic)", [this] { m_frame->resetSceneBasic(); }, {},
             [this] {
                 // A fresh scene is already at its defaults, and resetting it would show nothing.
                 // These values are written straight into the scene to give the reset something to
                 // put back.
                 scene().cameraRotateY = 25;
                 scene().backgroundColour[1] = 0.3f;
             }},
            {"scene reset with models", "Reset Scene (with models)", [this] { m_frame->resetSceneWithModels(); }},
        };
    }


    // A case named "orbit drag" leaves "orbit drag.before.png" and its two companions; a later
    // failure of the same case overwrites them.
    void saveImages(const char* name, const QImage& before, const QImage& after, const QImage& undone)
    {
        const QString dir = QDir::current().filePath(QStringLiteral("undo-failures"));
        QDir().mkpath(dir);
        before.save(QDir(dir).filePath(QString::fromLatin1(name) + ".before.png"));
        after.save(QDir(dir).filePath(QString::fromLatin1(name) + ".after.png"));
        undone.save(QDir(dir).filePath(QString::fromLatin1(name) + ".undone.png"));
    }

private slots:
    void initTestCase()
    {
        // A skip here skips every test of the class, as none can run without the default model.
        if (!QFile::exists(defaultModelPath()))
            QSKIP("the model library is not built (assets target)");
        // The dialog and menu hooks are in place before the window opens, so nothing can stop the
        // run to wait for a user.
        answerDialogs();
        // Stands in for showing the menu. The text must match exactly, a disabled entry is passed
        // over, and null comes back when no entry fits.
        app::setPopupMenuHook([this](QMenu& menu, const QPoint&) -> QAction* {
            QAction* chosen = nullptr;
            for (QAction* action : menu.actions())
                if (action->text() == m_popupChoice && action->isEnabled())
                    chosen = action;
            m_popupChoice.clear();
            return chosen;
        });
        openWindow();
        // A failed check inside openWindow() returns from that function only, so the failure has
        // to be asked for here before the window is used.
        if (QTest::currentTestFailed())
            return;
        createEveryPage();

        m_picture = writePicture(QStringLiteral("cover.png"), QColor(200, 40, 60));
        m_depthPicture = writePicture(QStringLiteral("depth.png"), QColor(90, 90, 90));
        // A preset that differs from the fresh scene in settings and models.
        freshScene();
        // Changed directly in the scene, not through the pages: background, camera, shadow and a
        // second model, so that loading the preset shows in the picture. The next freshScene()
        // takes the changes away again.
        scene().backgroundColour[0] = 0.2f;
        scene().cameraRotateY = 40;
        scene().shadowOpacity = 0.9f;
        // The tests that load the preset with its models count on finding two.
        QVERIFY(render::pasteModel(scene(), 0));
        m_preset = m_dir.filePath(QStringLiteral("other.preset"));
        QVERIFY(scene::savePreset(scene(), m_preset.toStdString()));
    }

    // On a run that ended before the window was made, reset() on the empty pointer does nothing.
    void cleanupTestCase() { m_frame.reset(); }

    // Counts entries on the undo stack to pin down where one step ends and the next begins, for
    // slider drags, typing, wheel notches and plain clicks.
    void stepsFollowTheUsersActions()
    {
        freshScene();
        app::SliderBoxPair* distance = positionPage()->distancePair();
        dragSlider(distance, {60, 70});
        dragSlider(distance, {80, 90});
        QCOMPARE(stack()->count(), 2);   // two drags, two steps
        type(distance, "12");
        type(distance, "15");            // Return ended the first typing
        QCOMPARE(stack()->count(), 4);
        QCOMPARE(scene().cameraDistance, 15.0f);
        command("undo")->trigger();
        // One undo takes back the whole second entry: from 15 to 12, not to the 1 that stood in
        // the box halfway through typing "15".
        QCOMPARE(scene().cameraDistance, 12.0f);
        QCOMPARE(distance->boxText(), QStringLiteral("12.00"));
        command("undo")->trigger();
        // Both typings are undone, which leaves the result of the second drag: slider position 90
        // is a distance of 9.
        QCOMPARE(scene().cameraDistance, 9.0f);

        // Notches in quick succession are one step, a pause starts another.
        child()->history()->clear();
        for (int i = 0; i < 3; ++i)
            wheel(QWheelEvent::DefaultDeltasPerStep);
        QCOMPARE(stack()->count(), 1);
        // Longer than the time within which notches are joined, so the next one opens a second
        // step.
        QTest::qWait(1100);
        wheel(QWheelEvent::DefaultDeltasPerStep);
        QCOMPARE(stack()->count(), 2);

        // A click that only selects is no step.
        const int steps = stack()->count();
        // A point near the corner, clear of the model, so the click drops the selection; -1 means
        // that no model is selected.
        mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(3, 3));
        mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(3, 3));
        QCOMPARE(scene().selectedModel, -1);
        QCOMPARE(stack()->count(), steps);
    }

    // Compares addresses rather than contents, so an undo that rebuilt an equal model would fail.
    void removedModelsComeBackThemselves()
    {
        freshScene();
        // A plain pointer that owns nothing. It is used again after the model has left the scene,
        // which works because the history keeps the removed object.
        const model::Model* box = scene().models[0].get();
        modelPage()->deleteModel();
        QVERIFY(scene().models.empty());
        command("undo")->trigger();
        QCOMPARE(scene().models.size(), size_t(1));
        QCOMPARE(scene().models[0].get(), box);   // the object itself, not a copy
        // The selection comes back with the model.
        QCOMPARE(scene().selectedModel, 0);

        m_answers = {m_preset};
        m_frame->loadSceneWithModels();
        QCOMPARE(scene().models.size(), size_t(2));
        // The old model is still alive in the history, so its address cannot have been reused for
        // a loaded one and the comparison means something.
        QVERIFY(scene().models[0].get() != box);
        command("undo")->trigger();
        QCOMPARE(scene().models.size(), size_t(1));
        QCOMPARE(scene().models[0].get(), box);
        command("redo")->trigger();
        QCOMPARE(scene().models.size(), size_t(2));
    }

    void theKeysUndoAndRedo()
    {
        freshScene();
        m_frame->activateWindow();
        // Shortcuts reach only the active window, and without a window manager it may never become
        // active; that is no failure of undo.
        if (!QTest::qWaitForWindowActive(m_frame.get()))
            QSKIP("the window cannot be activated on this X server");
        // A line edit with the focus would take Ctrl+Z for its own text before the window's
        // command saw it.
        child()->viewArea()->setFocus();
        const float turned = scene().cameraRotateY;
        // Purely sideways, 50 pixels, which turns the camera about the angle compared below.
        dragInView(Qt::LeftButton, {QPoint(40, 40), QPoint(90, 40)});
        const float after = scene().cameraRotateY;
        QVERIFY(after != turned);
        QTest::keyClick(m_frame.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(scene().cameraRotateY, turned);
        QTest::keyClick(m_frame.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(scene().cameraRotateY, after);
        // Undone once more so that Ctrl+Y, the second redo key, has a step to redo.
        QTest::keyClick(m_frame.get(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(m_frame.get(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(scene().cameraRotateY, after);
    }

    // Puts only the index in the table, as the functions of a case are no column type; the test
    // fetches the case again by that index.
    void everyEditUndoesAndRedoesToTheSamePixels_data()
    {
        QTest::addColumn<int>("row");
        const std::vector<EditCase> all = cases();
        for (size_t i = 0; i < all.size(); ++i)
            QTest::newRow(all[i].name) << int(i);
    }

    void everyEditUndoesAndRedoesToTheSamePixels()
    {
        QFETCH(int, row);
        // A copy, because the vector returned by cases() is gone at the end of this statement.
        const EditCase c = cases()[size_t(row)];
        freshScene();
        if (c.setUp) {
            // Events left over from the set-up are handled first, then the pages are refreshed and
            // the history emptied. Cleared any earlier, the history could still receive a step
            // from a late event.
            c.setUp();
            QCoreApplication::processEvents();
            app::broadcastPageRefresh();
            child()->history()->clear();
        }
        // Taken after the set-up, so undo is measured against the state just before the edit and
        // not against the fresh scene.
        const QImage before = frame();
        const QString shownBefore = c.shown ? c.shown() : QString();

        c.edit();
        QCoreApplication::processEvents();
        // However many events the edit sent, exactly one step may result.
        QCOMPARE(stack()->count(), 1);
        {
            // A typed box keeps the text as typed; after redo it shows the
            // value in its own format, as any refresh does.
            const app::QuietBoxWrites quiet;
            // Has to come before shownAfter is read: the text after redo is compared with it, and
            // would differ from raw typed text.
            app::broadcastPageRefresh();
        }
        // For the distance drag this is "&Undo Camera: Distance"; the & marks the menu's access
        // key.
        QCOMPARE(command("undo")->text(), QStringLiteral("&Undo ") + c.step);
        const QImage after = frame();
        const QString shownAfter = c.shown ? c.shown() : QString();
        if (c.changesPicture)
            QVERIFY2(after != before, "the edit shows in the picture");
        else
            QVERIFY(shownAfter != shownBefore);

        command("undo")->trigger();
        const QImage undone = frame();
        // Saved before the check below, because a failing QVERIFY2 leaves the function at once.
        if (undone != before)
            saveImages(c.name, before, after, undone);
        QVERIFY2(undone == before, "undo gives the picture from before the edit");
        QCOMPARE(c.shown ? c.shown() : QString(), shownBefore);
        QCOMPARE(command("redo")->text(), QStringLiteral("&Redo ") + c.step);

        command("redo")->trigger();
        // Every pixel must match, with no tolerance, so the renderer has to draw the same scene
        // identically each time.
        QVERIFY2(frame() == after, "redo gives the picture from after the edit");
        QCOMPARE(c.shown ? c.shown() : QString(), shownAfter);
    }
};

QUILLON_WINDOW_TEST_MAIN(UndoGLTest)

#include "UndoGLTest.moc"
