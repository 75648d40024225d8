// The geometry of a model without the GL: fitting into the 2-unit box, the
// placement matrices and world box, tangents, and what a model owns.

#include "model/Model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using model::Mesh;
using model::Model;

// One triangle spanning the box from `lo` to `hi`.
Mesh spanning(const float lo[3], const float hi[3])
{
    // The first vertex is lo and the second is hi, so the tests can read lo from positions 0 to 2
    // and hi from positions 3 to 5. The third mixes the two, which keeps the box the same as long
    // as lo is not above hi on any axis.
    Mesh mesh;
    mesh.vertexCount = 3;
    mesh.positions = {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2], lo[0], hi[1], lo[2]};
    mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    return mesh;
}

// The matrix is read in column order, as the GL keeps it, with the translation in elements 12 to
// 14 and w taken as 1. out must not be the same array as p: out[0] is written before p[0] is read
// for the next row.
void transformPoint(const float m[16], const float* p, float out[3])
{
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}

TEST(FastInverseSqrt, KeepsItsOneNewtonStep)
{
    // The slack is small enough to pin the approximation itself: an exact root, or a second Newton
    // step, would give about 1 and fail here.
    EXPECT_NEAR(model::fastInverseSqrt(1.0f), 0.99831f, 1e-5f);
    // The slack is relative, 0.5 * 0.002 = 0.001, and the one-step error of about 0.17 percent
    // (0.00084 here) fits within it.
    EXPECT_NEAR(model::fastInverseSqrt(4.0f), 0.5f, 0.5f * 2e-3f);
    // Zero stays usable as a factor: 0 times the result is 0, not NaN.
    EXPECT_TRUE(std::isfinite(model::fastInverseSqrt(0.0f)));
}

TEST(RotateMatrix, ShortensTheUnitAxisLikeTheFastSquareRoot)
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    model::rotateMatrix(m, 90, 1, 0, 0);
    // The shortened axis component enters this element squared: at 90 degrees the cosine is 0,
    // which leaves x * x = 0.99831 * 0.99831 = 0.99662. The sine terms below hold x only once.
    EXPECT_NEAR(m[0], 0.99662f, 1e-5f);   // x scale
    // y goes to z and z to -y, each shortened once.
    EXPECT_NEAR(m[6], 0.99831f, 1e-5f);
    EXPECT_NEAR(m[9], -0.99831f, 1e-5f);
    EXPECT_NEAR(m[5], 0.0f, 1e-6f);
}

// The box before normalising, and the bounds expected after it.
struct NormaliseCase {
    const char* what;
    float lo[3], hi[3];
    float wantMin[3], wantMax[3];
};

TEST(Normalise, FitsTheLargestExtentIntoTwoUnitsOnTheFloor)
{
    // In the first case the largest extent is 4, so everything is halved to 2, 0.5 and 1. X and z
    // are centred on 0, while y, shorter than the box, is set down on -1 and ends at -0.5. In the
    // third case y is the largest, so centring alone already puts its bottom on -1.
    const NormaliseCase cases[] = {
        {"extents 4, 1, 2", {0, 0, 0}, {4, 1, 2}, {-1, -1, -0.5f}, {1, -0.5f, 0.5f}},
        {"y and z equal and largest", {0, 0, 0}, {1, 3, 3}, {-1.0f / 3, -1, -1}, {1.0f / 3, 1, 1}},
        {"tallest: no floor shift", {10, 10, 10}, {11, 14, 12}, {-0.25f, -1, -0.5f}, {0.25f, 1, 0.5f}},
    };
    for (const NormaliseCase& c : cases) {
        SCOPED_TRACE(c.what);
        Model model;
        model.meshes.push_back(spanning(c.lo, c.hi));
        model.computeBounds();
        model.normalise();
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(model.boundsMin[a], c.wantMin[a], 1e-5f) << "axis " << a;
            EXPECT_NEAR(model.boundsMax[a], c.wantMax[a], 1e-5f) << "axis " << a;
        }
        // The positions moved with the bounds.
        EXPECT_NEAR(model.meshes[0].positions[1], c.wantMin[1], 1e-5f);
        // Index 3 is the x of the second vertex, which spanning places at hi; index 1 above is the
        // y of lo.
        EXPECT_NEAR(model.meshes[0].positions[3], c.wantMax[0], 1e-5f);
    }
}

