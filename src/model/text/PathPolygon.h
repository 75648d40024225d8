#pragma once
// Glyph outlines as closed polygons: a completed DrawingPath read back into
// one Contour per figure, in logical units (x right, y down).

#include "model/text/DrawingPath.h"

#include <vector>

namespace text {

struct Vector2 {
    double x = 0;
    double y = 0;
};

// One closed outline; the last point joins the first, and indices wrap
// (point -1 is the last point, point n the first).
class Contour {
public:
    std::vector<PathPoint> points;

    Contour() = default;
    Contour(const Contour&) = default;
    Contour(Contour&&) = default;
    Contour& operator=(const Contour&) = default;
    Contour& operator=(Contour&&) = default;
    virtual ~Contour() = default;

    const PathPoint& point(long i) const;
    // Unit normal of the edge from point i to point i + 1; zero for an edge
    // without length.
    Vector2 edgeNormal(long i) const;
    // Normal of the bisector of the two edges at point i; the edge normal on a
    // straight run, zero where the outline doubles back.
    Vector2 vertexNormal(long i) const;
    // Cosine of the angle at point i between the directions to its two
    // neighbours: -1 on a straight run, 0 at a right angle, 0 also where a
    // neighbour coincides with the point.
    double cornerCosine(long i) const;
};

class PathPolygon {
public:
    std::vector<Contour> contours;   // in the order of the path's figures

    // Flattens the path and reads it: a new contour starts at every move-to
    // point. Throws std::runtime_error when the path cannot be flattened or
    // read back.
    explicit PathPolygon(DrawingPath& path);
    PathPolygon(const PathPolygon&) = default;
    PathPolygon& operator=(const PathPolygon&) = default;
    virtual ~PathPolygon() = default;
};

}  // namespace text
