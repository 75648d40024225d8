// Contours read from drawn paths, their normals, and the extruded slab.

#include "model/text/PathExtruder.h"
#include "model/text/PathPolygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using text::Contour;
using text::DrawingPath;
using text::ExtrudedVertex;
using text::PathExtruder;
using text::PathPoint;
using text::PathPolygon;

using Figure = std::vector<PathPoint>;

// A completed path of closed straight figures.
DrawingPath pathOf(const std::vector<Figure>& figures)
{
    DrawingPath path;
    path.beginPath();
    for (const Figure& figure : figures) {
        path.moveTo(figure[0].x, figure[0].y);
        for (size_t i = 1; i < figure.size(); ++i)
            path.lineTo(figure[i].x, figure[i].y);
        path.closeFigure();
    }
    path.endPath();
    return path;
}

Figure reversed(Figure f)
{
    return Figure(f.rbegin(), f.rend());
}

Figure square(int x0, int y0, int size)
{
    return {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
}

// Outer outlines as a font draws them: clockwise in y-up space.
Figure fontSquare(int x0, int yTop, int size)
{
    return {{x0, yTop + size}, {x0, yTop}, {x0 + size, yTop}, {x0 + size, yTop + size}};
}

PathExtruder extrude(const std::vector<Figure>& figures, float extrusion = 1.0f)
{
    DrawingPath path = pathOf(figures);
    PathPolygon polygon(path);
    return PathExtruder(extrusion, polygon);
}

double triangleArea(const PathExtruder& e, int first)
{
    const ExtrudedVertex& a = e.vertices[size_t(e.indices[size_t(first)])];
    const ExtrudedVertex& b = e.vertices[size_t(e.indices[size_t(first) + 1])];
    const ExtrudedVertex& c = e.vertices[size_t(e.indices[size_t(first) + 2])];
    return ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
}

void expectIndicesInRange(const PathExtruder& e)
{
    EXPECT_EQ(e.frontCount % 3, 0);
    EXPECT_EQ(e.backCount % 3, 0);
    EXPECT_EQ(e.sideCount % 3, 0);
    EXPECT_EQ(size_t(e.frontCount + e.backCount + e.sideCount), e.indices.size());
    for (int32_t i : e.indices) {
        EXPECT_GE(i, 0);
        EXPECT_LT(size_t(i), e.vertices.size());
    }
}

TEST(PathPolygonTest, ContoursStartAtEveryMoveTo)
{
    DrawingPath path;
    path.beginPath();
    path.moveTo(0, 0);
    path.lineTo(10, 0);
    path.lineTo(10, 10);
    path.closeFigure();
    path.moveTo(20, 0);   // an open figure is a contour too
    path.lineTo(30, 5);
    path.moveTo(40.2, 0.1);   // a closed figure too small to survive the rounding
    path.lineTo(39.9, -0.2);
    path.closeFigure();
    path.moveTo(50, 0);
    path.endPath();

    PathPolygon polygon(path);
    ASSERT_EQ(polygon.contours.size(), 4u);
    EXPECT_EQ(polygon.contours[0].points, (Figure{{0, 0}, {10, 0}, {10, 10}}));
    EXPECT_EQ(polygon.contours[1].points, (Figure{{20, 0}, {30, 5}}));
    EXPECT_EQ(polygon.contours[2].points, (Figure{{40, 0}}));
    EXPECT_EQ(polygon.contours[3].points, (Figure{{50, 0}}));
}

TEST(PathPolygonTest, FailuresCarryTheirMessage)
{
    DrawingPath neverBegun;
    DrawingPath stillOpen;
    stillOpen.beginPath();
    stillOpen.moveTo(0, 0);
    stillOpen.lineTo(5, 5);
    for (DrawingPath* path : {&neverBegun, &stillOpen}) {
        try {
            PathPolygon polygon(*path);
            ADD_FAILURE() << "an incomplete path was read";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "PathPolygon constructor: FlattenPath failed.");
        }
    }
}

