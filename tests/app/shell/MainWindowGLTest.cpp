// The program's main window on a real X server with the real renderer
// (llvmpipe): start-up, layout, the mouse in the view, the pop-up menu and
// the shortcuts, the preset commands with the pages following the scene, the
// Render page, dropped files and the help commands.
//
// Dialogs never open: the hooks of Dialogs.h answer them. With
// QUILLON_SHOTS_DIR set, the window is saved there after start-up
// (main-window.png), while a render runs (during-render.png) and after one
// (after-render.png).

#include "WindowTestFixture.h"
#include "WindowTestMain.h"

#include "AppServices.h"
#include "CChildView.h"
#include "CMainFrame.h"
#include "Dialogs.h"
#include "FakePointer.h"
#include "OpenglWindow.h"
#include "SceneHistory.h"
#include "Tab_Background.h"
#include "Tab_Camera.h"
#include "Tab_Model.h"
#include "Tab_Render.h"
#include "WindowTabs.h"
#include "gl/GL.h"
#include "model/ModelLoader.h"
#include "platform/Paths.h"
#include "platform/Url.h"
#include "render/Interaction.h"
#include "render/ModelLibrary.h"
#include "render/Renderer.h"
#include "scene/Preset.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMatrix4x4>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPolygonF>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <QVector3D>
#include <QWheelEvent>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

namespace {

// Separators become "-", so one list of strings checks the items, their order and their grouping
// together.
QStringList menuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

}  // namespace

// The tests run in the order they stand here, with one window and one temporary folder between
// them. freshScene() gives a test a known scene, but files carry over: the kept.png that the
// cancel test writes is read again by the close test. The hooks set in initTestCase() write into
// the members below, and the tests read them after each action.
class MainWindowGLTest : public WindowTestFixture {
    Q_OBJECT

private:
    // Text first, then caption.
    std::vector<std::pair<QString, QString>> m_messages;
    std::vector<QString> m_dialogs;         // titles of dialogs shown
    std::vector<std::string> m_opened;      // addresses handed to the desktop
    QString m_popupChoice;                  // the pop-up item to choose; empty: none
    // Counts from the start of the run and is not put back by freshScene(), so the pop-up test
    // expects 1 for its first menu: no earlier test may open one.
    int m_popups = 0;
    // Filled anew each time a menu pops up, with the text of each item and whether it could be
    // chosen; separators are left out.
    std::map<QString, bool> m_popupEnabled;
    std::vector<QString> m_questions;
    // Keeps its value from one test to the next, so a test sets it before the action that asks.
    bool m_questionAnswer = false;

    render::ViewInteraction& interaction() const { return *view()->interaction(); }

