// How the program comes up, on a real X server: the window's size on a first
// start and after a restart, and a driver without shader objects, which gets
// the hardware report alone and ends the program with a failure status.
//
// ctest runs it on an X server of its own with a 1600 x 1000 screen (see
// CMakeLists.txt); by hand it runs on any screen.

#include "WindowTestFixture.h"
#include "WindowTestMain.h"

#include "AppServices.h"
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
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The X server as another program sees it: the test asks it which windows
// the started program has on the screen, and closes one as a window
// manager would.
class XServer {
public:
    XServer()
    {
        if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>())
            m_connection = x11->connection();
        if (m_connection)
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }

    bool valid() const { return m_connection != nullptr; }

    struct Window {
        xcb_window_t id = 0;
        QString title;
    };

    // Mapped client windows whose owner says it is process `pid`: children
    // of the root, or one level further down where a window manager framed
    // them.
    std::vector<Window> windowsOf(qint64 pid)
    {
        std::vector<Window> found;
        collect(m_root, pid, 2, found);
        return found;
    }

    void askToClose(xcb_window_t window)
    {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(m_connection);
    }

private:
    void collect(xcb_window_t parent, qint64 pid, int depth, std::vector<Window>& found)
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, parent), nullptr);
        if (!tree)
            return;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!viewable)
                continue;
            if (toCardinal(property(children[i], "_NET_WM_PID")) == quint32(pid))
                found.push_back({children[i], QString::fromUtf8(property(children[i], "_NET_WM_NAME"))});
            else if (depth > 1)
                collect(children[i], pid, depth - 1, found);
        }
        std::free(tree);
    }

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    // A CARDINAL property comes back as its 4 bytes, a text as its bytes.
    QByteArray property(xcb_window_t window, const char* name)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
            nullptr);
        QByteArray bytes;
        if (reply)
            bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        std::free(reply);
        return bytes;
    }

public:
    static quint32 toCardinal(const QByteArray& bytes)
    {
        quint32 value = 0;
        if (bytes.size() == 4)
            std::memcpy(&value, bytes.constData(), 4);
        return value;
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
};

}  // namespace

class StartupGLTest : public WindowTestFixture {
    Q_OBJECT

private:
    // As the user ends a run: the window closes, then goes.
    void quit()
    {
        QVERIFY(m_frame->close());
        m_frame.reset();
        QVERIFY(app::currentRenderer() == nullptr);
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
        showWindow();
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
        showWindow();
        const QRect chosen(40, 50, 900, 700);
        m_frame->setGeometry(chosen);
        QTRY_COMPARE(m_frame->geometry(), chosen);
        quit();
        showWindow();
        QCOMPARE(m_frame->geometry(), chosen);
        QVERIFY(!m_frame->isMaximized());

        m_frame->showMaximized();
        QTRY_VERIFY(m_frame->isMaximized());
        quit();
        showWindow();
        QVERIFY(m_frame->isMaximized());
        m_frame->showNormal();
        QTRY_VERIFY(!m_frame->isMaximized());
        quit();
    }

    void theMinimumSizeStillHolds()
    {
        showWindow();
        m_frame->resize(300, 200);
        QTRY_COMPARE(m_frame->size(), QSize(CMainFrame::MinimumWidth, CMainFrame::MinimumHeight));
        quit();
    }

    void aDriverWithoutShaderObjectsGetsTheReportAloneAndAFailureStatus()
    {
        XServer x;
        if (!x.valid())
            QSKIP("not on an X server");
        QTemporaryDir config;
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLON_GL_MASK_EXTENSIONS"), QStringLiteral("GL_ARB_shader_objects"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QString::fromStdString(platform::programFolder()) + QStringLiteral("/quillon"), {});
        QVERIFY(program.waitForStarted());

        QTRY_VERIFY_WITH_TIMEOUT(!x.windowsOf(program.processId()).empty(), 60000);
        // Time for anything else the program would show to come up.
        QTest::qWait(1500);
        const std::vector<XServer::Window> windows = x.windowsOf(program.processId());
        QStringList titles;
        for (const XServer::Window& window : windows)
            titles << window.title;
        QCOMPARE(titles, QStringList{QStringLiteral("Error")});

        x.askToClose(windows.front().id);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), platform::HardwareErrorExitCode);
    }
};

QUILLON_WINDOW_TEST_MAIN(StartupGLTest)

#include "StartupGLTest.moc"
