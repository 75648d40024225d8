#pragma once
// Hands the core's user-facing hooks to Qt: messages become message boxes,
// the inadequate-OpenGL report becomes the D_HardwareError dialog (after
// which the program ends with exit code 0), and addresses and documents
// open through the desktop's URL handler.

#include <QUrl>

#include <string>

namespace app {

void installPlatformHooks();

// What the desktop is given for an address or a file path: an address with
// a scheme keeps its encoding as it is (query values are already
// percent-encoded); anything else is a local file.
QUrl urlForOpening(const std::string& address);

}  // namespace app
