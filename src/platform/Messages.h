#pragma once
// The few places where the core needs to talk to the user go through these
// hooks. The desktop program installs Qt dialogs; everything else (the headless
// renderer, the tests) keeps the defaults, which write to stderr.

#include <functional>
#include <string>

namespace platform {

enum class MessageIcon { None, Information, Warning, Error };

// What the inadequate-OpenGL dialog shows.
struct HardwareErrorDetails {
    std::string vendor;
    std::string renderer;
    std::string version;
    std::string operatingSystem;
    std::string platform;
    std::string supportText;   // the link's visible text
    std::string supportUrl;    // the link's target, query values percent-encoded
};

using MessageHandler = std::function<void(const std::string& text, const std::string& caption, MessageIcon icon)>;
using HardwareErrorHandler = std::function<void(const HardwareErrorDetails&)>;

// A modal message box in the desktop program; a line on stderr elsewhere.
void showMessage(const std::string& text, const std::string& caption, MessageIcon icon = MessageIcon::None);

// Shows the inadequate-OpenGL report and ends the process. The default writes
// the report to stderr and exits with HardwareErrorExitCode; the desktop
// program's dialog exits with the same status once the user has closed it.
[[noreturn]] void showHardwareErrorAndExit(const HardwareErrorDetails& details);

constexpr int HardwareErrorExitCode = 4;

// The console lines the core prints as it works ("unloading model", shader
// logs). The desktop program keeps the default, standard output; the
// command-line renderer keeps standard output for data and sends them to
// standard error, or nowhere when asked to be quiet.
void consoleLine(const std::string& text);
enum class ConsoleTarget { Stdout, Stderr, Silent };
void setConsoleTarget(ConsoleTarget target);

// Install a handler; an empty function restores the default.
void setMessageHandler(MessageHandler handler);
void setHardwareErrorHandler(HardwareErrorHandler handler);

}  // namespace platform
