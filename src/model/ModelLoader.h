#pragma once
// Model files to models: .3ds through lib3ds, .md2 through our own reader,
// image files as picture planes, everything else through Assimp.

#include "model/Model.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace model {

using ModelList = std::vector<std::unique_ptr<Model>>;

// The readers append meshes and materials and do not prepare; a reader that
// fails may leave partial content, and the caller discards such a model.
// Paths may use either separator.
bool read3dsFile(const std::string& path, Model& model);
bool readMd2File(const std::string& path, Model& model);
bool makeImagePlane(const std::string& path, Model& model);   // needs the GL context
bool importWithAssimp(const std::string& path, Model& model);
// OBJ without Assimp, laid out as its import laid it out (ObjReader.cpp).
bool readObjFile(const std::string& path, Model& model);

// The same readers on a file already in memory (tests, fuzzing).
bool read3dsData(const uint8_t* data, size_t size, Model& model);
bool readMd2Data(const uint8_t* data, size_t size, Model& model);

// The dispatch by extension (case-insensitive) without prepare.
bool readModelFile(const std::string& path, Model& model);

// True when the model has at least one vertex and every position is finite;
// a model without it has nothing to show and is not added to a scene.
bool hasUsableGeometry(const Model& model);

// Reads, prepares and appends the model to `models`. On failure shows
// "Could not load file type", leaves `models` as it was and returns false.
// An empty path does nothing and returns false. A path that starts with a
// dot is taken relative to the working directory and stored as a full path.
bool loadModelFile(const std::string& path, ModelList& models);

// loadModelFile in two halves, for a program that reads big files on
// another thread while it sets up its GL context. readModel makes no GL
// call when readsWithoutGl(path) (every model file; not pictures, which
// become planes at their own size): it gives the model as read, or null when
// the file holds nothing usable. addReadModel prepares it (textures, upload:
// the GL thread) and appends it, or shows "Could not load file type" for a
// null model, as loadModelFile does.
bool readsWithoutGl(const std::string& path);
std::unique_ptr<Model> readModel(const std::string& path);
bool addReadModel(std::unique_ptr<Model> model, ModelList& models);
// The same with more of the work off the GL thread: readPreparedModel also
// makes the geometry (Model::prepareWithoutGl); the caller then finishes
// the model with the GL context current (Model::finishPrepare, or in steps
// with StagedFinish) and addPreparedModel appends it as it is.
std::unique_ptr<Model> readPreparedModel(const std::string& path);
bool addPreparedModel(std::unique_ptr<Model> model, ModelList& models);

}  // namespace model
