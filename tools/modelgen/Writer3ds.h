#pragma once
// Writing a generated model as a .3ds file through lib3ds 1.3.

#include "shapes/Geometry.h"

#include <string>

namespace modelgen {

using namespace shapes;

// Writes `model` to `path`. The scene frame (y up) becomes the z-up frame of
// 3DS files, (x, y, z) -> (x, -z, y), which the model reader turns back.
// Every mesh gets an identity matrix and a keyframer node with one key per
// track at frame 0, so readers that apply node transforms see the geometry
// unchanged. The file is read back and checked; false with a reason in
// *error on any failure.
bool write3ds(const Model& model, const std::string& path, std::string* error);

}  // namespace modelgen
