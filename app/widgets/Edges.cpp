/*
 * Paints a 3-D edge as up to two one-pixel lines, outer first. Both work on one shrinking
 * rectangle: each line cuts off the sides it painted, so the second lands one pixel further in
 * there, while a side left out keeps its full extent.
 */
#include "widgets/Edges.h"

#include <QPainter>
#include <QPalette>

namespace widgets {

namespace {

// One line of an edge on the border of r; top and left are drawn first so
// that the bottom-right tone owns the top-right and bottom-left corners.
void drawLine(QPainter& painter, QRect& r, const QColor& topLeft, const QColor& bottomRight, unsigned sides)
{
    // A two-pixel-wide rectangle has width 0 after an outer line on all sides, so its inner line
    // is skipped here.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    const int left = r.x(), top = r.y(), right = rightOf(r) - 1, bottom = bottomOf(r) - 1;
    if (sides & LeftSide)
        painter.fillRect(left, top, 1, r.height(), topLeft);
    if (sides & TopSide)
        painter.fillRect(left, top, r.width(), 1, topLeft);
    if (sides & RightSide)
        painter.fillRect(right, top, 1, r.height(), bottomRight);
    if (sides & BottomSide)
        painter.fillRect(left, bottom, r.width(), 1, bottomRight);
    // The + 1 turns the last pixel back into an exclusive edge: (0, 0, 10, 10) with all sides
    // becomes (1, 1, 8, 8).
    r = rectFromEdges(left + ((sides & LeftSide) ? 1 : 0), top + ((sides & TopSide) ? 1 : 0),
                      right + 1 - ((sides & RightSide) ? 1 : 0), bottom + 1 - ((sides & BottomSide) ? 1 : 0));
}

}  // namespace

void drawEdge(QPainter& painter, const QRect& rect, unsigned style, unsigned sides, const QPalette& palette)
{
    const QColor light3d = palette.color(QPalette::Midlight);
    const QColor darkShadow = palette.color(QPalette::Shadow);
    const QColor highlight = palette.color(QPalette::Light);
    const QColor shadow = palette.color(QPalette::Dark);

    QRect r = rect;
    // Raised wins if a style carries both outer bits.
    if (style & RaisedOuter)
        drawLine(painter, r, light3d, darkShadow, sides);
    else if (style & SunkenOuter)
        drawLine(painter, r, shadow, highlight, sides);
    if (style & RaisedInner)
        drawLine(painter, r, highlight, shadow, sides);
    else if (style & SunkenInner)
        drawLine(painter, r, darkShadow, light3d, sides);
}

}  // namespace widgets
