// OBJ files are read without Assimp; the model must come out as Assimp's
// import made it: the same parts in the same order, the same triangles,
// normals (given or smooth), texture coordinates and materials.

#include "model/ModelLoader.h"
#include "support/GlTest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using model::Model;
using testing_support::makeTempDir;
using testing_support::writeFile;

// Four corners of a unit square and a point above it, with texture
// coordinates and two normals.
const char* const Corners = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 0.5 1\n"
                            "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                            "vn 0 0 1\nvn 0 1 0\n";

// Red has a texture option before a file name that contains a space, so the name cannot be taken
// as the first or the last word. Opacity comes once as d and twice as Tr, which counts the other
// way, and Grey gives a single number for its ambient colour.
const char* const Materials = "newmtl Red\nKa 0.1 0.2 0.3\nKd 0.4 0.5 0.6\nKs 0.7 0.8 0.9\nNs 50\nd 0.5\n"
                              "map_Kd -s 2 2 1 textures/red cover.png\n"
                              "newmtl Unused\nKd 1 1 1\n"
                              "newmtl Green\nKd 0 1 0\nTr 0.25\n"
                              "# the same as Green under another name\n"
                              "newmtl Lime\nKd 0 1 0\nTr 0.25\n"
                              "newmtl Grey\nKa 0.5\n";

// A failed ASSERT returns from this function only, so the calling test goes on with its next case.
// The size checks have to be fatal because the loops index both models with the expected sizes.
void expectSameModel(const Model& expected, const Model& actual, const std::string& what)
{
    ASSERT_EQ(actual.meshes.size(), expected.meshes.size()) << what;
    for (size_t i = 0; i < expected.meshes.size(); ++i) {
        const model::Mesh& e = expected.meshes[i];
        const model::Mesh& a = actual.meshes[i];
        const std::string part = what + ", part " + std::to_string(i);
        EXPECT_EQ(a.vertexCount, e.vertexCount) << part;
        EXPECT_EQ(a.materialIndex, e.materialIndex) << part;
        ASSERT_EQ(a.positions.size(), e.positions.size()) << part;
        ASSERT_EQ(a.normals.size(), e.normals.size()) << part;
        ASSERT_EQ(a.texCoords.size(), e.texCoords.size()) << part;
        // The first difference of each array says enough.
        auto firstDifference = [](const std::vector<float>& x, const std::vector<float>& y, float slack) {
            // The test is written as not within the slack, so a NaN in either array counts as a
            // difference; a plain greater-than comparison would let it pass.
            for (size_t k = 0; k < x.size(); ++k)
                if (!(std::fabs(x[k] - y[k]) <= slack))
                    return "at " + std::to_string(k) + ": " + std::to_string(x[k]) + " vs " + std::to_string(y[k]);
            // An empty string means no difference, so each EXPECT_EQ below prints the index and
            // both values when it fails.
            return std::string();
        };
        // Positions and texture coordinates must match exactly. Normals get a little slack.
        EXPECT_EQ(firstDifference(a.positions, e.positions, 0), "") << part << " positions";
        EXPECT_EQ(firstDifference(a.normals, e.normals, 1e-5f), "") << part << " normals";
        EXPECT_EQ(firstDifference(a.texCoords, e.texCoords, 0), "") << part << " texture coordinates";
    }
    ASSERT_EQ(actual.materials.size(), expected.materials.size()) << what;
    for (size_t i = 0; i < expected.materials.size(); ++i) {
        const model::Material& e = expected.materials[i];
        const model::Material& a = actual.materials[i];
        const std::string material = what + ", material " + std::to_string(i);
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(a.ambient[c], e.ambient[c]) << material;
            EXPECT_FLOAT_EQ(a.diffuse[c], e.diffuse[c]) << material;
            EXPECT_FLOAT_EQ(a.specular[c], e.specular[c]) << material;
        }
        EXPECT_FLOAT_EQ(a.transparency, e.transparency) << material;
        EXPECT_FLOAT_EQ(a.shininess, e.shininess) << material;
        EXPECT_EQ(a.twoSided, e.twoSided) << material;
        EXPECT_EQ(a.textureFile, e.textureFile) << material;
    }
}

