#pragma once
// Model files to models: .3ds through lib3ds, .md2 through our own reader,
// image files as picture planes, everything else through Assimp.

#include "model/Model.h"

#include <memory>
#include <string>
#include <vector>

namespace model {

using ModelList = std::vector<std::unique_ptr<Model>>;

// The readers append meshes and materials and do not prepare; a reader that
// fails may leave partial content, and the caller discards such a model.
bool read3dsFile(const std::string& path, Model& model);
bool readMd2File(const std::string& path, Model& model);
bool makeImagePlane(const std::string& path, Model& model);
bool importWithAssimp(const std::string& path, Model& model);

// The dispatch by extension (case-insensitive) without prepare.
bool readModelFile(const std::string& path, Model& model);

// Reads, prepares and appends the model to `models`. On failure shows
// "Could not load file type", leaves `models` as it was and returns false.
// An empty path does nothing and returns false.
bool loadModelFile(const std::string& path, ModelList& models);

}  // namespace model