TEST(PathPolygonTest, EmptyPathGivesNothingToExtrude)
{
    DrawingPath path;
    path.beginPath();
    path.endPath();
    PathPolygon polygon(path);
    EXPECT_TRUE(polygon.contours.empty());
    PathExtruder e(1.0f, polygon);
    EXPECT_TRUE(e.vertices.empty());
    EXPECT_TRUE(e.indices.empty());
    EXPECT_EQ(e.frontCount + e.backCount + e.sideCount, 0);
}

TEST(ContourTest, NormalsAndCornerCosines)
{
    Contour c;
    // A right angle at 0, a straight run through 1, then a 45-degree slope.
    c.points = {{0, 0}, {100, 0}, {200, 0}, {100, 100}};
    const double r = std::sqrt(0.5);
    struct Case {
        long i;
        double edgeX, edgeY, vertexX, vertexY, cosine;
    } cases[] = {
        {1, 0, -1, 0, -1, -1},                                           // straight run
        {0, 0, -1, -std::sqrt(0.5 + r / 2), -std::sqrt(0.5 - r / 2), r}, // 45 degrees back from the slope
        {-4, 0, -1, -std::sqrt(0.5 + r / 2), -std::sqrt(0.5 - r / 2), r},
        {2, r, r, std::sqrt(0.5 + r / 2), -std::sqrt(0.5 - r / 2), r},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.i);
        EXPECT_NEAR(c.edgeNormal(k.i).x, k.edgeX, 1e-9);
        EXPECT_NEAR(c.edgeNormal(k.i).y, k.edgeY, 1e-9);
        EXPECT_NEAR(c.vertexNormal(k.i).x, k.vertexX, 1e-9);
        EXPECT_NEAR(c.vertexNormal(k.i).y, k.vertexY, 1e-9);
        EXPECT_NEAR(c.cornerCosine(k.i), k.cosine, 1e-9);
    }
    EXPECT_NEAR(c.edgeNormal(-1).x, c.edgeNormal(3).x, 1e-12);
    EXPECT_NEAR(c.edgeNormal(-1).y, c.edgeNormal(3).y, 1e-12);

    // A right angle; a point without neighbours (zero vectors, cosine 0); an
    // outline that doubles back (cosine 1, no bisector).
    Contour sq;
    sq.points = square(0, 0, 10);
    EXPECT_NEAR(sq.cornerCosine(2), 0.0, 1e-12);
    Contour single;
    single.points = {{5, 5}};
    EXPECT_EQ(single.cornerCosine(0), 0.0);
    EXPECT_EQ(single.edgeNormal(0).x, 0.0);
    EXPECT_EQ(single.edgeNormal(0).y, 0.0);
    EXPECT_EQ(single.vertexNormal(0).x, 0.0);
    EXPECT_EQ(single.vertexNormal(0).y, 0.0);
    Contour doubled;
    doubled.points = {{0, 0}, {10, 0}};
    EXPECT_NEAR(doubled.cornerCosine(0), 1.0, 1e-12);
    EXPECT_EQ(doubled.vertexNormal(0).x, 0.0);
    EXPECT_EQ(doubled.vertexNormal(0).y, 0.0);
}

TEST(PathExtruderTest, LetterOHasAHoleWhicheverWayItsContoursRun)
{
    const Figure outer = square(0, 0, 300), inner = square(100, 100, 100);
    for (bool flipOuter : {false, true})
        for (bool flipInner : {false, true}) {
            SCOPED_TRACE(std::to_string(flipOuter) + std::to_string(flipInner));
            DrawingPath path = pathOf({flipOuter ? reversed(outer) : outer, flipInner ? reversed(inner) : inner});
            PathPolygon polygon(path);
            ASSERT_EQ(polygon.contours.size(), 2u);
            PathExtruder e(1.0f, polygon);
            expectIndicesInRange(e);
            double area = 0;
            for (int i = e.frontOffset; i < e.frontOffset + e.frontCount; i += 3) {
                area += std::abs(triangleArea(e, i));
                double cx = 0, cy = 0;
                for (int k = 0; k < 3; ++k) {
                    cx += e.vertices[size_t(e.indices[size_t(i + k)])].x / 3;
                    cy += e.vertices[size_t(e.indices[size_t(i + k)])].y / 3;
                }
                EXPECT_FALSE(cx > 100 && cx < 200 && cy < -100 && cy > -200) << "triangle inside the hole";
            }
            EXPECT_NEAR(area, 300.0 * 300 - 100.0 * 100, 1e-6);
        }
}