TEST(ObjReader, ReadsAsAssimpDid)
{
    // Both readers get the same file, and Assimp's result is the expected side of the comparison.
    const std::string dir = makeTempDir("obj-reader");
    // The material file lies beside the models because mtllib names it without a folder. The
    // missing.mtl named by one case is not written.
    writeFile(dir + "/materials.mtl", Materials);
    // Negative indices count back from the latest entry: with five vertices -5 is the first and -1
    // the fifth, and with two normals -2 is the first. The concave quad turns inwards at its third
    // corner, so only the diagonal between corners 1 and 3 stays inside; the other would cover
    // ground outside it. The two dropped triangles each name one corner twice.
    struct Case {
        const char* what;
        std::string obj;
    } cases[] = {
        {"a triangle with everything", std::string(Corners) + "f 1/1/1 2/2/1 3/3/1\n"},
        {"positions only: smooth normals", std::string(Corners) + "f 1 2 5\nf 2 3 5\nf 3 4 5\nf 4 1 5\nf 1 3 2\n"},
        {"negative indices", std::string(Corners) + "f -5/-4 -4/-3 -1/-1\nf -4//-2 -3//-2 -1//-2\n"},
        {"quads", std::string(Corners) + "f 1/1 2/2 3/3 4/4\nf 4 3 2 1\n"},
        {"a concave quad", "v 0 0 0\nv 2 0 0\nv 0.5 0.5 0\nv 0 2 0\nf 1 2 3 4\n"},
        {"degenerate triangles dropped", std::string(Corners) + "f 1 2 3\nf 1 1 2\nf 2 3 2\n"},
        {"groups and objects", std::string(Corners) + "g first\nf 1 2 3\no second\nf 1 3 4\ng third\nf 1 2 5\n"},
        {"materials, used, unused and equal", std::string("mtllib materials.mtl\n") + Corners +
                                                  "usemtl Red\nf 1/1 2/2 3/3\nusemtl Green\nf 1 3 4\n"
                                                  "usemtl Lime\nf 1 2 5\nusemtl Grey\nf 2 3 5\n"},
        {"faces before the first material and runs joined",
         std::string("mtllib materials.mtl\n") + Corners +
             "f 1 2 5\nusemtl Red\nf 1 2 3\nusemtl Green\nf 1 3 4\nusemtl Red\nf 2 3 5\n"
             "g other\nf 3 4 5\nusemtl Grey\nf 4 1 5\nusemtl Red\nf 1 2 4\nusemtl Green\nf 2 3 4\n"},
        {"no material file", "mtllib missing.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Red\nf 1 2 3\n"},
        {"texture coordinates on some faces", std::string(Corners) + "f 1/1 2/2 3/3\nf 1 3 4\n"},
        {"smooth normals per group", std::string(Corners) + "g a\nf 1 2 5\ng b\nf 2 3 5\n"},
    };
    // Every case overwrites the same model.obj. If either reader refuses a file, the ASSERT ends
    // the whole test, and later cases are not run.
    for (const Case& c : cases) {
        const std::string path = dir + "/model.obj";
        writeFile(path, c.obj);
        Model assimp, ours;
        ASSERT_TRUE(model::importWithAssimp(path, assimp)) << c.what;
        ASSERT_TRUE(model::readObjFile(path, ours)) << c.what;
        expectSameModel(assimp, ours, c.what);
    }
}

