#pragma once
// Classic two-tone 3-D edges for the colour widgets, and rectangles given by
// their edges. The widgets' layout arithmetic works on left/top/right/bottom
// with right and bottom exclusive; QRect's inclusive right() and bottom()
// are avoided on purpose so that no formula is off by one.
// Internal to quillon_widgets.

#include <QRect>

class QPainter;
class QPalette;

namespace widgets {

// Width and height of one 3-D edge (an outer plus an inner line), the unit the
// colour widgets' layouts are measured in.
inline constexpr int EdgeWidth = 2;

inline QRect rectFromEdges(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}
inline int rightOf(const QRect& r) { return r.x() + r.width(); }
inline int bottomOf(const QRect& r) { return r.y() + r.height(); }

enum EdgeStyle : unsigned {
    RaisedOuter = 1,
    SunkenOuter = 2,
    RaisedInner = 4,
    SunkenInner = 8,
    Raised = RaisedOuter | RaisedInner,
    Etched = SunkenOuter | RaisedInner,
};

enum EdgeSides : unsigned {
    LeftSide = 1,
    TopSide = 2,
    RightSide = 4,
    BottomSide = 8,
    AllSides = LeftSide | TopSide | RightSide | BottomSide,
};

// Draws the outer line (if any) on the rectangle's border and the inner line
// (if any) one pixel in, on the given sides only. Light and dark tones come
// from the palette: Midlight/Shadow for the outer raised line, Light/Dark for
// the rest.
void drawEdge(QPainter& painter, const QRect& rect, unsigned style, unsigned sides, const QPalette& palette);

}  // namespace widgets
