// The helper's side of drawing vector artwork in a process of its own (see
// ArtworkProcess.h). It limits itself before it reads a byte of the file.

#include "image/ArtworkProcess.h"
#include "image/ImageFiles.h"

#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace image {
namespace {

bool writeAll(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

[[noreturn]] void outOfMemory()
{
    static const char text[] = "quillon-artwork: out of memory\n";
    (void)!write(2, text, sizeof text - 1);
    _exit(3);
}

}  // namespace

int artworkHelperMain(int argc, char** argv)
{
    char* end = nullptr;
    const bool svg = argc == 6 && std::strcmp(argv[1], "svg") == 0;
    const bool pdf = argc == 6 && std::strcmp(argv[1], "pdf") == 0;
    const long side = argc == 6 ? std::strtol(argv[2], &end, 10) : 0;
    const unsigned long long limit = argc == 6 ? std::strtoull(argv[3], nullptr, 10) : 0;
    const double seconds = argc == 6 ? std::strtod(argv[4], nullptr) : 0;
    // A limit of 0 leaves the address space open (sanitizer builds, whose
    // caller limits the resident memory instead).
    if ((!svg && !pdf) || side < 1 || side > MaxImageSide || !(seconds > 0)) {
        std::fputs("usage: quillon-artwork svg|pdf SIDE ADDRESS-LIMIT SECONDS FILE\n"
                   "Draws vector artwork for Quillon's programs; not meant to be run by hand.\n",
                   stderr);
        return 2;
    }
    // Gone with the program that asked, whatever happens to it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1)
        return 2;
    const rlimit address{rlim_t(limit), rlim_t(limit)};
    // The caller kills at its deadline; the processor limit is a second
    // guard for a caller that cannot. No core file of a blown-up drawing.
    const long processors = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    const rlim_t cpu = rlim_t(std::ceil(seconds)) * rlim_t(processors) + 2;
    const rlimit processor{cpu, cpu + 1};
    const rlimit core{0, 0};
    if ((limit > 0 && setrlimit(RLIMIT_AS, &address) != 0) || setrlimit(RLIMIT_CPU, &processor) != 0 ||
        setrlimit(RLIMIT_CORE, &core) != 0) {
        std::perror("quillon-artwork: cannot limit itself");
        return 2;
    }
    // One allocator arena: threads a library starts do not each reserve
    // address space of their own.
    mallopt(M_ARENA_MAX, 1);
    std::set_new_handler(outOfMemory);

    DecodedImage img;
    const bool ok = svg ? rasteriseSvgFile(argv[5], int(side), img) : rasterisePdfFile(argv[5], int(side), img);
    if (!ok)
        return 1;
    const std::string header = ArtworkReply::header(img.width, img.height);
    if (!writeAll(1, header.data(), header.size()) || !writeAll(1, img.pixels.data(), img.pixels.size()))
        return 1;
    return 0;
}

}  // namespace image
