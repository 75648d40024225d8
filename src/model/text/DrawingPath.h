#pragma once
// The path that text is drawn into: figures of straight and Bezier segments
// in logical units (x to the right, y downwards). Once complete, it is
// flattened and read back as points with their point types, the stream that
// PathPolygon turns into contours.

#include <cstdint>
#include <vector>

namespace text {

// Point types, with the values path readers know them by. CloseFigure is a
// flag on the last point of a closed figure.
enum PathPointType : uint8_t {
    PathCloseFigure = 0x01,
    PathLineTo = 0x02,
    PathBezierTo = 0x04,
    PathMoveTo = 0x06,
};

struct PathPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const PathPoint&) const = default;
};

class DrawingPath {
public:
    // Starts a new, open path; whatever was drawn before is discarded.
    void beginPath();
    // Completes the path: only a completed path can be flattened.
    void endPath();
    bool isComplete() const { return complete_; }

    // Drawing outside beginPath/endPath is ignored, as a device context does.
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void bezierTo(double x1, double y1, double x2, double y2, double x3, double y3);
    // A quadratic segment, stored as the cubic that traces it exactly.
    void conicTo(double cx, double cy, double x, double y);
    void closeFigure();

    // Curves become line segments no further than FlatnessTolerance from the
    // curve, and every point is rounded to whole units. A point that lands on
    // its predecessor is dropped, and so is a closing point that repeats its
    // figure's start: neither adds to the outline, and both would give the
    // extruder zero-length walls. False when the path is not complete.
    [[nodiscard]] bool flatten();

    int pointCount() const { return static_cast<int>(points_.size()); }
    // The points rounded to whole units, and their types.
    void read(std::vector<PathPoint>& points, std::vector<uint8_t>& types) const;

    static constexpr double FlatnessTolerance = 0.5;

private:
    struct Point {
        double x, y;
        uint8_t type;
    };
    // A segment drawn without a figure starts one at the current position.
    void ensureFigure();

    std::vector<Point> points_;
    bool open_ = false;
    bool complete_ = false;
    double currentX_ = 0, currentY_ = 0;
    bool inFigure_ = false;
};

}  // namespace text
