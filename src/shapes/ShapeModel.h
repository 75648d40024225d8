#pragma once
// A shape as a model of the scene: the geometry of shapes/ turned into
// model::Model parts, lit the way a model file of the same geometry is.

#include "model/Model.h"
#include "shapes/Geometry.h"
#include "shapes/ShapeParams.h"

#include <memory>

namespace shapes {

// Meshes and materials of `source` appended to `target` (not prepared):
// one mesh per material, normals averaged over faces that share a vertex and
// a smoothing group, the material looks as a 3DS file stores them.
void appendToModel(const Model& source, model::Model& target);

// The shape built and converted, its canonical text in `shape`; not
// prepared (the caller prepares it where its GL context is current).
std::unique_ptr<model::Model> shapeModel(const ShapeParams& params);

// Gives `target` (a prepared model of the scene) the geometry of `params`,
// keeping its placement, its materials and their pictures: a shape resized,
// or a book mapped onto a spread. The new shape must have the same parts in
// the same order; otherwise false with *error and the model is unchanged.
// Uploads vertex buffers: the GL context must be current.
bool reshapeModel(model::Model& target, const ShapeParams& params, std::string* error);

}  // namespace shapes
