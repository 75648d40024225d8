/*
 * Restarts the process once with an added malloc tunable, carrying the old setting across in the
 * Saved variable. Finding Saved tells the second start to restore the environment and carry on,
 * which prevents an endless restart.
 */
#include "platform/HugePages.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace platform {
namespace {

constexpr const char* Tunables = "GLIBC_TUNABLES";
constexpr const char* HugePages = "glibc.malloc.hugetlb=1";
// What GLIBC_TUNABLES was before the second start: "=" and its value, or
// "-" when it was not set.
constexpr const char* Saved = "QUILLON_GLIBC_TUNABLES";

void restore(const std::string& saved)
{
    if (!saved.empty() && saved[0] == '=')
        setenv(Tunables, saved.c_str() + 1, 1);
    else
        unsetenv(Tunables);
    unsetenv(Saved);
}

}  // namespace

void startWithHugePageHeap(char** argv)
{
    if (const char* saved = std::getenv(Saved)) {
        restore(saved);
        return;
    }
    const char* current = std::getenv(Tunables);
    const std::string before = current ? current : "";
    if (before.find("glibc.malloc.hugetlb") != std::string::npos)
        return;
    // The prefix keeps a variable set to nothing ("=") apart from one not set ("-").
    const std::string saved = current ? "=" + before : "-";
    const std::string tunables = before.empty() ? HugePages : before + ":" + HugePages;
    if (setenv(Saved, saved.c_str(), 1) != 0 || setenv(Tunables, tunables.c_str(), 1) != 0) {
        restore(saved);
        return;
    }
    execv("/proc/self/exe", argv);
    // execv returns only on failure; the process then continues with its environment put back.
    restore(saved);
}

}  // namespace platform
