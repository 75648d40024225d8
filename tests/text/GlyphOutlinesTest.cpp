// Text drawn as glyph outlines with installed fonts (fonts-dejavu-core and
// fonts-liberation), and the flattening of the drawn path.

#include "model/text/GlyphOutlines.h"
#include "model/text/PathPolygon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace {

using text::DrawingPath;
using text::FontMatch;
using text::PathPoint;
using text::PathPolygon;

struct Box {
    int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
};

Box boxOf(const std::vector<PathPoint>& points)
{
    Box b;
    for (const PathPoint& p : points) {
        b.minX = std::min(b.minX, p.x);
        b.maxX = std::max(b.maxX, p.x);
        b.minY = std::min(b.minY, p.y);
        b.maxY = std::max(b.maxY, p.y);
    }
    return b;
}

// Twice the signed area in drawing coordinates (y down).
double signedArea2(const std::vector<PathPoint>& points)
{
    double a = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const PathPoint& p = points[i];
        const PathPoint& q = points[(i + 1) % points.size()];
        a += double(p.x) * q.y - double(q.x) * p.y;
    }
    return a;
}

FontMatch requireFont(const std::string& family, int weight, bool italic)
{
    std::optional<FontMatch> font = text::matchFont(family, weight, italic);
    EXPECT_TRUE(font.has_value());
    if (!font)
        return {};
    EXPECT_EQ(font->family, family) << "the test fonts come from fonts-dejavu-core and fonts-liberation";
    return *font;
}

PathPolygon outlines(const FontMatch& font, const std::string& s)
{
    DrawingPath path;
    path.beginPath();
    EXPECT_TRUE(text::drawText(font, s, path));
    path.endPath();
    return PathPolygon(path);
}

TEST(GlyphOutlinesTest, FontconfigPicksTheRequestedFace)
{
    struct Case {
        const char* family;
        int weight;
        bool italic;
        const char* fileName;
    } cases[] = {
        {"DejaVu Sans", 400, false, "DejaVuSans.ttf"},
        {"DejaVu Sans", 700, false, "DejaVuSans-Bold.ttf"},
        {"Liberation Serif", 400, true, "LiberationSerif-Italic.ttf"},
        {"Liberation Serif", 700, true, "LiberationSerif-BoldItalic.ttf"},
        {"Liberation Serif", 0, false, "LiberationSerif-Regular.ttf"},   // no preference reads as normal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.weight));
        FontMatch font = requireFont(c.family, c.weight, c.italic);
        EXPECT_EQ(font.file.substr(font.file.rfind('/') + 1), c.fileName);
        EXPECT_FALSE(font.embolden);
    }

    // A face nobody has installed is drawn in fontconfig's substitute.
    std::optional<FontMatch> other = text::matchFont("Quillon No Such Face", 400, false);
    ASSERT_TRUE(other.has_value());
    EXPECT_FALSE(other->family.empty());
    EXPECT_NE(other->family, "Quillon No Such Face");
    EXPECT_EQ(outlines(*other, "I").contours.size(), 1u);
}

TEST(GlyphOutlinesTest, GlyphsAtEmHeight1000WithYDownwards)
{
    FontMatch font = requireFont("DejaVu Sans", 400, false);
    PathPolygon p = outlines(font, "II");
    ASSERT_EQ(p.contours.size(), 2u);
    Box first = boxOf(p.contours[0].points), second = boxOf(p.contours[1].points);
    // DejaVu Sans: cap height 1493 and advance of I 604 in a 2048 em; the cell
    // top lies its Windows ascent (1901) above the baseline.
    EXPECT_NEAR(first.maxY - first.minY, 1000.0 * 1493 / 2048, 1.0);
    EXPECT_NEAR(first.maxY, 1000.0 * 1901 / 2048, 1.0);
    EXPECT_EQ(second.minX - first.minX, std::lround(1000.0 * 604 / 2048));
    EXPECT_EQ(second.minY, first.minY);
}

TEST(GlyphOutlinesTest, KerningPairsMoveTheNextGlyph)
{
    FontMatch font = requireFont("Liberation Serif", 400, true);
    // The second glyph's place without a kerning pair, from "AA".
    int advance = boxOf(outlines(font, "AA").contours[2].points).minX -
                  boxOf(outlines(font, "A").contours[0].points).minX;
    int alone = boxOf(outlines(font, "V").contours[0].points).minX;
    int kerned = boxOf(outlines(font, "AV").contours[2].points).minX;
    // Liberation Serif Italic kerns A-V by -102 of a 2048 em.
    EXPECT_EQ(kerned - alone, advance + std::lround(-102 * 1000.0 / 2048));
}

