#pragma once
// Paths. Stored paths (presets, the model library) keep the Windows form with
// backslashes, e.g. ".\models\software_boxes\Box01.3DS"; they become native
// only where a file is opened.

#include <string>

namespace platform {

// Backslashes become '/'. Nothing else changes: no case folding, no
// normalisation, so the result names the same file the stored path did.
std::string toNativePath(const std::string& stored);

// The folder of the running program, without a trailing separator. It is the
// folder of /proc/self/exe unless overridden (tests point it at the build's
// program folder, where the generated assets live).
std::string programFolder();
void setProgramFolder(const std::string& folder);

// A stored relative path (".\models\...", "./textures/...") resolves below the
// program folder: its leading dot becomes the folder. It does not depend on the
// working directory. Absolute paths ("/...", "\...", "C:...") come back
// unchanged apart from the separators. A relative path without the leading
// "./" is taken as relative to the program folder too.
std::string resolveProgramPath(const std::string& stored);

// The extension from the last '.' to the end, dot included; the whole path
// when there is no '.'.
std::string extensionOf(const std::string& path);

// The file name after the last separator (either kind).
std::string fileNameOf(const std::string& path);

// The folder part before the last separator (either kind); empty when none.
std::string folderOf(const std::string& path);

bool fileExists(const std::string& nativePath);

}  // namespace platform