// Polygons of more than four corners are clipped ear by ear, as Assimp
// did, though perhaps into other triangles: the same surface, every
// triangle facing the polygon's way (so the signed areas add up to its
// area only when none reaches outside), and normals facing that way too.
// On a concave one Assimp's smooth normals pointed to the back; only the
// convex one is compared with them.
TEST(ObjReader, LargerPolygonsCoverTheSameSurface)
{
    const std::string dir = makeTempDir("obj-polygon");
    // The areas come from simple shapes: the convex polygon is a unit square plus a triangle of
    // 0.5, the L is 2 + 1, and the C is a 3 by 3 square less a notch of 2 by 1. The last is the
    // same L listed clockwise, so its area is negative.
    struct Case {
        const char* what;
        const char* obj;
        double area;
    } cases[] = {
        {"convex", "v 0 0 0\nv 1 0 0\nv 2 0.5 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4 5\n", 1.5},
        {"concave, an L", "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\nv 1 2 0\nv 0 2 0\nf 1 2 3 4 5 6\n", 3},
        {"a C, from a corner that does not see the whole",
         "v 3 1 0\nv 1 1 0\nv 1 2 0\nv 3 2 0\nv 3 3 0\nv 0 3 0\nv 0 0 0\nv 3 0 0\nf 1 2 3 4 5 6 7 8\n", 7},
        {"an L the other way round", "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\nv 1 2 0\nv 0 2 0\nf 6 5 4 3 2 1\n", -3},
    };
    // Sums the signed areas in the xy plane, ignoring z: a triangle running counter-clockwise
    // counts as positive, so (0,0), (1,0), (0,1) gives 0.5 and the reverse order gives -0.5.
    auto area = [](const model::Mesh& mesh) {
        double sum = 0;
        // Each triangle takes nine floats of its own, as vertices are not shared. Adding 8 to t,
        // rather than subtracting it from the unsigned size, keeps an empty mesh from wrapping
        // round to a huge limit.
        for (size_t t = 0; t + 8 < mesh.positions.size(); t += 9) {
            const float* p = mesh.positions.data() + t;
            sum += 0.5 * ((p[3] - p[0]) * (p[7] - p[1]) - (p[4] - p[1]) * (p[6] - p[0]));
        }
        return sum;
    };
    for (const Case& c : cases) {
        writeFile(dir + "/model.obj", c.obj);
        Model assimp, ours;
        ASSERT_TRUE(model::importWithAssimp(dir + "/model.obj", assimp)) << c.what;
        ASSERT_TRUE(model::readObjFile(dir + "/model.obj", ours)) << c.what;
        // Both counts are fatal checks because meshes[0] is read from each model below.
        ASSERT_EQ(ours.meshes.size(), 1u) << c.what;
        ASSERT_EQ(assimp.meshes.size(), 1u) << c.what;
        // Cutting a polygon of n corners gives n - 2 triangles whichever ears are taken, so five
        // corners make 9 vertices and eight make 18.
        EXPECT_EQ(ours.meshes[0].vertexCount, assimp.meshes[0].vertexCount) << c.what;
        EXPECT_NEAR(area(assimp.meshes[0]), c.area, 1e-6) << c.what;
        EXPECT_NEAR(area(ours.meshes[0]), c.area, 1e-6) << c.what;
        const std::vector<float>& normals = ours.meshes[0].normals;
        for (size_t v = 0; v * 3 < normals.size(); ++v) {
            // The files give no normals, so these are computed ones. The order of the corners
            // decides the side: the clockwise L has to face -z.
            EXPECT_NEAR(normals[v * 3 + 2], c.area > 0 ? 1 : -1, 1e-6) << c.what << " vertex " << v;
            // The area serves as the mark of the convex case, and 1.5 is exact in binary. If that
            // case's area changes, this comparison is silently skipped.
            if (c.area == 1.5) {
                EXPECT_NEAR(normals[v * 3 + 2], assimp.meshes[0].normals[v * 3 + 2], 1e-6) << c.what;
            }
        }
        // The total alone is not enough. A fan from the first corner of the C gives -1, -1, 0, 3,
        // 4.5 and 1.5, which also adds up to 7 although two triangles are turned over and reach
        // outside.
        for (size_t t = 0; t < normals.size() / 9; ++t) {
            model::Mesh one;
            // Only the positions are filled in, as area reads nothing else of the mesh.
            one.positions.assign(ours.meshes[0].positions.begin() + std::ptrdiff_t(t * 9),
                                 ours.meshes[0].positions.begin() + std::ptrdiff_t(t * 9 + 9));
            // The product is positive when triangle and polygon have the same sign, so this works
            // for the clockwise L too; a triangle of no area fails as well.
            EXPECT_GT(area(one) * c.area, 0) << c.what << " triangle " << t;
        }
    }
}

TEST(ObjReader, RefusesWhatAssimpRefused)
{
    const std::string dir = makeTempDir("obj-refused");
    // Three vertices and a face that names a ninth. The next file has valid vertices but asks for
    // the fourth normal where there is one, so positions and normals are each tested for range on
    // their own.
    writeFile(dir + "/index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n");
    writeFile(dir + "/normal.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//4\n");
    // The last name is not written by this test, so opening it fails; the reader has to report
    // that by returning false, just as for a bad index.
    for (const char* name : {"/index.obj", "/normal.obj", "/missing.obj"}) {
        // A new model for each file, so nothing left by one refused read can affect the next.
        Model model;
        EXPECT_FALSE(model::readObjFile(dir + name, model)) << name;
    }
}

}  // namespace
