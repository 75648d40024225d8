/*
 * Enters exec() only after initInstance() succeeds; otherwise the process returns 1.
 */
#include "CMyQuillonApp.h"

int main(int argc, char** argv)
{
    CMyQuillonApp app(argc, argv);
    if (!app.initInstance())
        return 1;
    return app.exec();
}