TEST(PathExtruderTest, SquareSlab)
{
    PathExtruder e = extrude({fontSquare(0, 0, 100)});
    expectIndicesInRange(e);
    const int n = 4;   // front vertices; a square needs no combined ones

    EXPECT_EQ(e.frontOffset, 0);
    EXPECT_EQ(e.frontCount, 6);
    EXPECT_EQ(e.backOffset, 6);
    EXPECT_EQ(e.backCount, 6);
    EXPECT_EQ(e.sideOffset, 12);
    EXPECT_EQ(e.sideCount, 8 * 3);
    EXPECT_EQ(e.vertices.size(), size_t(2 * n + 16));

    for (int k = 0; k < n; ++k) {
        const ExtrudedVertex& f = e.vertices[size_t(k)];
        const ExtrudedVertex& b = e.vertices[size_t(n + k)];
        EXPECT_EQ(f.z, 0.0);
        EXPECT_EQ(f.nz, 1.0);
        EXPECT_EQ(b.z, 50.0);
        EXPECT_EQ(b.nz, -1.0);
        EXPECT_EQ(b.x, f.x);
        EXPECT_EQ(b.y, f.y);
        EXPECT_EQ(b.s, f.s);
        EXPECT_EQ(b.t, f.t);
        // y turns upwards, and the texture spans the text with t upwards.
        EXPECT_EQ(f.s, f.x / 100);
        EXPECT_EQ(f.t, (f.y + 100) / 100);
    }
    EXPECT_EQ(e.vertices[0].y, -100.0);
    EXPECT_EQ(e.vertices[0].t, 0.0);
    // The back face is the front face with the winding reversed.
    for (int i = 0; i < e.frontCount; i += 3) {
        EXPECT_EQ(e.indices[size_t(e.backOffset + i)], n + e.indices[size_t(i)]);
        EXPECT_EQ(e.indices[size_t(e.backOffset + i + 1)], n + e.indices[size_t(i + 2)]);
        EXPECT_EQ(e.indices[size_t(e.backOffset + i + 2)], n + e.indices[size_t(i + 1)]);
    }
}

TEST(PathExtruderTest, ExtrusionSetsTheDepthOfTheBackFace)
{
    for (float factor : {0.0f, 1.0f, 2.5f}) {
        PathExtruder e = extrude({square(0, 0, 10)}, factor);
        for (int i = e.backOffset; i < e.backOffset + e.backCount; ++i)
            EXPECT_EQ(e.vertices[size_t(e.indices[size_t(i)])].z, 50.0 * factor);
    }
}

// Each wall must be lit by a normal square to it that points into the solid,
// as the caps' normals do; whoever builds the model turns them all round.
TEST(PathExtruderTest, WallNormalsAreSquareToTheirWallsAndPointInwards)
{
    // A diamond (45-degree walls) and a square, both drawn as fonts draw
    // outer outlines; every corner is sharp, so every wall is lit flat.
    const Figure diamond = {{100, 200}, {0, 100}, {100, 0}, {200, 100}};
    for (const Figure& figure : {diamond, fontSquare(0, 0, 200)}) {
        PathExtruder e = extrude({figure});
        const double cx = 100, cy = -100;
        for (int i = e.sideOffset; i < e.sideOffset + e.sideCount; i += 3) {
            const ExtrudedVertex* v[3];
            for (int k = 0; k < 3; ++k)
                v[k] = &e.vertices[size_t(e.indices[size_t(i + k)])];
            // Two corners of each wall triangle lie on the same face.
            int a = v[0]->z == v[1]->z ? 0 : v[0]->z == v[2]->z ? 0 : 1;
            int b = v[0]->z == v[1]->z ? 1 : 2;
            double wx = v[b]->x - v[a]->x, wy = v[b]->y - v[a]->y;
            double along = std::hypot(wx, wy);
            ASSERT_GT(along, 0);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(v[k]->nz, 0.0);
                EXPECT_NEAR(std::hypot(v[k]->nx, v[k]->ny), 1.0, 1e-12);
                EXPECT_NEAR((v[k]->nx * wx + v[k]->ny * wy) / along, 0.0, 1e-12) << "normal askew to its wall";
                EXPECT_GT(v[k]->nx * (cx - v[k]->x) + v[k]->ny * (cy - v[k]->y), 0.0)
                    << "normal points out of the solid";
            }
        }
    }
}