    // The event goes straight to the view and is handled before the call returns, so no real
    // pointer is involved. `held` is the state after the event, as Qt has it: a press includes its
    // own button, a release no longer does, and a move has no button of its own.
    void mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at,
               Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QMouseEvent event(type, QPointF(at), view()->mapToGlobal(QPointF(at)), button, held, keys);
        QCoreApplication::sendEvent(view(), &event);
    }

    // No move is sent between press and release, because the view takes even a move of no distance
    // as a drag.
    void click(Qt::MouseButton button, QPoint at)
    {
        mouse(QEvent::MouseButtonPress, button, button, at);
        mouse(QEvent::MouseButtonRelease, button, Qt::NoButton, at);
    }

    // As a hand would: the pointer comes to the press point first, so the
    // first move of the drag is measured from there.
    void drag(Qt::MouseButton button, QPoint from, QPoint to, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, from, keys);
        mouse(QEvent::MouseButtonPress, button, button, from, keys);
        // The halfway point splits the way in two, so the view has to add up movements: from (20,
        // 20) to (20, 320) it sees (20, 170) first.
        mouse(QEvent::MouseMove, Qt::NoButton, button, (from + to) / 2, keys);
        mouse(QEvent::MouseMove, Qt::NoButton, button, to, keys);
        mouse(QEvent::MouseButtonRelease, button, Qt::NoButton, to, keys);
    }

    // The default model alone, nothing selected, the camera at its defaults,
    // and a frame drawn so that picking has the model's matrices.
    void freshScene()
    {
        resetScene(true);
        // A copied model or an open menu's state from an earlier test would change what the pop-up
        // menu offers and whether moves count, so both are cleared; -1 means nothing is copied.
        interaction().clipboardModel = -1;
        interaction().ignoreMoves = false;
        app::broadcastPageRefresh();
        view()->drawNow();
        // Comes last, so that anything said while the scene was reset is not counted against the
        // test.
        m_messages.clear();
    }

    // The angle is in eighths of a degree, as Qt counts it: 120 is one notch of 15 degrees, and
    // positive values turn the wheel away from the user.
    void wheel(int angle)
    {
        const QPoint at = centre();
        QWheelEvent event(QPointF(at), view()->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view(), &event);
    }

    // World to the view's clip space with the camera of the next frame.
    QMatrix4x4 camera()
    {
        // Both the drawing and the reading of the matrices below work on the current OpenGL
        // context, so the view's has to be current first.
        view()->makeContextCurrent();
        // A frame leaves its camera's projection and view matrix behind.
        app::currentRenderer()->drawFrame();
        // Read from right to left: the view matrix takes the point from the world to the camera,
        // then the projection takes it to clip space.
        return matrix(GL_PROJECTION_MATRIX) * matrix(GL_MODELVIEW_MATRIX);
    }

    static QMatrix4x4 matrix(GLenum which)
    {
        float m[16];
        glGetFloatv(which, m);
        // OpenGL hands its matrices out column by column while QMatrix4x4 reads sixteen numbers
        // row by row, so the result has to be turned over.
        return QMatrix4x4(m).transposed();
    }

    // Where a world point lands: x, y in window coordinates (y downwards),
    // z in -1..1 when between the clipping planes.
    QVector3D project(const QMatrix4x4& camera, const QVector3D& p) const
    {
        // map() also divides by w, which leaves x and y in -1..1 for what is in view. In a view of
        // 800 x 600 the point (0, 0) lands at (400, 300) and (-1, 1) at the top left corner; y is
        // turned over because windows count downwards.
        const QVector3D ndc = camera.map(p);
        const QSizeF size = view()->size();
        return {float((ndc.x() + 1) / 2 * size.width()), float((1 - ndc.y()) / 2 * size.height()), ndc.z()};
    }

    // Draws a frame through camera(), so the answer fits the camera of this moment. It has to be
    // asked again once the camera or the model has moved.
    QPoint centreOnScreen(const model::Model& m)
    {
        const QVector3D low(m.worldMin[0], m.worldMin[1], m.worldMin[2]);
        const QVector3D high(m.worldMax[0], m.worldMax[1], m.worldMax[2]);
        return project(camera(), (low + high) / 2).toPoint();
    }

    // Every corner of every model's box inside the view.
    bool allInView()
    {
        const QMatrix4x4 clip = camera();
        const QRectF area(QPointF(0, 0), QSizeF(view()->size()));
        for (const auto& m : scene().models) {
            // Each bit of the number picks one side of the box: bit 0 for x, bit 1 for y, bit 2
            // for z. Corner 5, binary 101, takes the highest x, the lowest y and the highest z.
            for (int corner = 0; corner < 8; ++corner) {
                const QVector3D at = project(clip, {(corner & 1) ? m->worldMax[0] : m->worldMin[0],
                                                    (corner & 2) ? m->worldMax[1] : m->worldMin[1],
                                                    (corner & 4) ? m->worldMax[2] : m->worldMin[2]});
                // Depth counts too: a corner outside the near or far plane is cut away even when
                // its x and y fall inside the window.
                if (!area.contains(at.toPointF()) || at.z() < -1 || at.z() > 1)
                    return false;
            }
        }
        // An empty scene also ends here, so the answer says something just when there are models.
        return true;
    }

    // A render of many small tiles (256 x 256 in tiles of 256: 8 x 8), long
    // enough to act while it runs.
    void startSlowRender(const QString& target)
    {
        m_frame->childView()->showPage(renderPage());
        // The picture is drawn eight times larger each way before it is scaled down: 256 x 8 is
        // 2048, which is 8 tiles of 256 across and 64 tiles in all.
        typeInto(renderPage()->widthPair()->box(), "256");
        typeInto(renderPage()->heightPair()->box(), "256");
        app::currentRenderer()->renderbufferLimitOverride = 256;
        m_answers = {target};
        renderPage()->render();
        // Put back while the tiles are still being drawn: the render keeps the tile size it began
        // with, and the renders of later tests are not cut into small tiles.
        app::currentRenderer()->renderbufferLimitOverride = 0;
        QVERIFY(renderPage()->rendering());
        QVERIFY(m_frame->sceneLocked());
    }

    // A picture of one colour in the test's folder; its path, or empty.
    QString writePicture(const QString& name, QSize size, const QColor& colour)
    {
        // The suffix of the name decides the file format. A folder in the name must already exist,
        // or the save fails and the caller gets an empty path.
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = m_dir.filePath(name);
        return image.save(path) ? path : QString();
    }

    static bool testWriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        // A write that stored fewer bytes than asked counts as a failure too.
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        // A missing file reads the same as an empty one; comparing with known bytes catches both.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Every file of the test's folder, hidden ones too.
    QStringList folderFiles() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    void requireModel()
    {
        if (scene().models.empty())
            QSKIP("the model library is not built (assets target)");
    }

    void typeInto(QLineEdit* box, const QString& text)
    {
        // Key by key, so the page reacts to each state on the way: typing 640 passes through 6 and
        // 64 before it ends at 640.
        box->selectAll();
        QTest::keyClicks(box, text);
    }

    QString sizeText(bool width) const
    {
        return (width ? renderPage()->widthPair() : renderPage()->heightPair())->boxText();
    }

    // A file manager's drop: the window must accept the drag before Qt
    // hands it the drop.
    void dropOnFrame(const QString& file, QPointF at)
    {
        // Both events just point to this data, so it has to outlive them. They are sent to the
        // window itself, which makes `at` a position in the window and not in the view.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file)});
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_frame.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_frame.get(), &drop);
        QVERIFY(drop.isAccepted());
    }

    // Messages are noted and questions answered with m_questionAnswer,
    // without a box.
    void answerMessagesAndQuestions()
    {
        // Also called to bring these answers back after a test has put the real question box in
        // their place.
        app::setMessageHook([this](const QString& text, const QString& caption, QMessageBox::Icon) {
            m_messages.emplace_back(text, caption);
        });
        app::setQuestionHook([this](const QString& text, const QString&) {
            m_questions.push_back(text);
            return m_questionAnswer;
        });
    }

    // A line the child writes, waited for at most `ms` while this program's
    // events go on; empty when none came.
    static QString lineFrom(QProcess& child, int ms)
    {
        // Ends on a line, on time running out or on the child's end. Waiting in slices of 20 ms
        // keeps this program's events going; a blocking read would stop it from answering the drag
        // that the child is waiting on.
        QDeadlineTimer deadline(ms);
        while (!child.canReadLine() && !deadline.hasExpired() && child.state() != QProcess::NotRunning)
            QTest::qWait(20);
        // Asked once more because the loop also ends without a line. Trimming takes the line break
        // off, so the words can be compared directly.
        return child.canReadLine() ? QString::fromLocal8Bit(child.readLine(256)).trimmed() : QString();
    }

    // Another program drags `file` from its own window onto `target` (a
    // point of the screen) with the X server's pointer, as a hand would; the
    // drop reaches this program through the server.
    void dragFromAnotherProgram(const QString& file, QPoint target)
    {
        FakePointer pointer;
        QVERIFY(pointer.isAvailable());
        // The source's window goes in the screen's corner, clear of the target.
        const QPoint corner = target.x() < 200 && target.y() < 200 ? QPoint(400, 400) : QPoint(0, 0);
        QProcess source;   // killed when it goes, if still running
        // The child's error output goes to this test's own, while its standard output stays apart
        // for the "at" and "done" lines.
        source.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        source.start(QStringLiteral(QUILLON_DRAG_SOURCE),
                     {QStringLiteral("--at"), QString::number(corner.x()), QString::number(corner.y()), file});
        QVERIFY2(source.waitForStarted(10000), qPrintable(source.errorString()));
        const QStringList at = lineFrom(source, 20000).split(' ');
        // Splitting an empty line still gives one empty part, so a child that said nothing fails
        // on the count. A line such as "at 0 0 96 96" gives the five parts that make up the
        // window's rectangle.
        QVERIFY2(at.size() == 5 && at[0] == QStringLiteral("at"), qPrintable(at.join(' ')));
        const QRect window(at[1].toInt(), at[2].toInt(), at[3].toInt(), at[4].toInt());
        // The child writes its place while it paints for the first time, which can be before the
        // server shows the window; a press made too early could miss it.
        QTest::qWait(200);   // the source's window on the screen

        const QPoint from = window.center();
        pointer.moveTo(from);
        QTest::qWait(100);
        pointer.button(1, true);
        QTest::qWait(200);
        for (int step = 1; step <= 10; ++step) {
            // Ten small moves, since one jump would give the drag no way to follow. Multiplying
            // before dividing makes the last step land exactly on the target: with 500 pixels to
            // go, step 3 is at 150 and step 10 at 500.
            pointer.moveTo(from + (target - from) * step / 10);
            QTest::qWait(40);
        }
        // The target's answer to the last position comes before the release.
        QTest::qWait(300);
        pointer.button(1, false);
        const QString done = lineFrom(source, 20000);
        std::printf("drag source: %s\n", qPrintable(done));
        // The action after the word is not checked here; what the drop did to the scene is for the
        // calling test to prove.
        QVERIFY2(done.startsWith(QStringLiteral("done")), qPrintable(done));
        // Waited for with this program's events going on: the source may
        // still be talking to it over the server as it ends.
        QTRY_VERIFY_WITH_TIMEOUT(source.state() == QProcess::NotRunning, 10000);
    }

