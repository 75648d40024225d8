/*
 * Drives the real main window for tests, with message and file dialogs answered by hooks instead
 * of a user. The hooks go in first, then the window is shown and the event loop runs until a
 * renderer exists; the scene, picking and frame helpers all reach through that window and
 * renderer, so they need this order. File dialog answers and requests are shared state that a
 * scene reset empties between cases.
 */
#include "WindowTestFixture.h"

#include "AppServices.h"
#include "CChildView.h"
#include "OpenglWindow.h"
#include "PlatformHooks.h"
#include "SceneHistory.h"
#include "WindowTabs.h"
#include "model/ModelLoader.h"
#include "render/ModelLibrary.h"
#include "render/Renderer.h"
#include "scene/Preset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <cstdio>

void WindowTestFixture::answerDialogs(app::MessageHook messages)
{
    QVERIFY(m_dir.isValid());
    app::installPlatformHooks();
    if (!messages)
        messages = [](const QString& text, const QString&, QMessageBox::Icon) {
            std::printf("message: %s\n", qPrintable(text));
        };
    app::setMessageHook(std::move(messages));
    // The hook keeps a pointer to this fixture, so it must not be called after the fixture is
    // gone. With one answer queued and two dialogs asked for, the first gets the path, the second
    // an empty string, and both are noted.
    app::setFileDialogHook([this](const app::FileDialogRequest& request) {
        m_requests.push_back(request);
        if (m_answers.empty())
            return QString();
        QString answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    });
}

void WindowTestFixture::openWindow()
{
    // Default-constructed settings use the application's organization and name, so those must be
    // set before this call or another program's settings could be cleared.
    QSettings().clear();   // the recent scenes and folders of earlier runs
    showWindow();
}

void WindowTestFixture::showWindow()
{
    m_frame = std::make_unique<CMainFrame>();
    QVERIFY(m_frame->viewCreated());
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
    QTRY_VERIFY_WITH_TIMEOUT(app::currentRenderer() != nullptr, 60000);
}

void WindowTestFixture::createEveryPage()
{
    for (int i = child()->sheet()->count() - 1; i >= 0; --i)
        child()->sheet()->setCurrentIndex(i);
}

void WindowTestFixture::resetScene(bool withModel)
{
    view()->makeContextCurrent();
    scene::resetSceneWithModels(scene());
    if (withModel && QFile::exists(defaultModelPath()))
        QVERIFY(model::loadModelFile(defaultModelPath().toStdString(), scene().models));
    // The models just destroyed may be named by steps.
    child()->history()->clear();
    m_answers.clear();
    m_requests.clear();
}

void WindowTestFixture::selectPartAtCentre()
{
    (void)frame();
    view()->pickAt(centre());
    QVERIFY(scene().selectedMaterialPtr());
}

QImage WindowTestFixture::frame()
{
    view()->makeContextCurrent();
    // Drawn directly rather than by a queued paint, so the image shows scene changes made just
    // before the call.
    app::currentRenderer()->drawFrame();
    return view()->grabFramebuffer();
}

void WindowTestFixture::saveShot(const QPixmap& shot, const char* name)
{
    const QByteArray dir = qgetenv("QUILLON_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    const QString path = QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name));
    // No format is passed, so the suffix of the name picks it, as in "page.png".
    QVERIFY2(shot.save(path), qPrintable(path));
    std::printf("screenshot: %s\n", qPrintable(path));
}

void WindowTestFixture::saveWindowShot(const char* name)
{
    if (qEnvironmentVariableIsEmpty("QUILLON_SHOTS_DIR"))
        return;
    // Pending paints are handled first, or the grab could show stale widgets.
    QCoreApplication::processEvents();
    saveShot(m_frame->screen()->grabWindow(m_frame->winId()), name);
}

OpenglWindow* WindowTestFixture::view() const { return child()->view(); }

scene::Scene& WindowTestFixture::scene() const { return app::currentRenderer()->scene; }

QUndoStack* WindowTestFixture::stack() const { return child()->history()->stack(); }

QPoint WindowTestFixture::centre() const { return {view()->width() / 2, view()->height() / 2}; }

QString WindowTestFixture::defaultModelPath()
{
    return QString::fromStdString(render::ModelLibrary::resolvedPath(0));
}
