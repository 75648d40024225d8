/*
 * Checks for the GL view before showing the frame, then runs the event loop until the window is
 * exposed or Qt's default timeout passes.
 */
#include "BenchWindow.h"

#include "CMainFrame.h"

#include <QTest>

#include <cstdio>

bool showBenchWindow(CMainFrame& frame, const char* program)
{
    if (!frame.viewCreated()) {
        std::fprintf(stderr, "%s: no GL view (is there a display?)\n", program);
        return false;
    }
    frame.show();
    if (!QTest::qWaitForWindowExposed(&frame)) {
        std::fprintf(stderr, "%s: the window never showed\n", program);
        return false;
    }
    return true;
}
