/*
 * Starts the program in two steps: the constructor sets the names under which QSettings stores its
 * values, so it must run before the frame reads them, and initInstance then makes the frame, shows
 * it and opens each argument without a leading dash.
 */
#include "CMyQuillonApp.h"

#include "AppIcon.h"
#include "CMainFrame.h"
#include "PlatformHooks.h"

CMyQuillonApp::CMyQuillonApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setOrganizationName(QStringLiteral("Quillon"));
    setApplicationName(QStringLiteral("Quillon"));
    setApplicationVersion(QStringLiteral("4.4"));
    setWindowIcon(app::appIcon());
    app::installPlatformHooks();
}

CMyQuillonApp::~CMyQuillonApp() = default;

bool CMyQuillonApp::initInstance()
{
    m_frame = std::make_unique<CMainFrame>();
    if (!m_frame->viewCreated())
        return false;
    m_frame->show();
    const QStringList args = arguments();
    for (int i = 1; i < args.size(); ++i)
        if (!args[i].startsWith('-'))
            m_frame->openFile(args[i]);
    return true;
}
