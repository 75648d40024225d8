#pragma once
// main() of the tests that drive the program window: skipped (exit 77)
// without an X server, the build's program folder when run by hand, and
// settings of their own under the test's name.

#include "platform/Paths.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <cstdlib>

#define QUILLON_WINDOW_TEST_MAIN(TestClass)                                                     \
    int main(int argc, char** argv)                                                             \
    {                                                                                           \
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {                                           \
            std::printf("skipped: the program window needs an X server (DISPLAY is not set)\n"); \
            return 77;                                                                          \
        }                                                                                       \
        setenv("QUILLON_PROGRAM_DIR", QUILLON_DEFAULT_PROGRAM_DIR, 0);                          \
        platform::setProgramFolder(std::getenv("QUILLON_PROGRAM_DIR"));                         \
        QApplication application(argc, argv);                                                   \
        application.setOrganizationName(QStringLiteral("QuillonTest"));                         \
        application.setApplicationName(QStringLiteral(#TestClass));                             \
        /* Tests close the main window and show it again. */                                    \
        QApplication::setQuitOnLastWindowClosed(false);                                         \
        TestClass test;                                                                         \
        return QTest::qExec(&test, argc, argv);                                                 \
    }