TEST(Normalise, AModelWithoutSizeStaysFinite)
{
    // One model has no vertices to take bounds from, the other has three equal ones. Its largest
    // extent is 0, so scaling by 2 over that extent would divide by zero and spread infinities or
    // NaN into the positions and the world box.
    Model empty;
    empty.prepare();
    Model point;
    const float at[3] = {3, 3, 3};
    point.meshes.push_back(spanning(at, at));
    point.prepare();
    for (const Model* m : {&empty, &point})
        for (int a = 0; a < 3; ++a) {
            EXPECT_TRUE(std::isfinite(m->boundsMin[a]) && std::isfinite(m->boundsMax[a]));
            EXPECT_TRUE(std::isfinite(m->worldMin[a]) && std::isfinite(m->worldMax[a]));
            EXPECT_TRUE(std::isfinite(m->floorLift));
        }
    EXPECT_TRUE(std::isfinite(point.meshes[0].positions[0]));
}

TEST(WorldBounds, AFlatPlaneGetsAHundredthOfDepth)
{
    // The depth is added on the far side only: z = 0 moved by 3 gives 3 to 3.01, and the minimum
    // stays where the plane is.
    Model plane;
    const float lo[3] = {-1, -1, 0}, hi[3] = {1, 1, 0};
    plane.meshes.push_back(spanning(lo, hi));
    plane.translateZ = 3;
    plane.computeWorldBounds();
    EXPECT_FLOAT_EQ(plane.worldMin[2], 3.0f);
    EXPECT_FLOAT_EQ(plane.worldMax[2], 3.01f);
    EXPECT_FLOAT_EQ(plane.worldMin[1], -1.0f);
}

TEST(WorldBounds, RotatedModelStillStandsOnTheFloor)
{
    // The box of 1 by 4 by 2 normalises to half extents 0.25, 1 and 0.5. Turned by 90 degrees
    // about x, its old z runs along y and reaches down only to about -0.5, so the model has to be
    // lowered by about another 0.5 to stand on -1.
    Model model;
    const float lo[3] = {0, 0, 0}, hi[3] = {1, 4, 2};
    model.meshes.push_back(spanning(lo, hi));
    model.computeBounds();
    model.normalise();
    model.rotateX = 90;
    model.computeWorldBounds();
    EXPECT_NEAR(model.worldMin[1], -1.0f, 1e-5f);
    // The drawn geometry agrees: its lowest vertex lands on y = -1.
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The matrix uses the floorLift that computeWorldBounds worked out for the current rotation,
    // so that call has to come first.
    model.computeModelMatrix(m);
    float lowest = 1e9f;
    for (size_t i = 0; i < model.meshes[0].positions.size(); i += 3) {
        float q[3];
        transformPoint(m, &model.meshes[0].positions[i], q);
        lowest = std::min(lowest, q[1]);
    }
    EXPECT_NEAR(lowest, -1.0f, 1e-5f);

    // The translation counts on top of the floor fit and is not cancelled by it: the bottom goes
    // from -1 to -0.5 once the world box is computed again.
    model.translateY = 0.5f;
    model.computeWorldBounds();
    EXPECT_NEAR(model.worldMin[1], -0.5f, 1e-5f);
}

TEST(ModelMatrix, RotatesThenScalesAlongWorldAxesThenTranslates)
{
    Model model;
    model.rotateZ = 90;
    model.scaleX = 2;
    model.scaleY = 3;
    model.translateX = 1;
    model.translateY = 2;
    model.translateZ = 3;
    // Set by hand, because computeWorldBounds is not called here; it shows that the matrix adds
    // the lift to y.
    model.floorLift = 0.5f;
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    model.computeModelMatrix(m);
    const float p[3] = {1, 0, 0};
    float q[3];
    transformPoint(m, p, q);
    // (1, 0, 0) turns to (0, 0.99831, 0), is stretched by 3 and lifted.
    EXPECT_NEAR(q[0], 1.0f, 1e-5f);
    // This is 5.49493. Scaling before the rotation would stretch the point by scaleX = 2 instead
    // of 3, and translating before the scale would turn the 2 into 6.
    EXPECT_NEAR(q[1], 2 + 0.5f + 3 * 0.99831f, 1e-5f);
    EXPECT_NEAR(q[2], 3.0f, 1e-5f);
}

