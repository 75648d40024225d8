/*
 * Records drawing calls as a list of typed points and turns the finished list into whole-unit line
 * figures. Drawing calls take effect between beginPath and endPath; flatten then needs a completed
 * path and replaces the stored points in place, after which read copies them out. The current
 * position and the in-figure flag are shared by the drawing calls, so a segment drawn right after
 * a close still gets a move-to of its own.
 */
#include "model/text/DrawingPath.h"

#include <algorithm>
#include <cmath>

namespace text {

// The position returns to the origin, so a segment drawn before any move-to starts its figure at
// (0, 0).
void DrawingPath::beginPath()
{
    points_.clear();
    open_ = true;
    complete_ = false;
    inFigure_ = false;
    currentX_ = currentY_ = 0;
}

// A figure still in progress is left without the close flag; closing it is the caller's job.
void DrawingPath::endPath()
{
    if (!open_)
        return;
    open_ = false;
    complete_ = true;
}

void DrawingPath::moveTo(double x, double y)
{
    if (!open_)
        return;
    points_.push_back({x, y, PathMoveTo});
    currentX_ = x;
    currentY_ = y;
    inFigure_ = true;
}

void DrawingPath::ensureFigure()
{
    if (!inFigure_)
        moveTo(currentX_, currentY_);
}

void DrawingPath::lineTo(double x, double y)
{
    if (!open_)
        return;
    ensureFigure();
    points_.push_back({x, y, PathLineTo});
    currentX_ = x;
    currentY_ = y;
}

void DrawingPath::bezierTo(double x1, double y1, double x2, double y2, double x3, double y3)
{
    if (!open_)
        return;
    ensureFigure();
    points_.push_back({x1, y1, PathBezierTo});
    points_.push_back({x2, y2, PathBezierTo});
    points_.push_back({x3, y3, PathBezierTo});
    currentX_ = x3;
    currentY_ = y3;
}

// Raises the degree by placing each cubic control two thirds of the way from its end point to the
// conic control. From (0, 0) with control (3, 3) to (6, 0), the cubic controls are (2, 2) and (4,
// 2).
void DrawingPath::conicTo(double cx, double cy, double x, double y)
{
    if (!open_)
        return;
    ensureFigure();
    double x0 = currentX_, y0 = currentY_;
    bezierTo(x0 + 2.0 / 3.0 * (cx - x0), y0 + 2.0 / 3.0 * (cy - y0), x + 2.0 / 3.0 * (cx - x),
             y + 2.0 / 3.0 * (cy - y), x, y);
}

void DrawingPath::closeFigure()
{
    if (!open_ || !inFigure_)
        return;
    // A figure that is only a move-to stays unflagged, because the flag would change its type from
    // 0x06 to 0x07.
    if (points_.back().type != PathMoveTo)
        points_.back().type |= PathCloseFigure;
    // The next segment starts a figure of its own at the closed figure's start.
    for (size_t i = points_.size(); i-- > 0;)
        if ((points_[i].type & ~PathCloseFigure) == PathMoveTo) {
            currentX_ = points_[i].x;
            currentY_ = points_[i].y;
            break;
        }
    inFigure_ = false;
}

namespace {

struct Flat {
    int32_t x, y;
    uint8_t type;
};

// Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int32_t roundUnit(double v)
{
    return static_cast<int32_t>(std::lround(v));
}

// Appends the segments of one cubic, end point included, start point not.
// The step count bounds the distance between curve and chord (Wang's
// formula), so it depends on the curve alone and the result is repeatable.
void flattenCubic(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
                  std::vector<std::pair<double, double>>& out)
{
    // These second differences measure the bend. Controls (0, 0), (0, 100), (100, 100), (100, 0)
    // give m of about 141.4, hence the root of 212.1, rounded up to 15 steps.
    double ax = x0 - 2 * x1 + x2, ay = y0 - 2 * y1 + y2;
    double bx = x1 - 2 * x2 + x3, by = y1 - 2 * y2 + y3;
    double m = std::max(std::hypot(ax, ay), std::hypot(bx, by));
    double steps = std::ceil(std::sqrt(0.75 * m / DrawingPath::FlatnessTolerance));
    // Evenly spaced controls on a line give 0 steps, raised to 1; a non-finite count also falls
    // back to a single chord.
    int n = std::isfinite(steps) ? static_cast<int>(std::clamp(steps, 1.0, 256.0)) : 1;
    for (int i = 1; i < n; ++i) {
        double t = double(i) / n, u = 1 - t;
        double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        out.emplace_back(a * x0 + b * x1 + c * x2 + d * x3, a * y0 + b * y1 + c * y2 + d * y3);
    }
    // The end point is passed on as given, not evaluated, so the next segment joins it exactly.
    out.emplace_back(x3, y3);
}

// Drops repeated points of one figure (flattened, rounded), keeping the close flag.
void appendFigure(std::vector<Flat>& figure, std::vector<Flat>& out)
{
    if (figure.empty())
        return;
    // Read before any point is dropped, since the flagged last point may be the one that goes; the
    // last survivor then takes the flag.
    uint8_t close = figure.back().type & PathCloseFigure;
    std::vector<Flat> kept;
    kept.reserve(figure.size());
    for (const Flat& p : figure)
        if (kept.empty() || p.x != kept.back().x || p.y != kept.back().y)
            kept.push_back({p.x, p.y, static_cast<uint8_t>(p.type & ~PathCloseFigure)});
    // One removal is enough: neighbours already differ, so the new last point cannot equal the
    // first.
    if (kept.size() > 1 && kept.back().x == kept.front().x && kept.back().y == kept.front().y)
        kept.pop_back();
    figure.clear();
    if (kept.empty())
        return;
    // A move-to never carries the flag: readers know a figure's start by its exact type.
    if (kept.size() > 1)
        kept.back().type |= close;
    out.insert(out.end(), kept.begin(), kept.end());
}

}  // namespace

bool DrawingPath::flatten()
{
    if (!complete_)
        return false;
    std::vector<Flat> flat, figure;
    std::vector<std::pair<double, double>> curve;
    // The unrounded end of the previous segment, so that rounding does not alter the shape of the
    // next curve.
    double lastX = 0, lastY = 0;
    for (size_t i = 0; i < points_.size(); ++i) {
        const Point& p = points_[i];
        uint8_t kind = p.type & ~PathCloseFigure;
        if (kind == PathMoveTo) {
            appendFigure(figure, flat);
            figure.push_back({roundUnit(p.x), roundUnit(p.y), PathMoveTo});
        } else if (kind == PathBezierTo && i + 2 < points_.size()) {
            // A cubic takes three entries: two controls, then the end point, whose close flag
            // moves to the last line point made from it.
            const Point& q = points_[i + 1];
            const Point& r = points_[i + 2];
            curve.clear();
            flattenCubic(lastX, lastY, p.x, p.y, q.x, q.y, r.x, r.y, curve);
            for (auto [x, y] : curve)
                figure.push_back({roundUnit(x), roundUnit(y), PathLineTo});
            figure.back().type |= r.type & PathCloseFigure;
            lastX = r.x;
            lastY = r.y;
            i += 2;
            // Skips the shared tail below, which would take the first control for the current
            // position.
            continue;
        } else {
            figure.push_back({roundUnit(p.x), roundUnit(p.y), PathLineTo});
        }
        figure.back().type |= p.type & PathCloseFigure;
        lastX = p.x;
        lastY = p.y;
    }
    appendFigure(figure, flat);

    points_.clear();
    points_.reserve(flat.size());
    for (const Flat& f : flat)
        points_.push_back({double(f.x), double(f.y), f.type});
    return true;
}

// Both vectors are replaced and stay parallel: types[i] belongs to points[i].
void DrawingPath::read(std::vector<PathPoint>& points, std::vector<uint8_t>& types) const
{
    points.clear();
    types.clear();
    points.reserve(points_.size());
    types.reserve(points_.size());
    for (const Point& p : points_) {
        points.push_back({roundUnit(p.x), roundUnit(p.y)});
        types.push_back(p.type);
    }
}

}  // namespace text