private slots:
    void initTestCase()
    {
        // The hooks go in before the window opens. A box shown during start-up would otherwise
        // wait for a hand, and the check at the end could not prove that none came.
        answerDialogs();
        answerMessagesAndQuestions();
        // The dialog is never run: its title is noted and it counts as accepted.
        app::setDialogHook([this](QDialog& dialog) {
            m_dialogs.push_back(dialog.windowTitle());
            return int(QDialog::Accepted);
        });
        // Plays the user's part: notes every item, then picks the one named by m_popupChoice.
        app::setPopupMenuHook([this](QMenu& menu, const QPoint&) -> QAction* {
            ++m_popups;
            m_popupEnabled.clear();
            QAction* chosen = nullptr;
            for (QAction* action : menu.actions()) {
                if (action->isSeparator())
                    continue;
                m_popupEnabled[action->text()] = action->isEnabled();
                // A greyed item cannot be chosen by hand, so it is not chosen here either. A null
                // answer stands for a menu closed without a choice.
                if (action->text() == m_popupChoice && action->isEnabled())
                    chosen = action;
            }
            return chosen;
        });
        platform::setUrlOpener([this](const std::string& url) {
            m_opened.push_back(url);
            return true;
        });

        openWindow();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_messages.empty());
    }

    void cleanupTestCase()
    {
        m_frame.reset();
        // Destroying the window has to take the renderer with it, and no pointer to it may stay
        // behind.
        QVERIFY(app::currentRenderer() == nullptr);
    }

    void startsWithTheDefaultModelDrawn()
    {
        QVERIFY(view()->doubleBuffered());
        // Printed and not checked, because the number depends on the driver.
        std::printf("view: %d samples\n", view()->sampleCount());
        QCOMPARE(m_frame->windowTitle(), QStringLiteral("Quillon"));
        QVERIFY(!m_frame->windowIcon().isNull());
        // The window must also start without the library, with an empty scene; that much is
        // checked before the rest is skipped.
        if (!QFile::exists(defaultModelPath())) {
            QVERIFY(scene().models.empty());
            QSKIP("the model library is not built (assets target)");
        }
        QCOMPARE(scene().models.size(), size_t(1));
        // The scene keeps the model's path relative and with backslashes, whatever the file's real
        // place on this disk is.
        QCOMPARE(scene().models[0]->path, std::string(".\\models\\software_boxes\\Box01.3DS"));
        QCOMPARE(scene().selectedModel, -1);

        // The box stands in the middle of the view on the white background.
        view()->makeContextCurrent();
        app::currentRenderer()->drawFrame();
        const QImage frame = view()->grabFramebuffer();
        const QRgb middle = frame.pixel(frame.width() / 2, frame.height() / 2);
        const QRgb corner = frame.pixel(2, 2);
        // Adds up how far red and blue differ. A grey of 200 against white gives 55 + 55 = 110 and
        // passes; 30 in each would give 60 and fail, so faint noise is not taken for a box.
        QVERIFY2(qAbs(qRed(middle) - qRed(corner)) + qAbs(qBlue(middle) - qBlue(corner)) > 60,
                 qPrintable(QStringLiteral("middle %1 corner %2").arg(middle, 0, 16).arg(corner, 0, 16)));
        view()->update();
        // update() just asks for a paint. The wait lets it reach the screen before the picture of
        // the window is taken.
        QTest::qWait(200);
        saveWindowShot("main-window.png");
    }

    void menusAndPagesAreInPlace()
    {
        const QList<QAction*> menus = m_frame->menuBar()->actions();
        QCOMPARE(menus.size(), 4);
        QCOMPARE(menus[0]->text(), QStringLiteral("&File"));
        QCOMPARE(menus[1]->text(), QStringLiteral("&Edit"));
        QCOMPARE(menus[2]->text(), QStringLiteral("Presets"));
        QCOMPARE(menus[3]->text(), QStringLiteral("&Help"));
        // The ampersands that mark the keyboard letters are part of an action's text, so they
        // belong in the expected strings.
        QCOMPARE(menuTexts(menus[0]->menu()), QStringList{"E&xit"});
        QCOMPARE(menuTexts(menus[1]->menu()), (QStringList{"&Undo", "&Redo"}));
        QCOMPARE(menuTexts(menus[2]->menu()),
                 (QStringList{"Save Scene", "-", "Load Scene (basic)", "Load Scene (with models)", "Recent Scenes", "-",
                              "Import Only Models", "-", "Reset Scene (basic)", "Reset Scene (with models)"}));
        QCOMPARE(menuTexts(menus[3]->menu()), (QStringList{"User Manual", "-", "Give Feedback!", "&About"}));

        const WindowTabs* sheet = m_frame->childView()->sheet();
        QStringList captions;
        for (int i = 0; i < sheet->count(); ++i)
            captions << sheet->tabText(i);
        // The comparison is exact, down to the space at the end of "Render ".
        QCOMPARE(captions,
                 (QStringList{"Model", "Position", "Background", "Lighting", "Shadows", "Surface", "Render "}));
        QVERIFY(sheet->pageAt(0)->isCreated());
    }

    void sheetKeepsItsWidthAndTheViewTakesTheRest()
    {
        QCOMPARE(m_frame->minimumSize(), QSize(CMainFrame::MinimumWidth, CMainFrame::MinimumHeight));
        CChildView* child = m_frame->childView();
        const int sheetWidth = child->sheet()->sheetWidth();
        // Every caption shows without scroll arrows.
        QVERIFY(child->sheet()->tabBar()->sizeHint().width() <= sheetWidth);
        // One roomy size, then the smallest allowed, so that the layout is also seen while the
        // window shrinks.
        for (QSize size : {QSize(1000, 760), QSize(CMainFrame::MinimumWidth, CMainFrame::MinimumHeight)}) {
            m_frame->resize(size);
            // The X server may take its time over a new size, so it is waited for before anything
            // is measured.
            QTRY_COMPARE(m_frame->size(), size);
            const QRect client = child->contentsRect();
            const QRect sheet = child->sheet()->geometry();
            const QRect area = child->viewArea()->geometry();
            QCOMPARE(sheet.width(), sheetWidth);
            QCOMPARE(sheet.right(), client.right());
            QCOMPARE(sheet.height(), client.height());
            QCOMPARE(area.left(), client.left());
            // Together with the edges checked around it, this leaves neither a gap nor an overlap:
            // a client area 1000 wide with a sheet of 300 leaves 700 for the view.
            QCOMPARE(area.width(), client.width() - sheetWidth);
            QCOMPARE(area.height(), client.height());
            // The view's viewport follows its size.
            const QSize pixels = area.size() * view()->devicePixelRatio();
            // The renderer counts real pixels: at a device ratio of 2, a view 500 wide needs a
            // viewport of 1000. It is waited for because the new size may reach the renderer later
            // than the widget.
            QTRY_COMPARE(app::currentRenderer()->viewFrame().width, pixels.width());
            QTRY_COMPARE(app::currentRenderer()->viewFrame().height, pixels.height());
        }
    }

    void shiftDragMovesTheSelectedModel()
    {
        freshScene();
        requireModel();
        m_frame->childView()->showPage(positionPage());
        const QUndoStack* steps = m_frame->childView()->history()->stack();
        const model::Model& box = *scene().models[0];

        // Kept for the end: the same drag without Shift would turn the camera, so unchanged values
        // show that just the model took it.
        const float cameraTurn = scene().cameraRotateY, distance = scene().cameraDistance;
        struct Case {
            const char* what;
            QPoint by;
            Qt::KeyboardModifiers keys;
            int axis;     // the translation that changes
            int sign;     // and which way
        };
        const Case cases[] = {
            {"left: along -x", {-60, 0}, Qt::ShiftModifier, 0, -1},
            {"up: away from the camera", {0, -60}, Qt::ShiftModifier, 2, -1},
            {"with Ctrl, up: upwards", {0, -40}, Qt::ShiftModifier | Qt::ControlModifier, 1, 1},
        };
        for (const Case& c : cases) {
            const std::array<float, 3> before{box.translateX, box.translateY, box.translateZ};
            // Worked out again in each round, because the drag before has moved the model and the
            // new one has to start on it.
            const QPoint from = centreOnScreen(box);
            const int count = steps->count();
            drag(Qt::LeftButton, from, from + c.by, c.keys);
            const std::array<float, 3> after{box.translateX, box.translateY, box.translateZ};
            for (int axis = 0; axis < 3; ++axis) {
                // Multiplying by the sign makes the wanted direction positive: from 0 to -1.5 with
                // sign -1 gives 1.5, above the 0.1 asked. A move the wrong way comes out negative
                // and fails.
                if (axis == c.axis)
                    QVERIFY2((after[size_t(axis)] - before[size_t(axis)]) * float(c.sign) > 0.1f, c.what);
                else
                    QVERIFY2(qAbs(after[size_t(axis)] - before[size_t(axis)]) < 1e-4f, c.what);
            }
            // The drag sends two moves, yet the history may grow by one step.
            QCOMPARE(steps->count(), count + 1);
            QCOMPARE(steps->undoText(), QStringLiteral("Move Model"));
            QCOMPARE(positionPage()->translatePair(c.axis)->boxText(), app::formatReal(after[size_t(c.axis)]));
        }
        // The camera stayed where it was.
        QCOMPARE(scene().cameraRotateY, cameraTurn);
        QCOMPARE(scene().cameraDistance, distance);
        // One undo takes back a whole drag.
        m_frame->childView()->history()->undo();
        QCOMPARE(steps->redoText(), QStringLiteral("Move Model"));
    }

    // With collision on, a Shift-drag stops the model against another on
    // its way, as the Position page's sliders do.
    void shiftDragStopsAgainstAnotherModel()
    {
        freshScene();
        requireModel();
        scene().collisionEnabled = true;
        view()->makeContextCurrent();
        model::Model& box = *scene().models[0];
        auto other = std::make_unique<model::Model>();
        other->copyFrom(box);
        const float width = box.worldMax[0] - box.worldMin[0];
        // Leaves a gap of 0.3: if the box reaches from -1 to 1, the other is shifted by -2.3 and
        // reaches from -3.3 to -1.3.
        other->translateX = box.translateX - width - 0.3f;
        // The copied bounds still describe the old place. Without this call the two boxes would
        // seem to overlap from the start.
        other->computeWorldBounds();
        // Growing the list may move its pointers, but the models stay where they are in memory, so
        // the reference `box` holds.
        const model::Model& obstacle = *scene().models.emplace_back(std::move(other));
        scene().selectedModel = 0;
        app::broadcastPageRefresh();
        view()->drawNow();

        const float start = box.translateX;
        const QPoint from = centreOnScreen(box);
        drag(Qt::LeftButton, from, from - QPoint(view()->width() / 2, 0), Qt::ShiftModifier);
        // Asks for a real move, a third of the gap, so a model that never left its place does not
        // pass. The next check is the other limit: it may not end inside the obstacle by more than
        // a thousandth.
        QVERIFY2(box.translateX < start - 0.1f, "moved towards the other model");
        QVERIFY2(box.worldMin[0] >= obstacle.worldMax[0] - 1e-3f,
                 qPrintable(QStringLiteral("stopped against it: %1 < %2").arg(box.worldMin[0]).arg(obstacle.worldMax[0])));
        QCOMPARE(positionPage()->translatePair(0)->boxText(), app::formatReal(box.translateX));
    }

    void clickSelectsThePartAndTheBackgroundClears()
    {
        freshScene();
        requireModel();
        click(Qt::LeftButton, centre());
        QCOMPARE(scene().selectedModel, 0);
        // One click picks both the model and the part of it under the pointer.
        QVERIFY(scene().selectedMaterial >= 0);
        click(Qt::LeftButton, QPoint(3, 3));
        QCOMPARE(scene().selectedModel, -1);
        QCOMPARE(scene().selectedMaterial, -1);
        // A move between press and release, even of no distance, is a drag.
        drag(Qt::LeftButton, centre(), centre());
        // Taken as a click, the same press and release over the box would have selected model 0.
        QCOMPARE(scene().selectedModel, -1);
    }

    void leftDragOrbitsBetweenZeroAndNinety()
    {
        freshScene();
        QCOMPARE(scene().cameraRotateX, 0.0f);
        const float turned = scene().cameraRotateY;
        // A pixel is worth 0.4 degrees. The two moves ask for 60 and then 120 degrees, and the
        // second is held at 90.
        drag(Qt::LeftButton, QPoint(20, 20), QPoint(20, 320));    // 300 px down: 120 degrees asked
        QCOMPARE(scene().cameraRotateX, 90.0f);
        QCOMPARE(scene().cameraRotateY, turned);
        // Upwards, 300 pixels ask for 90 - 120 = -30 degrees, which is held at 0. Sideways there
        // is no such limit: 100 pixels turn the camera by 40 degrees.
        drag(Qt::LeftButton, QPoint(20, 320), QPoint(120, 20));   // 300 px up, 100 right
        QCOMPARE(scene().cameraRotateX, 0.0f);
        QCOMPARE(scene().cameraRotateY, turned + 40.0f);
    }

    void rightDragPansByThePixelSize()
    {
        freshScene();
        // Measured by the last frame drawn, so it is there to read because freshScene() has drawn
        // one. At 0.01 units a pixel, the ten pixels below move the camera by 0.1, which keeps the
        // scene under the pointer.
        const float unitsPerPixel = app::currentRenderer()->viewFrame().unitsPerPixelX;
        QVERIFY(unitsPerPixel > 0);
        const float before = scene().cameraTranslateX;
        const int popups = m_popups;
        drag(Qt::RightButton, QPoint(100, 100), QPoint(110, 100));
        QCOMPARE(scene().cameraTranslateX, before + 10 * unitsPerPixel);
        QCOMPARE(m_popups, popups);   // the end of a drag opens no menu
    }

    void popupMenuCopiesPastesAndDeletes()
    {
        freshScene();
        requireModel();
        // Nothing selected and nothing copied: the menu can only frame.
        click(Qt::RightButton, centre());
        QCOMPARE(m_popups, 1);
        // The whole map is compared, so an item that is added, lost or renamed fails here as well
        // as one with the wrong state.
        QCOMPARE(m_popupEnabled,
                 (std::map<QString, bool>{
                     {"Copy", false}, {"Paste", false}, {"Delete", false}, {"Shape…", false}, {"Frame All", true}}));
        view()->copyModel();   // ends the menu's state

        click(Qt::LeftButton, centre());
        m_popupChoice = "Copy";
        click(Qt::RightButton, centre());
        QCOMPARE(m_popups, 2);
        QCOMPARE(m_popupEnabled,
                 (std::map<QString, bool>{{"Copy", true}, {"Paste", false}, {"Delete", true}, {"Shape…", false}, {"Frame All", true}}));
        // The clipboard is an index into the scene's models and not a copy of its own.
        QCOMPARE(interaction().clipboardModel, 0);

        m_popupChoice = "Paste";
        click(Qt::RightButton, centre());
        QCOMPARE(m_popupEnabled["Paste"], true);
        QCOMPARE(scene().models.size(), size_t(2));
        // The pasted model goes to the end of the list and becomes the selected one, so the Delete
        // below removes the copy and leaves the original that the clipboard names.
        QCOMPARE(scene().selectedModel, 1);
        // With collision on, the copy of a tall box stands clear of it, to its right.
        QVERIFY(scene().models[1]->worldMin[0] > scene().models[0]->worldMax[0]);

        m_popupChoice = "Delete";
        click(Qt::RightButton, centre());
        QCOMPARE(scene().models.size(), size_t(1));
        QCOMPARE(scene().selectedModel, -1);

        // With only the clipboard, the menu offers Paste alone; closing it
        // without a choice leaves moves without the left button ignored.
        m_popupChoice.clear();
        click(Qt::RightButton, QPoint(3, 3));
        QCOMPARE(m_popupEnabled,
                 (std::map<QString, bool>{{"Copy", false}, {"Paste", true}, {"Delete", false}, {"Shape…", false}, {"Frame All", true}}));
        QVERIFY(interaction().ignoreMoves);
        const int lastX = interaction().lastMouseX;
        // Moves by 30 pixels from the last place the view knows; while moves are ignored, that
        // place may not follow.
        mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, QPoint(lastX + 30, 40));
        QCOMPARE(interaction().lastMouseX, lastX);
        view()->copyModel();   // any command ends the menu's state
        QVERIFY(!interaction().ignoreMoves);
    }

    void wheelZoomsInStepsAndThePositionPageFollows()
    {
        freshScene();
        requireModel();
        m_frame->childView()->showPage(positionPage());
        const QImage before = frame();
        // One notch towards the scene multiplies the distance by 0.9: 5.0 becomes 4.50, which is
        // slider position 45 because the slider counts tenths.
        wheel(QWheelEvent::DefaultDeltasPerStep);   // away from the user: closer
        QCOMPARE(scene().cameraDistance, 4.5f);     // a tenth less
        QCOMPARE(positionPage()->distancePair()->boxText(), QStringLiteral("4.50"));
        QCOMPARE(positionPage()->distancePair()->position(), 45);
        QVERIFY(frame() != before);
        // Half notches add up; far out the page's range ends it.
        wheel(-QWheelEvent::DefaultDeltasPerStep / 2);
        // Half a notch is 60 and changes nothing yet; the second half completes 120 and makes one
        // step. Stepping out divides by 0.9, so 4.5 goes back to exactly 5.0.
        QCOMPARE(scene().cameraDistance, 4.5f);
        wheel(-QWheelEvent::DefaultDeltasPerStep / 2);
        QCOMPARE(scene().cameraDistance, 5.0f);
        // Sixty steps outwards would take the distance from 5 to about 2780, so the limit of 99 is
        // sure to be reached.
        wheel(-QWheelEvent::DefaultDeltasPerStep * 60);
        QCOMPARE(scene().cameraDistance, 99.0f);
        QCOMPARE(positionPage()->distancePair()->boxText(), QStringLiteral("99.00"));
    }

    void homeAndFrameAllBringEveryModelIntoView()
    {
        freshScene();
        requireModel();
        for (float x : {-12.0f, 12.0f}) {
            QVERIFY(render::pasteModel(scene(), 0));
            // A pasted model is the selected one, so this moves the copy just made. With the
            // original between them, the row is at least 24 units long.
            render::setSelectedModelPosition(scene(), x, 0, 0);
        }
        scene().selectedModel = -1;
        QCOMPARE(scene().models.size(), size_t(3));
        // Proves that something is out of sight beforehand; otherwise the key could do nothing and
        // still pass.
        QVERIFY(!allInView());

        QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
        QCoreApplication::sendEvent(view(), &home);
        QVERIFY(allInView());
        // Each model is seen where it stands: a click there picks it.
        for (int i = 0; i < 3; ++i) {
            // Finding the centre draws a frame with the new camera first, so the click is judged
            // by the picture that is now in the window.
            click(Qt::LeftButton, centreOnScreen(*scene().models[size_t(i)]));
            QCOMPARE(scene().selectedModel, i);
        }

        // The pop-up menu's item does the same from any angle.
        scene().cameraRotateY = 70;
        // Closer and from the side, so that the menu item has a new view to correct and cannot
        // profit from what Home did.
        scene().cameraDistance = 2;
        QVERIFY(!allInView());
        m_popupChoice = "Frame All";
        click(Qt::RightButton, QPoint(3, 3));
        // Left set, it would be chosen again by the next right click of any later test.
        m_popupChoice.clear();
        QVERIFY(allInView());
    }

    void shortcutsCopyPasteAndDelete()
    {
        freshScene();
        requireModel();
        // Qt gives shortcuts to the active window, and an X server without a window manager may
        // never make it so; the test is then skipped.
        m_frame->activateWindow();
        if (!QTest::qWaitForWindowActive(m_frame.get()))
            QSKIP("the window cannot be activated on this X server");
        // With the focus in a text box, Ctrl+C and Delete could act on its text instead of the
        // model.
        m_frame->childView()->viewArea()->setFocus();
        click(Qt::LeftButton, centre());
        QTest::keyClick(m_frame.get(), Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(m_frame.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(scene().models.size(), size_t(2));
        QTest::keyClick(m_frame.get(), Qt::Key_Delete);
        QCOMPARE(scene().models.size(), size_t(1));
    }

    void presetCommandsLeaveThePagesShowingTheScene()
    {
        freshScene();
        requireModel();
        // A second model makes the counts below tell the commands apart: the basic ones keep 2,
        // the reset with models leaves 0, loading with models gives 2, and importing adds 2 more
        // to make 4.
        QVERIFY(render::pasteModel(scene(), 0));
        m_frame->childView()->showPage(renderPage());
        QVERIFY(renderPage()->isCreated());
        typeInto(renderPage()->widthPair()->box(), "640");
        typeInto(renderPage()->heightPair()->box(), "480");
        QCOMPARE(scene().renderWidth, 640);
        // Compared after the dialogs have been used: choosing a file elsewhere may not change the
        // program's working directory.
        const QString workingDirectory = QDir::currentPath();

        // Save: the name typed without an extension gets ".preset".
        m_answers = {m_dir.filePath("scene")};
        // One save is checked for what it asks of the dialog, for the file it leaves and for its
        // place at the head of the recent scenes.
        m_frame->saveScene();
        const QString saved = m_dir.filePath("scene.preset");
        QVERIFY(QFile::exists(saved));
        QCOMPARE(m_requests.back().kind, app::FileDialogRequest::Kind::Save);
        QCOMPARE(m_requests.back().filter, QStringLiteral("Preset Files (*.preset)"));
        QCOMPARE(m_requests.back().defaultSuffix, QStringLiteral("preset"));
        QVERIFY(m_requests.back().confirmOverwrite);
        QCOMPARE(m_frame->recentScenes().value(0), saved);

        m_frame->resetSceneBasic();
        QCOMPARE(scene().renderWidth, 1024);
        QCOMPARE(sizeText(true), QStringLiteral("1024"));
        QCOMPARE(scene().models.size(), size_t(2));

        m_answers = {saved};
        // Takes the settings from the file and not its two models, so the count stays at 2 and
        // does not become 4.
        m_frame->loadSceneBasic();
        QCOMPARE(sizeText(true), QStringLiteral("640"));
        QCOMPARE(sizeText(false), QStringLiteral("480"));
        QCOMPARE(scene().models.size(), size_t(2));

        m_frame->resetSceneWithModels();
        QVERIFY(scene().models.empty());
        QCOMPARE(sizeText(true), QStringLiteral("1024"));

        m_answers = {saved};
        m_frame->loadSceneWithModels();
        QCOMPARE(scene().models.size(), size_t(2));
        QCOMPARE(sizeText(true), QStringLiteral("640"));

        // Importing adds the file's models and leaves the settings alone.
        typeInto(renderPage()->widthPair()->box(), "100");
        m_answers = {saved};
        m_frame->importOnlyModels();
        QCOMPARE(scene().models.size(), size_t(4));
        // The file holds 640, so 100 shows that the import did not touch the size just typed.
        QCOMPARE(scene().renderWidth, 100);
        QCOMPARE(sizeText(true), QStringLiteral("100"));

        // A cancelled dialog changes nothing.
        m_frame->loadSceneWithModels();
        QCOMPARE(scene().models.size(), size_t(4));
        QCOMPARE(QDir::currentPath(), workingDirectory);

        // A preset dropped on the window replaces the scene with its own.
        dropOnFrame(saved, QPointF(m_frame->width() - 5, m_frame->height() - 5));
        QCOMPARE(scene().models.size(), size_t(2));
        QCOMPARE(sizeText(true), QStringLiteral("640"));

        // The recent scenes reopen with their models.
        m_frame->resetSceneWithModels();
        const QMenu* recent = m_frame->findChild<QMenu*>(QStringLiteral("recentScenes"));
        QVERIFY(recent && recent->isEnabled());
        QCOMPARE(recent->actions().size(), 1);   // the same file, remembered once
        recent->actions().front()->trigger();
        // Waited for, so the scene need not be loaded by the time trigger() returns.
        QTRY_COMPARE(scene().models.size(), size_t(2));
    }

    void renderPageClampsTypedSizes()
    {
        freshScene();
        m_frame->childView()->showPage(renderPage());
        app::SliderBoxPair* width = renderPage()->widthPair();
        typeInto(width->box(), "10000");
        QCOMPARE(width->position(), 8192);
        QCOMPARE(scene().renderWidth, 8192);
        // The slider and the scene stop at the limit, but the typed text stays. Correcting it at
        // once would spoil typing: 300 starts with 3, which is below the least size of 16 and
        // would turn into 16 under the user's hands.
        QCOMPARE(width->boxText(), QStringLiteral("10000"));
        typeInto(width->box(), "5");
        QCOMPARE(width->position(), 16);
        QCOMPARE(scene().renderWidth, 16);

        // Moving a slider rewrites its box and the aspect.
        typeInto(renderPage()->heightPair()->box(), "200");
        // With the height at 200, a width of 300 makes the aspect 1.5.
        width->slider()->setSliderPosition(300);
        QCOMPARE(width->boxText(), QStringLiteral("300"));
        QCOMPARE(scene().renderWidth, 300);
        QCOMPARE(scene().renderAspect, 1.5f);
    }

    void renderWritesThePngWhileTheBarFollowsTheTiles()
    {
        freshScene();
        m_frame->childView()->showPage(renderPage());
        typeInto(renderPage()->widthPair()->box(), "64");
        typeInto(renderPage()->heightPair()->box(), "48");
        // 512 x 384 supersampled in tiles of 256: 2 x 2 tiles.
        app::currentRenderer()->renderbufferLimitOverride = 256;
        // Starts with the value shown now, because the signal below reports changes and nothing
        // else. Four tiles then give 25, 50, 75 and 100, and the bar goes back to 0 at the end.
        std::vector<int> progress{renderPage()->progressBar()->value()};
        // Connected before the click so that no step is missed. The lambda holds a reference to a
        // local list, which is why it is disconnected as soon as the render is over.
        connect(renderPage()->progressBar(), &QProgressBar::valueChanged, this,
                [&progress](int value) { progress.push_back(value); });

        // Typed without an extension; the message and the file are expected under render.png.
        m_answers = {m_dir.filePath("render")};
        QTest::mouseClick(renderPage()->renderButton(), Qt::LeftButton);
        app::currentRenderer()->renderbufferLimitOverride = 0;
        QVERIFY(renderPage()->rendering());
        QTRY_VERIFY(!renderPage()->rendering());
        disconnect(renderPage()->progressBar(), nullptr, this, nullptr);

        QCOMPARE(m_requests.back().filter,
                 QStringLiteral("PNG (*.png);;JPEG (*.jpg *.jpeg);;WebP (*.webp);;TIFF (*.tif *.tiff)"));
        QCOMPARE(m_requests.back().defaultSuffix, QStringLiteral("png"));
        QVERIFY(m_requests.back().confirmOverwrite);
        QCOMPARE(m_messages.size(), size_t(1));
        QCOMPARE(m_messages[0].second, QStringLiteral("Quillon"));
        QVERIFY(m_messages[0].first.startsWith(QStringLiteral("Rendering completed.")));
        QVERIFY2(m_messages[0].first.contains(QDir::toNativeSeparators(m_dir.filePath("render.png"))),
                 qPrintable(m_messages[0].first));
        QCOMPARE(progress, (std::vector<int>{0, 25, 50, 75, 100, 0}));
        const QImage image(m_dir.filePath("render.png"));
        QCOMPARE(image.size(), QSize(64, 48));
        QVERIFY(!view()->finalRenderRunning());
        QVERIFY(!m_frame->sceneLocked());
        view()->update();
        QTest::qWait(200);
        saveWindowShot("after-render.png");

        // A file that cannot be written is named with the reason; no
        // completion is claimed.
        m_messages.clear();
        // The folder "missing" was never made. The message is there when render() returns, so the
        // target is tried before any tile is drawn and the bar never leaves 0.
        m_answers = {m_dir.filePath("missing/render.png")};
        renderPage()->render();
        QCOMPARE(m_messages.size(), size_t(1));
        QVERIFY2(m_messages[0].first.contains(m_dir.filePath("missing/render.png")), qPrintable(m_messages[0].first));
        QVERIFY(!m_messages[0].first.contains("Rendering completed."));
        QCOMPARE(renderPage()->progressBar()->value(), 0);
    }

    void aCancelledRenderLeavesNoFileWhileTheWindowStaysAlive()
    {
        freshScene();
        const QString target = m_dir.filePath("kept.png");
        QVERIFY(testWriteFile(target, "old picture"));
        // Listed after the old picture was written, so the one file more during the render can be
        // no other than the temporary one.
        const QStringList before = folderFiles();
        startSlowRender(target);
        QCOMPARE(folderFiles().size(), before.size() + 1);   // its temporary file

        // The scene refuses edits, visibly.
        const WindowTabs* sheet = m_frame->childView()->sheet();
        // The Render page alone stays open to the user, since that is where the render can be
        // cancelled.
        for (int i = 0; i < sheet->count(); ++i)
            QCOMPARE(sheet->isTabEnabled(i), sheet->widget(i) == renderPage());
        QVERIFY(!renderPage()->widthPair()->slider()->isEnabled());
        QVERIFY(!renderPage()->renderButton()->isEnabled());
        QVERIFY(renderPage()->statusText()->text().contains("locked"));
        QVERIFY(!m_frame->findChild<QAction*>(QStringLiteral("undo"))->isEnabled());
        const float turned = scene().cameraRotateY;
        const float distance = scene().cameraDistance;
        // Tries three ways to change the scene, by mouse, wheel and menu command. The values noted
        // above and the models still there show that none got through.
        drag(Qt::LeftButton, QPoint(20, 20), QPoint(120, 20));
        wheel(QWheelEvent::DefaultDeltasPerStep);
        m_frame->findChild<QAction*>(QStringLiteral("resetSceneBasic"))->trigger();
        QCOMPARE(scene().cameraRotateY, turned);
        QCOMPARE(scene().cameraDistance, distance);
        QVERIFY(!scene().models.empty());

        // The view paints between tiles.
        const int paints = view()->paintCount();
        view()->update();
        QTRY_VERIFY(view()->paintCount() > paints);
        // Still rendering after the paint, so the paint came between two tiles and not after the
        // last.
        QVERIFY(renderPage()->rendering());
        saveWindowShot("during-render.png");

        // Cancel stops it at the next tile.
        int tilesSeen = 0;
        int cancelledAt = 0;
        // While cancelledAt is 0 nothing is cancelled, because tiles are counted from 1. The click
        // is made inside the signal, so it falls between the tile just finished and the next.
        connect(renderPage(), &Tab_Render::tileRendered, this, [&](int done, int) {
            tilesSeen = done;
            if (done == cancelledAt)
                QTest::mouseClick(renderPage()->cancelButton(), Qt::LeftButton);
        });
        QTRY_VERIFY(tilesSeen > 0);
        // No event runs between the wait and this line, so the next tile cannot slip by: after 3
        // tiles the click comes at the fourth, and a fifth would show in tilesSeen.
        cancelledAt = tilesSeen + 1;
        QTRY_VERIFY(!renderPage()->rendering());
        QCOMPARE(tilesSeen, cancelledAt);
        QCOMPARE(folderFiles(), before);
        QCOMPARE(readFile(target), QByteArray("old picture"));

        // Cancelled once its first tile is done: the second is never drawn.
        tilesSeen = 0;
        // Set before the render starts, since the connection made above is still in place and the
        // first tile has to find it.
        cancelledAt = 1;
        startSlowRender(target);
        QTRY_VERIFY(!renderPage()->rendering());
        disconnect(renderPage(), &Tab_Render::tileRendered, this, nullptr);
        QCOMPARE(tilesSeen, 1);
        QCOMPARE(folderFiles(), before);
        QCOMPARE(readFile(target), QByteArray("old picture"));
        // Cancelling opens no message box; the text on the page is what tells the user.
        QVERIFY(m_messages.empty());
        QCOMPARE(renderPage()->progressBar()->value(), 0);
        QVERIFY(renderPage()->statusText()->text().contains("cancelled"));
        QVERIFY(!m_frame->sceneLocked());
        QVERIFY(sheet->isTabEnabled(0));
        QVERIFY(renderPage()->renderButton()->isEnabled());
        drag(Qt::LeftButton, QPoint(20, 20), QPoint(120, 20));
        // The same drag was refused during the render, so a changed angle proves that the lock is
        // gone.
        QVERIFY(scene().cameraRotateY != turned);
    }

    void closingDuringARenderAsksWhetherToStopIt()
    {
        freshScene();
        const QString target = m_dir.filePath("kept.png");
        // Taken before the render begins, so it does not hold the temporary file; the list must be
        // the same once the render has been stopped.
        const QStringList before = folderFiles();
        startSlowRender(target);
        m_questionAnswer = false;
        // The answer is no: the window refuses to close and the render goes on as if nothing had
        // been asked.
        QVERIFY(!m_frame->close());
        QCOMPARE(m_questions.size(), size_t(1));
        QVERIFY(m_questions[0].contains("render"));
        QVERIFY(m_frame->isVisible());
        QVERIFY(renderPage()->rendering());

        m_questionAnswer = true;
        QVERIFY(m_frame->close());
        // No waiting here: by the time close() returns, the render must have ended and its
        // temporary file must be gone.
        QVERIFY(!renderPage()->rendering());
        QCOMPARE(folderFiles(), before);
        QCOMPARE(readFile(target), QByteArray("old picture"));
        // Later tests use this same window, so it is brought back and waited for until the server
        // shows it.
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
        m_questions.clear();
    }

    void droppedFilesDressThePartOrJoinTheScene()
    {
        freshScene();
        requireModel();
        const QString cover = writePicture("cover.png", QSize(16, 8), QColor(200, 30, 30));
        QVERIFY(!cover.isEmpty());

        // Turns the middle of the view into a position in the whole window, which is where the
        // drop is sent.
        const QPointF onBox = m_frame->childView()->viewArea()->mapTo(m_frame.get(), centre());
        dropOnFrame(cover, onBox);
        // The box was not selected before, so the drop itself has to find the part under the
        // pointer and select it.
        QCOMPARE(scene().selectedModel, 0);
        const model::Material* material = scene().selectedMaterialPtr();
        QVERIFY(material);
        QCOMPARE(QString::fromStdString(material->texture.path), cover);
        QVERIFY(material->texture.loaded);
        QCOMPARE(material->texture.width, 16);

        // Over the background the image joins the scene as a picture.
        m_frame->dropFiles({cover}, QPointF(3, 3));
        // A picture in the scene counts as a model of its own, and as the newest it is selected.
        QCOMPARE(scene().models.size(), size_t(2));
        QCOMPARE(scene().selectedModel, 1);
    }

    void picturesDraggedFromAnotherProgramDressThePartOrJoinTheScene()
    {
        freshScene();
        requireModel();
        // The space in the name is written as %20 in the address that travels between the
        // programs, and has to come back as a space for the paths below to match.
        const QString cover = writePicture("dragged cover.png", QSize(24, 12), QColor(30, 160, 60));
        QVERIFY(!cover.isEmpty());
        const QUndoStack* steps = m_frame->childView()->history()->stack();
        if (!FakePointer().isAvailable())
            QSKIP("the X server has no XTEST extension");

        // Onto the box: the part under the pointer gets the picture, in one
        // step that undo takes back.
        dragFromAnotherProgram(cover, view()->mapToGlobal(centre()));
        if (QTest::currentTestFailed())
            return;
        // The drop comes through the X server and this program's event loop, so it may arrive
        // after the source has already ended.
        QTRY_VERIFY(scene().selectedMaterialPtr()
                    && QString::fromStdString(scene().selectedMaterialPtr()->texture.path) == cover);
        QCOMPARE(scene().selectedModel, 0);
        QCOMPARE(scene().selectedMaterialPtr()->texture.width, 24);
        QCOMPARE(scene().models.size(), size_t(1));
        QCOMPARE(steps->count(), 1);
        QCOMPARE(steps->undoText(), QStringLiteral("Load Base Texture"));
        m_frame->childView()->history()->undo();
        // Looks at every part of the model and not at the selected one, because the undo may have
        // changed the selection too.
        for (const model::Material& material : scene().models[0]->materials)
            QVERIFY(QString::fromStdString(material.texture.path) != cover);

        // Onto the floor or background: a picture plane joins the scene.
        dragFromAnotherProgram(cover, view()->mapToGlobal(QPoint(5, 5)));
        QTRY_COMPARE(scene().models.size(), size_t(2));
        QCOMPARE(scene().selectedModel, 1);
    }

    void aSecondModelStandsBesideTheFirstInSight()
    {
        freshScene();
        requireModel();
        // The same file as the model already there, so without moving the new one both would stand
        // in the same place.
        QVERIFY(m_frame->openFile(defaultModelPath()));
        QCOMPARE(scene().models.size(), size_t(2));
        // Where each model's box is seen.
        const QMatrix4x4 clip = camera();
        std::vector<QRectF> seen;
        for (const auto& m : scene().models) {
            QPolygonF corners;
            for (int corner = 0; corner < 8; ++corner)
                corners << project(clip, {(corner & 1) ? m->worldMax[0] : m->worldMin[0],
                                          (corner & 2) ? m->worldMax[1] : m->worldMin[1],
                                          (corner & 4) ? m->worldMax[2] : m->worldMin[2]})
                               .toPointF();
            // The rectangle around the eight projected corners covers all that can be seen of the
            // model, so checking it is on the strict side.
            seen.push_back(corners.boundingRect());
        }
        const QRectF area(QPointF(0, 0), QSizeF(view()->size()));
        for (const QRectF& box : seen)
            QVERIFY2(area.contains(box), qPrintable(QStringLiteral("seen at %1, %2, %3 x %4")
                                                        .arg(box.x())
                                                        .arg(box.y())
                                                        .arg(box.width())
                                                        .arg(box.height())));
        // Stricter than not touching in the world: a model standing behind the other would be
        // clear of it and still be hidden.
        QVERIFY(!seen[0].intersects(seen[1]));
    }

    void aRenderThatEndsWhileTheCloseQuestionIsOpenTakesTheQuestionAway()
    {
        freshScene();
        requireModel();
        startSlowRender(m_dir.filePath("closing.png"));
        // Has to match the window's question to the letter; with another text the box would not be
        // found and askedWhileRendering would stay false.
        const QString question = QStringLiteral("A render is running. Stop it and close Quillon?");
        // Finds the question among the program's top-level windows by its text, so a different
        // message box is not taken for it.
        auto questionBox = [&question]() -> QMessageBox* {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible() && box->text() == question)
                    return box;
            return nullptr;
        };
        // The real box this time, left open: the render ends under it.
        bool askedWhileRendering = false, messageOverQuestion = false;
        // Without a hook the real box opens. Messages keep a hook, or the one at the end of the
        // render would wait for a hand.
        app::setQuestionHook(nullptr);
        app::setMessageHook([&](const QString& text, const QString& caption, QMessageBox::Icon) {
            m_messages.emplace_back(text, caption);
            messageOverQuestion = messageOverQuestion || questionBox();
        });
        QTimer watch;
        // close() does not return while the question is open, but the box runs an event loop of
        // its own, so a timer can look every 5 ms whether both are there at once.
        connect(&watch, &QTimer::timeout, this, [&] {
            askedWhileRendering = askedWhileRendering || (questionBox() && renderPage()->rendering());
        });
        watch.start(5);
        // Should the question stay, it is answered after half a minute so
        // the test ends.
        QTimer rescue;
        rescue.setSingleShot(true);
        connect(&rescue, &QTimer::timeout, this, [&] {
            if (QMessageBox* box = questionBox())
                box->done(QMessageBox::No);
        });
        rescue.start(30000);

        const bool closed = m_frame->close();
        watch.stop();
        // Noted before any check, while the state is still the one that close() left.
        const bool stayed = questionBox() != nullptr;
        // Comes before the first check on purpose: a failed check leaves the function at once, and
        // the message hook still refers to local variables that would then be gone.
        answerMessagesAndQuestions();
        QVERIFY(askedWhileRendering);
        QVERIFY(!stayed);
        // A single-shot timer is no longer active once it has fired, so this shows that the render
        // ended the question and not the rescue.
        QVERIFY(rescue.isActive());
        // The vanished question counts as a no: the window stays open with the finished picture.
        QVERIFY(!closed);
        QVERIFY(m_frame->isVisible());
        QVERIFY(!renderPage()->rendering());
        QVERIFY(!messageOverQuestion);
        QCOMPARE(m_messages.size(), size_t(1));
        QVERIFY(m_messages[0].first.startsWith(QStringLiteral("Rendering completed.")));
        QVERIFY(QFile::exists(m_dir.filePath("closing.png")));
    }

    void fileDialogsOpenWhereTheUserLastWasForEachKindAcrossARestart()
    {
        freshScene();
        requireModel();
        // Folders kept from earlier runs or tests would make the first dialogs open there, while
        // this test expects them to have none.
        QSettings().remove(QStringLiteral("folders"));
        QVERIFY(QDir(m_dir.path()).mkpath("artwork") && QDir(m_dir.path()).mkpath("models")
                && QDir(m_dir.path()).mkpath("scenes") && QDir(m_dir.path()).mkpath("renders"));
        const QString picture = writePicture("artwork/cover.png", QSize(8, 8), Qt::gray);
        QVERIFY(!picture.isEmpty());
        // Each kind of dialog, run as the user runs it.
        const std::vector<std::pair<QString, std::function<void()>>> dialogs{
            {"scenes", [this] { m_frame->saveScene(); }},
            {"models", [this] { m_frame->childView()->modelPage()->loadExternalFile(); }},
            {"artwork",
             [this] {
                 Tab_Background* page = m_frame->childView()->backgroundPage();
                 m_frame->childView()->showPage(page);
                 page->loadButton()->click();
             }},
            {"renders",
             [this] {
                 // The render is started for the sake of its dialog and cancelled at once; the
                 // picture does not matter.
                 m_frame->childView()->showPage(renderPage());
                 renderPage()->render();
                 renderPage()->cancelRender();
             }},
        };
        // The models' dialog is given a file from the artwork folder, so two kinds share a folder
        // for now and must still be remembered apart.
        const std::map<QString, QString> chosen{{"scenes", m_dir.filePath("scenes/look.preset")},
                                                {"models", picture},
                                                {"artwork", m_dir.filePath("artwork/cover.png")},
                                                {"renders", m_dir.filePath("renders/out.png")}};
        for (const auto& [kind, ask] : dialogs) {
            m_answers = {chosen.at(kind)};
            ask();
            // Each kind is asked for the first time here, so it has no folder yet, even though the
            // kinds before it have one by now.
            QVERIFY2(m_requests.back().folder.isEmpty(), qPrintable(kind));
        }
        // The models' folder moves on with the next choice.
        m_answers = {m_dir.filePath("models/none.3ds")};
        // The file does not exist, so it is the choice in the dialog that counts and not a load
        // that worked.
        m_frame->childView()->modelPage()->loadExternalFile();

        // A new run opens each where it was left.
        QVERIFY(m_frame->close());
        // Destroying the window and building another stands for a restart: what the new one knows
        // can no longer come from the old one's members.
        m_frame.reset();
        showWindow();
        if (QTest::currentTestFailed())
            return;
        // The functions reach the window through this object, so they now work on the new one.
        for (const auto& [kind, ask] : dialogs) {
            m_answers.clear();   // cancelled
            ask();
            QCOMPARE(m_requests.back().folderKind, kind);
            // The folder is the chosen file's: scenes/look.preset gives scenes. The models are the
            // exception, since their last choice was made in the models folder.
            QCOMPARE(m_requests.back().folder,
                     kind == "models" ? m_dir.filePath("models") : QFileInfo(chosen.at(kind)).absolutePath());
        }
        // A folder that is gone is not offered: the dialog opens in the
        // working directory.
        QVERIFY(QDir(m_dir.filePath("renders")).removeRecursively());
        // The folder of the last render has just been deleted, and offering it would open the
        // dialog on a place that is not there.
        renderPage()->render();
        QVERIFY(m_requests.back().folder.isEmpty());
        m_messages.clear();
    }

    void openingFilesAddsModelsOrSaysWhy()
    {
        freshScene();
        const size_t before = scene().models.size();
        const QString model = QString::fromStdString(render::ModelLibrary::resolvedPath(1));
        if (QFile::exists(model)) {
            QVERIFY(m_frame->openFile(model));
            QCOMPARE(scene().models.size(), before + 1);
            // New models are added at the end, so the index of this one is the number there was
            // before.
            QCOMPARE(scene().selectedModel, int(before));
        }
        const QString junk = m_dir.filePath("junk.3ds");
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a model");
        // Closed first, so that the bytes are on disk when the program reads the file.
        file.close();
        // The name promises a model and the content is none, so the file is turned down after it
        // has been looked into.
        QVERIFY(!m_frame->openFile(junk));
        QCOMPARE(m_messages.back().first, QStringLiteral("Could not load file type"));
    }

    void helpCommandsOpenTheirAddresses()
    {
        m_opened.clear();
        m_frame->openUserManual();
        m_frame->giveFeedback();
        QCOMPARE(m_opened.size(), size_t(2));
        // The manual is looked for beside the program and not in the working directory.
        QCOMPARE(m_opened[0], platform::programFolder() + "/user_manual/index.html");
        QCOMPARE(m_opened[1], platform::feedbackUrl());
        m_frame->showAbout();
        // The hook has answered the dialog at once, so its title is already the last one noted.
        QCOMPARE(m_dialogs.back(), QStringLiteral("About Quillon"));
    }
};

QUILLON_WINDOW_TEST_MAIN(MainWindowGLTest)

#include "MainWindowGLTest.moc"