TEST(PathExtruderTest, SideVerticesPerPoint)
{
    // Square corners give two pairs each; a point on a straight run one pair
    // carrying its edge's normal.
    PathExtruder sq = extrude({square(0, 0, 100)});
    EXPECT_EQ(sq.vertices.size() - 8, 16u);
    EXPECT_EQ(sq.sideCount / 3, 8);

    PathExtruder run = extrude({{{0, 0}, {50, 0}, {100, 0}, {100, 100}, {0, 100}}});
    const size_t n = run.vertices.size() - 18;   // 4 corners x 2 pairs + 1 pair
    ASSERT_EQ(n, 10u);
    // Point 1 (the straight run) follows the corner at point 0's two pairs.
    const ExtrudedVertex& a = run.vertices[n + 4];
    const ExtrudedVertex& b = run.vertices[n + 5];
    EXPECT_EQ(a.x, 50.0);
    EXPECT_EQ(a.z, 0.0);
    EXPECT_EQ(b.x, 50.0);
    EXPECT_EQ(b.z, 50.0);
    EXPECT_EQ(a.nx, 0.0);
    EXPECT_EQ(a.ny, -1.0);
    EXPECT_EQ(run.vertices[n + 6].x, 100.0);   // the next point's first pair
    EXPECT_EQ(run.sideCount / 3, 10);
}

TEST(PathExtruderTest, DegenerateContoursBuildWithoutFault)
{
    for (const std::vector<Figure>& figures : std::vector<std::vector<Figure>>{
             {{{5, 5}}},                      // one point
             {{{0, 0}, {100, 0}}},            // two points
             {{{0, 0}}, square(10, 10, 20)},  // a stray point beside a square
             {{{0, 0}, {100, 0}, {200, 0}}},  // no area at all
         }) {
        PathExtruder e = extrude(figures);
        expectIndicesInRange(e);
    }
    PathExtruder one = extrude({{{5, 5}}});
    EXPECT_EQ(one.frontCount, 0);
    EXPECT_EQ(one.sideCount, 6);
    PathExtruder two = extrude({{{0, 0}, {100, 0}}});
    EXPECT_EQ(two.sideCount, 12);   // two quads, back to back
}

TEST(PathExtruderTest, CrossingOutlinesGetCombinedVertices)
{
    // Two overlapping squares: the odd rule leaves their overlap empty, and
    // the crossings become new vertices with interpolated texture coordinates.
    PathExtruder e = extrude({square(0, 0, 200), square(100, 100, 200)});
    expectIndicesInRange(e);
    const size_t points = 8;
    const size_t n = (e.vertices.size() - 32) / 2;
    ASSERT_GT(n, points);
    for (size_t k = points; k < n; ++k) {
        const ExtrudedVertex& v = e.vertices[k];
        EXPECT_EQ(v.nz, 1.0);
        EXPECT_NEAR(v.s, v.x / 300, 1e-6);
        EXPECT_NEAR(v.t, (v.y + 300) / 300, 1e-6);
        EXPECT_EQ(e.vertices[n + k].z, 50.0);
    }
    double area = 0;
    for (int i = 0; i < e.frontCount; i += 3)
        area += std::abs(triangleArea(e, i));
    EXPECT_NEAR(area, 2 * (200.0 * 200 - 100.0 * 100), 1e-6);
}

}  // namespace
