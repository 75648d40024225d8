#pragma once
// The capability check: the renderer cannot draw without GLSL shader
// objects, so without them the user gets a report on the card and the
// system, with a support link, and the program ends.

#include "platform/Messages.h"

namespace gl {

// What the report shows for the current context and this machine.
platform::HardwareErrorDetails hardwareErrorDetails();

// Returns when shader objects are present; otherwise shows the report and
// ends the process (platform::showHardwareErrorAndExit).
void runCapabilityCheck();

}  // namespace gl
