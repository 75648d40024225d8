/*
 * Cuts a drawn path into closed contours and works out the normals and corner angles of their
 * outlines. The constructor flattens the path first, so curves arrive as plain points, then splits
 * the point list at each move-to. The corner queries fetch neighbours through Contour::point,
 * whose wrapping spares them any special case at the ends of an outline.
 */
#include "model/text/PathPolygon.h"

#include <cmath>
#include <new>
#include <stdexcept>

namespace text {

namespace {

Vector2 difference(const PathPoint& to, const PathPoint& from)
{
    return {double(to.x) - double(from.x), double(to.y) - double(from.y)};
}

double length(Vector2 v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

Vector2 unit(Vector2 v)
{
    double l = length(v);
    return l == 0 ? Vector2{} : Vector2{v.x / l, v.y / l};
}

// The direction turned a quarter: outwards for the outer contours of a
// y-down path whose outer contours run clockwise in y-up font space.
Vector2 normalOf(Vector2 d)
{
    return unit({d.y, -d.x});
}

}  // namespace

const PathPoint& Contour::point(long i) const
{
    long n = static_cast<long>(points.size());
    // The remainder keeps the sign of i: with 4 points, -1 % 4 is -1, and adding n gives 3. The
    // contour must not be empty, or this divides by zero.
    long k = i % n;
    return points[static_cast<size_t>(k < 0 ? k + n : k)];
}

Vector2 Contour::edgeNormal(long i) const
{
    return normalOf(difference(point(i + 1), point(i)));
}

Vector2 Contour::vertexNormal(long i) const
{
    // Unit lengths give both edges equal weight: directions (10, 0) and (0, 1) sum to (1, 1), so
    // the normal is about (0.71, -0.71).
    Vector2 u1 = unit(difference(point(i), point(i - 1)));
    Vector2 u2 = unit(difference(point(i + 1), point(i)));
    return normalOf({u1.x + u2.x, u1.y + u2.y});
}

double Contour::cornerCosine(long i) const
{
    Vector2 a = difference(point(i - 1), point(i));
    Vector2 b = difference(point(i + 1), point(i));
    double lengths = length(a) * length(b);
    // The 0 avoids dividing by zero and lies in PathExtruder's sharp range, so a repeated point
    // gets two edge normals.
    return lengths == 0 ? 0.0 : (a.x * b.x + a.y * b.y) / lengths;
}

PathPolygon::PathPolygon(DrawingPath& path)
{
    contours.clear();
    if (!path.flatten())
        throw std::runtime_error("PathPolygon constructor: FlattenPath failed.");
    int count = path.pointCount();
    if (count <= 0)
        return;

    static const char* const ReadFailed =
        "PathPolygon constructor: An error occurred while retrieving the path information.";
    std::vector<PathPoint> points;
    std::vector<uint8_t> types;
    try {
        path.read(points, types);
        if (points.size() != static_cast<size_t>(count) || types.size() != points.size())
            throw std::runtime_error(ReadFailed);

        // Only the move-to type matters: close flags and line types are not looked at.
        Contour current;
        for (size_t i = 0; i < points.size(); ++i) {
            if (types[i] == PathMoveTo) {
                if (!current.points.empty())
                    contours.push_back(std::move(current));
                current = Contour();
            }
            current.points.push_back(points[i]);
        }
        // No move-to follows the last figure, so it is stored here.
        if (!current.points.empty())
            contours.push_back(std::move(current));
    } catch (const std::bad_alloc&) {
        contours.clear();
        throw std::runtime_error(ReadFailed);
    } catch (const std::length_error&) {
        contours.clear();
        throw std::runtime_error(ReadFailed);
    }
}

}  // namespace text