// The edges from the first corner run along +x and +y, so the texture coordinates alone decide the
// tangent direction.
Mesh texturedTriangle(float s0, float t0, float s1, float t1, float s2, float t2)
{
    Mesh mesh;
    mesh.vertexCount = 3;
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    mesh.texCoords = {s0, t0, s1, t1, s2, t2};
    return mesh;
}

TEST(Tangents, FollowTheTextureDirections)
{
    Model model;
    model.meshes.push_back(texturedTriangle(0, 0, 1, 0, 0, 1));
    // A mesh without texture coordinates has no texture direction to follow; its tangent arrays
    // must stay empty, not be filled with zeros.
    Mesh plain;
    plain.vertexCount = 3;
    plain.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    plain.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    model.meshes.push_back(std::move(plain));
    model.computeTangents();

    const Mesh& textured = model.meshes[0];
    ASSERT_EQ(textured.tangents.size(), 9u);
    ASSERT_EQ(textured.bitangents.size(), 9u);
    // Even two shortenings by 0.99831 leave 0.99662, above this bound.
    EXPECT_GT(textured.tangents[0], 0.99f);   // along +x, nearly unit
    EXPECT_NEAR(textured.tangents[1], 0.0f, 1e-6f);
    EXPECT_GT(textured.bitangents[1], 0.99f);   // N x T = +y
    EXPECT_TRUE(model.meshes[1].tangents.empty());
    EXPECT_TRUE(model.meshes[1].bitangents.empty());
}

TEST(Tangents, DegenerateTextureCoordinatesGiveZeroWithoutNaN)
{
    // In the first triangle all corners share one texture point, so the determinant is 0. In the
    // second it is 1e-20 * 1, which makes the raw tangent about 1e20 long; its square, 1e40, is
    // beyond the largest float of about 3.4e38.
    Model model;
    model.meshes.push_back(texturedTriangle(0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f));
    // A determinant of 1e-20: the raw tangent is too long to square.
    model.meshes.push_back(texturedTriangle(0, 0, 1e-20f, 0, 0, 1));
    model.computeTangents();
    for (const Mesh& mesh : model.meshes)
        for (size_t i = 0; i < 9; ++i) {
            EXPECT_FALSE(std::isnan(mesh.tangents[i]));
            EXPECT_FALSE(std::isnan(mesh.bitangents[i]));
        }
    // Only the first mesh must give exact zeros; for the second it is enough that no NaN appears.
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(model.meshes[0].tangents[i], 0.0f);
        EXPECT_EQ(model.meshes[0].bitangents[i], 0.0f);
    }
}

TEST(MeshOwnership, MovingHandsEverythingOverAndLeavesTheSourceEmpty)
{
    Mesh source = texturedTriangle(0, 0, 1, 0, 0, 1);
    source.name = "lid";
    source.materialIndex = 2;
    source.vertexBuffer = 7;   // a name only; nothing here deletes it without a context
    Mesh target(std::move(source));
    EXPECT_EQ(target.vertexBuffer, 7u);
    // The buffer name must leave the source, or two meshes would own the same buffer.
    EXPECT_EQ(source.vertexBuffer, 0u);
    EXPECT_EQ(target.vertexCount, 3);
    EXPECT_EQ(target.materialIndex, 2);
    EXPECT_EQ(target.name, "lid");
    EXPECT_EQ(target.positions.size(), 9u);
    EXPECT_EQ(source.vertexCount, 0);
    EXPECT_EQ(source.materialIndex, -1);
    EXPECT_TRUE(source.name.empty());
    EXPECT_TRUE(source.positions.empty() && source.normals.empty() && source.texCoords.empty());

    Mesh copy;
    copy.copyFrom(target);
    EXPECT_EQ(copy.positions, target.positions);
    // Unlike a move, copyFrom takes the arrays but not the buffer name, though target still holds
    // 7.
    EXPECT_EQ(copy.vertexBuffer, 0u);
}

TEST(ModelLifetime, SaysGoodbyeOncePerModel)
{
    // The models live in an inner scope so that their destructors have printed before the captured
    // text is read. The mesh and material in b must add no line of their own.
    testing::internal::CaptureStdout();
    {
        Model a;
        Model b;
        b.meshes.emplace_back();
        b.materials.emplace_back();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "unloading model\nunloading model\n");
}

}  // namespace