TEST(GlyphOutlinesTest, OuterOutlinesRunClockwiseInFontSpace)
{
    for (const char* family : {"DejaVu Sans", "Liberation Serif"}) {
        SCOPED_TRACE(family);
        PathPolygon o = outlines(requireFont(family, 700, false), "O");
        ASSERT_EQ(o.contours.size(), 2u);
        const auto& a = o.contours[0].points;
        const auto& b = o.contours[1].points;
        bool aOuter = boxOf(a).maxX - boxOf(a).minX > boxOf(b).maxX - boxOf(b).minX;
        // Clockwise with y up is a positive area with y down.
        EXPECT_GT(signedArea2(aOuter ? a : b), 0);
        EXPECT_LT(signedArea2(aOuter ? b : a), 0);
    }
}

TEST(GlyphOutlinesTest, SyntheticStylesAreApplied)
{
    FontMatch plain = requireFont("DejaVu Sans", 400, false);
    Box upright = boxOf(outlines(plain, "I").contours[0].points);
    int uprightAdvance = boxOf(outlines(plain, "II").contours[1].points).minX - upright.minX;

    FontMatch oblique = plain;
    oblique.xy = 0.2;   // fontconfig's matrix for a synthetic oblique
    PathPolygon slanted = outlines(oblique, "I");
    ASSERT_EQ(slanted.contours.size(), 1u);
    Box s = boxOf(slanted.contours[0].points);
    // The stem's top is pushed right by a fifth of its height above the baseline.
    EXPECT_NEAR((s.maxX - s.minX) - (upright.maxX - upright.minX), 0.2 * (upright.maxY - upright.minY), 2.0);

    FontMatch bold = plain;
    bold.embolden = true;
    Box b = boxOf(outlines(bold, "I").contours[0].points);
    int boldAdvance = boxOf(outlines(bold, "II").contours[1].points).minX - b.minX;
    const double strength = 1000.0 * (2048 / 24) / 2048;
    EXPECT_NEAR((b.maxX - b.minX) - (upright.maxX - upright.minX), strength, 1.5);
    EXPECT_NEAR(boldAdvance - uprightAdvance, strength, 1.0);
}

TEST(GlyphOutlinesTest, BlanksHaveNoOutline)
{
    DrawingPath path;
    path.beginPath();
    ASSERT_TRUE(text::drawText(requireFont("DejaVu Sans", 400, false), "   ", path));
    path.endPath();
    EXPECT_TRUE(PathPolygon(path).contours.empty());
}

TEST(DrawingPathTest, CurvesFlattenIntoWholeUnitsCloseToTheCurve)
{
    // A quarter circle of radius 1000 and back along the axes.
    const double k = 0.5522847498 * 1000;
    DrawingPath path;
    path.beginPath();
    path.moveTo(1000, 0);
    path.bezierTo(1000, k, k, 1000, 0, 1000);
    path.lineTo(0, 0);
    path.lineTo(1000, 0);   // repeats the start: the figure is closed anyway
    path.closeFigure();
    path.endPath();
    ASSERT_TRUE(path.flatten());

    std::vector<PathPoint> points;
    std::vector<uint8_t> types;
    path.read(points, types);
    ASSERT_GT(points.size(), 8u);
    EXPECT_EQ(types.front(), text::PathMoveTo);
    EXPECT_EQ(types.back(), text::PathLineTo | text::PathCloseFigure);
    EXPECT_EQ(points.back(), (PathPoint{0, 0}));
    for (size_t i = 1; i < types.size() - 1; ++i)
        EXPECT_EQ(types[i], text::PathLineTo);
    for (size_t i = 1; i < points.size(); ++i)
        EXPECT_FALSE(points[i] == points[i - 1]);
    // Every arc point is on the circle to within the tolerance and the rounding.
    for (size_t i = 0; i + 1 < points.size(); ++i)
        EXPECT_NEAR(std::hypot(points[i].x, points[i].y), 1000.0, 0.5 + 0.71 + 0.3);
    // And the chords stay that close too.
    for (size_t i = 0; i + 2 < points.size(); ++i) {
        double mx = (points[i].x + points[i + 1].x) / 2.0, my = (points[i].y + points[i + 1].y) / 2.0;
        EXPECT_GT(std::hypot(mx, my), 1000.0 - 0.5 - 0.71 - 0.3);
    }
}

}  // namespace
