#pragma once
// Glyph polygons to a solid slab: the front face filled by the GLU
// tessellator, the same face moved back by the extrusion depth, and the side
// walls joining the outlines of the two.

#include "model/text/PathPolygon.h"

#include <cstdint>
#include <vector>

namespace text {

struct ExtrudedVertex {
    double x = 0, y = 0, z = 0;
    double nx = 0, ny = 0, nz = 0;
    double s = 0, t = 0;
};

class PathExtruder {
public:
    std::vector<ExtrudedVertex> vertices;
    std::vector<int32_t> indices;   // triangles: front, then back, then sides
    int frontOffset = 0, frontCount = 0;
    int backOffset = 0, backCount = 0;
    int sideOffset = 0, sideCount = 0;

    // Depth between the faces in logical units per unit of extrusion.
    static constexpr double DepthPerUnit = 50.0;

    // Front face at z = 0, back face at z = 50 x extrusion, y flipped to point
    // up. All normals point into the solid; whoever makes a model of it turns
    // them round. Throws std::runtime_error when no tessellator can be made.
    PathExtruder(float extrusion, const PathPolygon& polygon);
    PathExtruder(const PathExtruder&) = default;
    PathExtruder& operator=(const PathExtruder&) = default;
    virtual ~PathExtruder() = default;
};

}  // namespace text
