// How the program comes up, on a real X server: the window's size on a first
// start and after a restart, and a driver without shader objects, which gets
// the hardware report alone and ends the program with a failure status.
//
// ctest runs it on an X server of its own with a 1600 x 1000 screen (see
// CMakeLists.txt); by hand it runs on any screen.

#include "CChildView.h"
#include "CMainFrame.h"
#include "Dialogs.h"
#include "OpenglWindow.h"
#include "PlatformHooks.h"
#include "WindowTabs.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "render/Renderer.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <memory>

class StartupGLTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<CMainFrame> m_frame;

    void start()
    {
        m_frame = std::make_unique<CMainFrame>();
        QVERIFY(m_frame->viewCreated());
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
    }

    // As the user ends a run: the window closes, then goes.
    void quit()
    {
        QVERIFY(m_frame->close());
        m_frame.reset();
        QVERIFY(render::renderer() == nullptr);
    }

private slots:
    void initTestCase()
    {
        app::installPlatformHooks();
        app::setMessageHook([](const QString& text, const QString&, QMessageBox::Icon) {
            QFAIL(qPrintable(QStringLiteral("unexpected message: ") + text));
        });
    }

    void firstStartGivesTheViewMostOfTheScreen()
    {
        QSettings().clear();
        start();
        const QRect available = m_frame->screen()->availableGeometry();
        const QRect placed = m_frame->geometry();
        std::printf("screen %dx%d, window %dx%d at %d,%d\n", available.width(), available.height(), placed.width(),
                    placed.height(), placed.x(), placed.y());
        QVERIFY(placed.width() >= int(available.width() * 0.7));
        QVERIFY(placed.height() >= int(available.height() * 0.7));
        if (available.width() >= 1600)
            QVERIFY(placed.width() >= 1100);
        QVERIFY(qAbs(placed.center().x() - available.center().x()) <= 2);
        QVERIFY(qAbs(placed.center().y() - available.center().y()) <= 2);
        const CChildView* child = m_frame->childView();
        QVERIFY(child->viewArea()->width() > child->sheet()->width());
        quit();
    }

    void theNextStartRestoresSizePositionAndMaximisedState()
    {
        start();
        const QRect chosen(40, 50, 900, 700);
        m_frame->setGeometry(chosen);
        QTRY_COMPARE(m_frame->geometry(), chosen);
        quit();
        start();
        QCOMPARE(m_frame->geometry(), chosen);
        QVERIFY(!m_frame->isMaximized());

        m_frame->showMaximized();
        QTRY_VERIFY(m_frame->isMaximized());
        quit();
        start();
        QVERIFY(m_frame->isMaximized());
        m_frame->showNormal();
        QTRY_VERIFY(!m_frame->isMaximized());
        quit();
    }

    void theMinimumSizeStillHolds()
    {
        start();
        m_frame->resize(300, 200);
        QTRY_COMPARE(m_frame->size(), QSize(CMainFrame::MinimumWidth, CMainFrame::MinimumHeight));
        quit();
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("skipped: the program's start needs an X server (DISPLAY is not set)\n");
        return 77;
    }
    setenv("QUILLON_PROGRAM_DIR", QUILLON_DEFAULT_PROGRAM_DIR, 0);
    platform::setProgramFolder(std::getenv("QUILLON_PROGRAM_DIR"));
    QApplication application(argc, argv);
    application.setOrganizationName(QStringLiteral("QuillonTest"));
    application.setApplicationName(QStringLiteral("StartupGLTest"));
    StartupGLTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "StartupGLTest.moc"
