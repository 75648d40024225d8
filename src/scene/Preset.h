#pragma once
// Preset files (.preset): a whole scene as a small XML document, settings and
// models, read back in three modes; and the two scene resets.

#include "scene/Scene.h"

#include <string>

namespace scene {

// Writes the scene to `path`. The document goes to a temporary file beside
// the target that then replaces it, so a failed save (empty path, folder not
// writable, disk full, the target a folder) returns false and leaves any
// existing file as it was.
bool savePreset(const Scene& scene, const std::string& path);

// Reads a preset into the scene. loadSettings replaces the settings the file
// carries; loadModels adds the file's models, after deleting the current
// ones unless keepModels (the selection is then cleared). False, with
// nothing changed, when the file is missing, not XML, or has no version 3.
bool loadPreset(Scene& scene, const std::string& path, bool loadSettings, bool loadModels, bool keepModels);

// The three load commands.
inline bool loadSceneBasic(Scene& scene, const std::string& path) { return loadPreset(scene, path, true, false, false); }
inline bool loadSceneWithModels(Scene& scene, const std::string& path) { return loadPreset(scene, path, true, true, false); }
inline bool importOnlyModels(Scene& scene, const std::string& path) { return loadPreset(scene, path, false, true, true); }

// "Reset Scene (basic)": every setting to its default, models kept.
void resetSceneBasic(Scene& scene);
// "Reset Scene (with models)": the models go too.
void resetSceneWithModels(Scene& scene);

}  // namespace scene
