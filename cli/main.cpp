// quillon-render: the headless renderer.
#include "gl/HeadlessContext.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const Usage =
    "Usage: quillon-render [SCENE.preset] -o OUT.png [options]\n"
    "  --gpu-info     print the OpenGL capability report and exit\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

}  // namespace

int main(int argc, char** argv)
{
    bool gpuInfo = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (a == "--version") {
            std::puts("quillon-render 4.4");
            return 0;
        }
        if (a == "--gpu-info") {
            gpuInfo = true;
            continue;
        }
        std::fprintf(stderr, "quillon-render: unknown option '%s'\n%s", argv[i], Usage);
        return 1;
    }
    std::string error;
    auto context = gl::HeadlessContext::create(&error);
    if (!context) {
        std::fprintf(stderr, "quillon-render: %s\n", error.c_str());
        return 3;
    }
    if (gpuInfo) {
        std::fputs(gl::capabilityReport().c_str(), stdout);
        return 0;
    }
    std::fputs(Usage, stderr);
    return 1;
}
