#pragma once
// What the inadequate-OpenGL report says about the machine.

#include <string>

namespace platform {

struct OperatingSystemName {
    std::string shown;   // e.g. "Debian GNU/Linux 12 (bookworm)"
    std::string query;   // the value for "&OS=", empty when nothing is appended
};

struct PlatformName {
    std::string shown;   // "x64 (64 bit)", "x86 (32 bit)", "ARM64 (64 bit)" or "Unknown"
    std::string query;   // "x64", "x86", "arm64"; empty for an unknown machine
};

// PRETTY_NAME of the given os-release file; uname's system and release when it
// has none.
OperatingSystemName operatingSystemName(const std::string& osReleasePath = "/etc/os-release");

// From a uname machine string ("x86_64", "i686", "aarch64", ...).
PlatformName platformName(const std::string& machine);
PlatformName platformName();   // this machine

}  // namespace platform
