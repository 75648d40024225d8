/*
 * Paints the icon in code at seven pixel sizes and gathers the results into one QIcon. Each size
 * is a fresh vector drawing on a 64 by 64 unit grid, scaled to its pixmap, so small sizes are not
 * shrunk from a large bitmap.
 */
#include "AppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace app {
namespace {

QPixmap drawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Dividing by 64.0 keeps the fraction: size 16 gives a factor of 0.25, where integer division
    // would give 0.
    p.scale(size / 64.0, size / 64.0);

    // The tile.
    QLinearGradient tile(0, 0, 0, 64);
    tile.setColorAt(0, QColor(46, 84, 140));
    tile.setColorAt(1, QColor(20, 36, 66));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    // The box: top, left and right faces around the near corner (32, 34).
    const QPointF top(32, 10), left(10, 22), right(54, 22), near(32, 34);
    const QPointF leftBottom(10, 44), rightBottom(54, 44), nearBottom(32, 56);
    // Sets its own brush and outline pen on the shared painter, so whatever is drawn afterwards
    // must choose its pen again.
    auto face = [&](std::initializer_list<QPointF> corners, const QColor& colour) {
        QPainterPath path;
        auto it = corners.begin();
        path.moveTo(*it);
        for (++it; it != corners.end(); ++it)
            path.lineTo(*it);
        path.closeSubpath();
        p.setBrush(colour);
        p.setPen(QPen(QColor(30, 24, 18), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    };
    face({top, right, near, left}, QColor(250, 226, 170));
    face({left, near, nearBottom, leftBottom}, QColor(232, 160, 64));
    face({near, right, rightBottom, nearBottom}, QColor(184, 106, 36));

    // A cover band across the front faces, as artwork on a pack.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 150));
    QPainterPath band;
    // Follows the front faces' upper edge 8 units lower, (10, 22) becoming (10, 30), and is 5
    // units tall.
    band.moveTo(10, 30);
    band.lineTo(32, 42);
    band.lineTo(54, 30);
    band.lineTo(54, 35);
    band.lineTo(32, 47);
    band.lineTo(10, 35);
    band.closeSubpath();
    p.drawPath(band);
    return pixmap;
}

}  // namespace

QIcon appIcon()
{
    // Drawn once, at the first call, which needs the QGuiApplication to exist because QPixmap
    // does.
    static const QIcon icon = [] {
        QIcon i;
        for (int size : {16, 24, 32, 48, 64, 128, 256})
            i.addPixmap(drawIcon(size));
        return i;
    }();
    return icon;
}

}  // namespace app
