/*
 * Describes the operating system and the processor type, each as a text to show and a value for a
 * query. The system name comes from the os-release file, then from uname, then falls back to
 * "Unknown"; the processor type is matched against a fixed list of uname machine strings.
 */
#include "platform/SystemInfo.h"

#include <sys/utsname.h>

#include <fstream>

namespace platform {

OperatingSystemName operatingSystemName(const std::string& osReleasePath)
{
    std::ifstream in(osReleasePath);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0)
            continue;
        std::string value = line.substr(12);
        if (!value.empty() && value.back() == '\r')
            value.pop_back();
        // Removes one matching pair of quotes: "Debian" in double quotes becomes Debian, while a
        // lone quote stays because the size must be at least 2.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // An empty value does not end the search; later lines, then uname, may still supply a
        // name.
        if (!value.empty())
            return {value, value};
    }
    struct utsname u {};
    if (uname(&u) == 0) {
        std::string name = std::string(u.sysname) + " " + u.release;
        return {name, name};
    }
    return {"Unknown", ""};
}

PlatformName platformName(const std::string& machine)
{
    if (machine == "x86_64" || machine == "amd64")
        return {"x64 (64 bit)", "x64"};
    if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686")
        return {"x86 (32 bit)", "x86"};
    if (machine == "aarch64" || machine == "arm64")
        return {"ARM64 (64 bit)", "arm64"};
    return {"Unknown", ""};
}

PlatformName platformName()
{
    struct utsname u {};
    if (uname(&u) != 0)
        return {"Unknown", ""};
    return platformName(u.machine);
}

}  // namespace platform
