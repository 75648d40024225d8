/*
 * Sends user messages, hardware failure reports and console lines to a handler installed at run
 * time, or to plain stdio output when there is none. Each handler and the console target live in a
 * function-local static reached through an accessor that returns a reference, so the setters and
 * the functions that read them share one object. That state is not locked, so a setter must not
 * run while another thread uses the same slot.
 */
#include "platform/Messages.h"

#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

MessageHandler& messageHandler()
{
    // Starts empty; an empty std::function tests false, which selects the stderr default in
    // showMessage.
    static MessageHandler handler;
    return handler;
}

HardwareErrorHandler& hardwareErrorHandler()
{
    static HardwareErrorHandler handler;
    return handler;
}

ConsoleTarget& consoleTarget()
{
    static ConsoleTarget target = ConsoleTarget::Stdout;
    return target;
}

}  // namespace

void consoleLine(const std::string& text)
{
    if (consoleTarget() == ConsoleTarget::Silent)
        return;
    FILE* stream = consoleTarget() == ConsoleTarget::Stderr ? stderr : stdout;
    std::fprintf(stream, "%s\n", text.c_str());
    std::fflush(stream);
}

void setConsoleTarget(ConsoleTarget target) { consoleTarget() = target; }

void showMessage(const std::string& text, const std::string& caption, MessageIcon icon)
{
    if (messageHandler()) {
        messageHandler()(text, caption, icon);
        return;
    }
    if (caption.empty())
        std::fprintf(stderr, "%s\n", text.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

void showHardwareErrorAndExit(const HardwareErrorDetails& d)
{
    // A handler that returns does not prevent the exit: the stderr report still follows and the
    // process ends, which keeps the [[noreturn]] promise.
    if (hardwareErrorHandler())
        hardwareErrorHandler()(d);
    std::fprintf(stderr,
                 "Quillon can not start due to inadequate OpenGL support. "
                 "An OpenGL 2.1 compliant card or later is required.\n"
                 "Graphics Card Details\n"
                 "  Vendor: %s\n  Renderer: %s\n  OpenGL Version: %s\n"
                 "Operating System Details\n"
                 "  Operating System: %s\n  Platform: %s\n"
                 "A simple driver upgrade may be all that is required to get Quillon working. "
                 "For support on this problem please see:\n  %s\n",
                 d.vendor.c_str(), d.renderer.c_str(), d.version.c_str(), d.operatingSystem.c_str(),
                 d.platform.c_str(), d.supportUrl.c_str());
    std::fflush(stderr);
    std::exit(HardwareErrorExitCode);
}

void setMessageHandler(MessageHandler handler) { messageHandler() = std::move(handler); }
void setHardwareErrorHandler(HardwareErrorHandler handler) { hardwareErrorHandler() = std::move(handler); }

}  // namespace platform
