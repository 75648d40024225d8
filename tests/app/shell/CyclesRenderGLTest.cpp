// The Render page with the Cycles engine, in the real program window, with
// a stand-in for Blender (tests/cli/fake/blender.py): the engine and
// samples reach the scene, a render runs while the window paints and writes
// the file, Cancel ends Blender within a second and leaves the old file,
// "Estimate" times a trial, and a missing Blender is named. With
// QUILLON_SHOTS_DIR set, the window is saved there while Blender runs
// (cycles-render.png).

#include "WindowTestFixture.h"
#include "WindowTestMain.h"

#include "AppServices.h"
#include "CChildView.h"
#include "CMainFrame.h"
#include "Dialogs.h"
#include "OpenglWindow.h"
#include "Tab_Render.h"
#include "SliderBoxPair.h"
#include "render/Renderer.h"
#include "scene/Preset.h"

#include <QComboBox>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <csignal>
#include <vector>

// The tests run in the order they stand here and share one window, so later ones build on earlier
// ones: the 40 x 20 size, the Cycles engine and the 12 samples set by the first test are what the
// later pictures and the estimate are checked against.
class CyclesRenderGLTest : public WindowTestFixture {
    Q_OBJECT

private:
    // The texts of message boxes in the order they came. Nothing empties it by itself, so a test
    // clears it before the action whose messages it checks.
    std::vector<QString> m_messages;

    Tab_Render* page() const { return child()->renderPage(); }
    QString log() const { return m_dir.filePath("fake.log"); }

    // Works through environment variables, which a child process inherits, so it must be called
    // before the render or estimate starts. Removing the old log makes a log found afterwards
    // proof that this run's Blender has started.
    void useFake(const char* mode)
    {
        qputenv("QUILLON_BLENDER", qgetenv("QUILLON_SOURCE_DIR") + "/tests/cli/fake/blender.py");
        qputenv("FAKE_BLENDER_MODE", mode);
        qputenv("FAKE_BLENDER_LOG", QFile::encodeName(log()));
        QFile::remove(log());
    }

    void setSize(int width, int height)
    {
        // Selecting the old number first makes the digits replace it: typing 40 over 1024 gives
        // 40, where a cursor at the end would give 102440.
        for (auto [pair, value] : {std::pair{page()->widthPair(), width}, std::pair{page()->heightPair(), height}}) {
            pair->box()->selectAll();
            QTest::keyClicks(pair->box(), QString::number(value));
        }
        QCOMPARE(scene().renderWidth, width);
        QCOMPARE(scene().renderHeight, height);
    }

private slots:
    void initTestCase()
    {
        answerDialogs([this](const QString& text, const QString&, QMessageBox::Icon) { m_messages.push_back(text); });
        app::setQuestionHook([](const QString&, const QString&) { return true; });
        openWindow();
        // A failed check inside a called function leaves that function alone, so the failure has
        // to be asked for here before the window is used.
        if (QTest::currentTestFailed())
            return;
        child()->showPage(page());
        setSize(40, 20);
    }

    void cleanupTestCase()
    {
        // A test that failed midway may have left a render running; it is stopped before the
        // window under it is destroyed.
        if (page() && page()->rendering())
            page()->cancelRender();
        m_frame.reset();
    }

    void theEngineAndItsSamplesAreTheScenes()
    {
        QCOMPARE(page()->engineBox()->currentIndex(), 0);
        QVERIFY(!page()->samplesBox()->isEnabled());
        page()->engineBox()->setCurrentIndex(1);
        QCOMPARE(scene().renderEngine, scene::RenderEngine::Cycles);
        QVERIFY(page()->samplesBox()->isEnabled());
        page()->samplesBox()->setValue(12);
        QCOMPARE(scene().renderSamples, 12);
        // A preset brings them back.
        const std::string preset = QFile::encodeName(m_dir.filePath("engine.preset")).toStdString();
        QVERIFY(scene::savePreset(scene(), preset));
        // Both values are changed after the save. Left at Cycles and 12, the checks below would
        // pass even if the preset held neither.
        scene().renderEngine = scene::RenderEngine::OpenGL;
        scene().renderSamples = 3;
        QVERIFY(scene::loadSceneBasic(scene(), preset));
        page()->refresh();
        QCOMPARE(page()->engineBox()->currentIndex(), 1);
        QCOMPARE(page()->samplesBox()->value(), 12);
        // The later tests expect a 40 x 20 picture, so the size is typed again after the load.
        setSize(40, 20);
    }

    void aCyclesRenderRunsInTheBackgroundAndWritesTheFile()
    {
        useFake("ok");
        m_messages.clear();
        m_answers = {m_dir.filePath("traced.png")};
        QTest::mouseClick(page()->renderButton(), Qt::LeftButton);
        // Still rendering when the click has returned, so the work goes on behind the event loop,
        // which the wait below keeps running.
        QVERIFY(page()->rendering());
        QVERIFY(m_frame->sceneLocked());
        QTRY_VERIFY_WITH_TIMEOUT(!page()->rendering(), 30000);
        QCOMPARE(m_messages, std::vector<QString>{Tab_Render::completedText(m_dir.filePath("traced.png"))});
        QCOMPARE(QImage(m_dir.filePath("traced.png")).size(), QSize(40, 20));
        QVERIFY(!m_frame->sceneLocked());
    }

    void cancelEndsBlenderWithinASecond()
    {
        useFake("hang");
        // The block around the file closes it, so the old bytes are on disk before the render is
        // asked for.
        const QString target = m_dir.filePath("kept.png");
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old picture");
        }
        m_messages.clear();
        m_answers = {target};
        page()->render();
        QVERIFY(page()->rendering());
        // The log shows that the process runs. Cancelling earlier could leave no process to end
        // and no number to read below.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log()), 30000);
        // The window goes on painting while Blender works.
        OpenglWindow* view = m_frame->childView()->view();
        const int paints = view->paintCount();
        view->update();
        QTRY_VERIFY(view->paintCount() > paints);
        saveWindowShot("cycles-render.png");

        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(page()->cancelButton(), Qt::LeftButton);
        // Checked without running the event loop, so the click itself must have finished the
        // cancelling; the clock covers all of it.
        QVERIFY(!page()->rendering());
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QFile logFile(log());
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        const QByteArray line = logFile.readLine();
        // Cuts the number out of the log line: after "pid": come the digits up to the next comma,
        // so 4321 is read from "pid": 4321, and so on. Text that is no number becomes 0 and fails
        // the next check, which matters because kill with 0 would ask about this program's own
        // process group.
        const int pid = line.mid(line.indexOf("\"pid\": ") + 7).split(',').front().toInt();
        QVERIFY(pid > 0);
        // Signal 0 sends nothing and tells whether the process exists, so a failing call means it
        // is gone.
        QVERIFY2(::kill(pid, 0) != 0, "the stand-in for Blender still runs");
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("old picture"));
        QVERIFY(m_messages.empty());
        QVERIFY(page()->statusText()->text().contains("cancelled"));
    }

    void estimateTimesATrial()
    {
        useFake("ok");
        QTest::mouseClick(page()->estimateButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!page()->rendering(), 30000);
        QVERIFY2(page()->estimateText()->text().startsWith("About "), qPrintable(page()->estimateText()->text()));
        QVERIFY(page()->estimateText()->text().contains("40 x 20 with 12 samples"));
    }

    void withoutBlenderThePackageIsNamed()
    {
        // Nothing was ever put at this path, so the engine has no program to start and the render
        // must be refused before it begins.
        qputenv("QUILLON_BLENDER", QFile::encodeName(m_dir.filePath("no-blender")));
        m_messages.clear();
        m_answers = {m_dir.filePath("never.png")};
        page()->render();
        QVERIFY(!page()->rendering());
        QCOMPARE(m_messages.size(), size_t(1));
        QVERIFY2(m_messages[0].contains("'blender'"), qPrintable(m_messages[0]));
        QVERIFY(!QFile::exists(m_dir.filePath("never.png")));
        // The OpenGL engine still renders.
        page()->engineBox()->setCurrentIndex(0);
        m_messages.clear();
        m_answers = {m_dir.filePath("gl.png")};
        page()->render();
        QTRY_VERIFY_WITH_TIMEOUT(!page()->rendering(), 30000);
        QCOMPARE(m_messages, std::vector<QString>{Tab_Render::completedText(m_dir.filePath("gl.png"))});
    }
};

QUILLON_WINDOW_TEST_MAIN(CyclesRenderGLTest)
#include "CyclesRenderGLTest.moc"
