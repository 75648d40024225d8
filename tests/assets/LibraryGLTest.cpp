// The generated model library as the program meets it: every row loads
// through the model reader from the program folder, carries the parts its
// kind promises, lays whole, upright artwork on its dressable parts and has
// no surface turned inside out. The studio sphere map is there as well.

#include "image/DecodedImage.h"
#include "image/Png.h"
#include "model/ModelLoader.h"
#include "platform/Paths.h"
#include "render/ModelLibrary.h"

#include "support/GlTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using testing_support::GlTest;

namespace {

// These names are compared letter for letter with the material names, so a part renamed in a model
// must be renamed here as well.
const std::vector<std::string> BoxFaces = {"front", "back", "left", "right", "top", "bottom"};
const std::vector<std::string> CaseParts = {"front", "spine", "back", "case", "plastic"};
const std::vector<std::string> OpenCaseParts = {"front",       "spine",        "back",  "case", "plastic",
                                                "inside left", "inside right", "label", "disc"};
const std::vector<std::string> BookParts = {"front", "spine", "back", "pages"};

// The prefix brings its own trailing blank: prefixed("box ", {"front"}) gives "box front".
std::vector<std::string> prefixed(const std::string& prefix, const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& n : names)
        out.push_back(prefix + n);
    return out;
}

std::vector<std::string> joined(std::vector<std::vector<std::string>> lists) {
    std::vector<std::string> out;
    for (auto& l : lists)
        out.insert(out.end(), l.begin(), l.end());
    return out;
}

// The parts each row's kind promises (a model may have more).
std::map<int, std::vector<std::string>> promisedParts() {
    std::vector<std::string> bundle = joined({prefixed("box ", BoxFaces), {"case front", "case spine", "case back"},
                                              {"manual front", "manual back", "case", "plastic", "pages"}});
    std::map<int, std::vector<std::string>> parts = {
        {0, joined({BoxFaces, {"frame"}})},
        {6, bundle},
        {7, bundle},
        {8, {"bezel", "body", "buttons", "camera", "screen"}},
        {9, {"bezel", "body", "buttons", "camera", "screen"}},
        {15, {"front", "back", "spine", "top", "bottom", "case 1 spine", "case 2 spine", "case 3 spine", "case",
              "plastic"}},
        {18, OpenCaseParts},
        {19, OpenCaseParts},
        {20, OpenCaseParts},
        {21, {"screen", "bezel", "back", "stand"}},
        {22, BookParts},
        {23, joined({BookParts, {"inside", "page"}})},
        {24, joined({prefixed("book 1 ", {"front", "spine", "back"}), prefixed("book 2 ", {"front", "spine", "back"}),
                     prefixed("book 3 ", {"front", "spine", "back"}), {"pages"}})},
        {25, joined({prefixed("book 1 ", {"front", "spine", "back"}), prefixed("book 4 ", {"front", "spine", "back"}),
                     {"pages"}})},
        {26, {"label", "lid", "base"}},
    };
    // Together with the rows listed above, these two loops fill rows 0 to 26, which makes 27. The
    // first test compares that count with render::LibrarySize.
    for (int row = 1; row <= 5; ++row)
        parts[row] = BoxFaces;
    for (int row : {10, 11, 12, 13, 14, 16, 17})
        parts[row] = CaseParts;
    return parts;
}

// The library, loaded once for the whole program (the GL context is shared).
model::ModelList& library() {
    static model::ModelList models;
    static bool loaded = false;
    if (!loaded) {
        // Set before loading, so that a row that fails is not tried again by each later test.
        loaded = true;
        for (int row = 0; row < render::LibrarySize; ++row) {
            model::ModelList one;
            // A row that does not load still gets an entry, a null one. This keeps the position in
            // the list equal to the library row, which row() depends on.
            if (model::loadModelFile(render::ModelLibrary::resolvedPath(row), one))
                models.push_back(std::move(one.back()));
            else
                models.push_back(nullptr);
        }
    }
    return models;
}

// Gives the first exact match, or -1 for none, which callers have to rule out before using it as
// an index.
int materialIndex(const model::Model& m, const std::string& name) {
    for (size_t i = 0; i < m.materials.size(); ++i) {
        if (m.materials[i].name == name)
            return int(i);
    }
    return -1;
}

// The range starts inverted, low above high, so that the first vertex sets both ends. While
// vertices is 0 the ends still hold these start values and mean nothing, so check the count first.
struct UvRange {
    float lo[2] = {1e9f, 1e9f};
    float hi[2] = {-1e9f, -1e9f};
    size_t vertices = 0;
};

UvRange uvRange(const model::Model& m, int material) {
    UvRange r;
    for (const model::Mesh& mesh : m.meshes) {
        if (mesh.materialIndex != material)
            continue;
        // Coordinates lie in s, t pairs; testing v + 1 keeps both reads inside the array, also
        // when it is empty.
        for (size_t v = 0; v + 1 < mesh.texCoords.size(); v += 2) {
            for (int c = 0; c < 2; ++c) {
                r.lo[c] = std::min(r.lo[c], mesh.texCoords[v + c]);
                r.hi[c] = std::max(r.hi[c], mesh.texCoords[v + c]);
            }
            ++r.vertices;
        }
    }
    return r;
}

class LibraryGLTest : public GlTest {
protected:
    // Null for a row that failed to load, so each test asserts the pointer before using it. The
    // first call loads the whole library, which is why it is reached through the GL fixture.
    const model::Model* row(int index) {
        const auto& models = library();
        return models[size_t(index)].get();
    }
};

TEST_F(LibraryGLTest, EveryRowLoadsWithThePartsItsKindPromisesAndTheirArtwork) {
    auto promised = promisedParts();
    // Stops when a library row has no promised list. Otherwise promised[r] would quietly insert an
    // empty one, and the row would pass with no part checked.
    ASSERT_EQ(promised.size(), size_t(render::LibrarySize));
    for (int r = 0; r < render::LibrarySize; ++r) {
        SCOPED_TRACE(std::string(render::ModelLibrary::entry(r).name));
        const model::Model* m = row(r);
        ASSERT_NE(m, nullptr) << render::ModelLibrary::resolvedPath(r);
        EXPECT_TRUE(model::hasUsableGeometry(*m));
        for (const std::string& part : promised[r])
            EXPECT_GE(materialIndex(*m, part), 0) << "no part " << part;
        for (const model::Material& mat : m->materials) {
            // Every picture a model names lies beside it and decodes.
            if (!mat.textureFile.empty()) {
                EXPECT_TRUE(mat.texture.loaded) << mat.name << ": " << mat.textureFile;
            }
        }
    }
}

TEST_F(LibraryGLTest, ArtworkSpansEachDressablePartInsideTheImage) {
    for (int r = 0; r < render::LibrarySize; ++r) {
        const model::Model* m = row(r);
        ASSERT_NE(m, nullptr);
        for (size_t i = 0; i < m->materials.size(); ++i) {
            // A material that names no picture has no artwork to measure.
            if (m->materials[i].textureFile.empty())
                continue;
            SCOPED_TRACE(std::string(render::ModelLibrary::entry(r).name) + " / " + m->materials[i].name);
            UvRange uv = uvRange(*m, int(i));
            ASSERT_GT(uv.vertices, 0u);
            for (int c = 0; c < 2; ++c) {
                // On each axis the low end must fall in 0 to 0.02 and the high end in 0.98 to 1. A
                // part using 0.1 to 0.9 would crop its picture, and one reaching 1.2 would run
                // past the edge.
                EXPECT_GE(uv.lo[c], 0.0f);
                EXPECT_LE(uv.hi[c], 1.0f);
                // The whole picture is used (a disc label leaves the corners of its square).
                EXPECT_LE(uv.lo[c], 0.02f);
                EXPECT_GE(uv.hi[c], 0.98f);
            }
        }
    }
}

// Seen from where a part faces, its picture runs left to right and bottom
// to top: s grows along `right`, t along +y.
TEST_F(LibraryGLTest, ArtworkLiesUprightOnThePartsFacingTheViewer) {
    // `facing` is the part's outward direction and `right` the viewer's right when looking at it
    // from there. In front that is +x. From behind, +x runs to the viewer's left, so the back has
    // -x; seen from -x, the left side has +z.
    struct Case {
        int row;
        const char* part;
        float facing[3];
        float right[3];
    } cases[] = {
        {0, "front", {0, 0, 1}, {1, 0, 0}},   {0, "back", {0, 0, -1}, {-1, 0, 0}},
        {1, "front", {0, 0, 1}, {1, 0, 0}},   {1, "left", {-1, 0, 0}, {0, 0, 1}},
        {1, "right", {1, 0, 0}, {0, 0, -1}},  {4, "back", {0, 0, -1}, {-1, 0, 0}},
        {8, "screen", {0, 0, 1}, {1, 0, 0}},  {10, "front", {0, 0, 1}, {1, 0, 0}},
        {10, "spine", {-1, 0, 0}, {0, 0, 1}}, {10, "back", {0, 0, -1}, {-1, 0, 0}},
        {17, "front", {0, 0, 1}, {1, 0, 0}},  {21, "screen", {0, 0, 1}, {1, 0, 0}},
        {22, "front", {0, 0, 1}, {1, 0, 0}},  {22, "spine", {-1, 0, 0}, {0, 0, 1}},
        {22, "back", {0, 0, -1}, {-1, 0, 0}}, {26, "label", {0, 0, 1}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(render::ModelLibrary::entry(c.row).name) + " / " + c.part);
        const model::Model* m = row(c.row);
        ASSERT_NE(m, nullptr);
        int mat = materialIndex(*m, c.part);
        ASSERT_GE(mat, 0);
        // Covariance of the texture coordinates with the directions, over the
        // vertices that face the viewer.
        double n = 0, ms = 0, mt = 0, mx = 0, my = 0, sx = 0, ty = 0;
        std::vector<std::array<double, 4>> samples;
        for (const model::Mesh& mesh : m->meshes) {
            if (mesh.materialIndex != mat || mesh.texCoords.empty())
                continue;
            for (int v = 0; v < mesh.vertexCount; ++v) {
                const float* p = &mesh.positions[size_t(v) * 3];
                const float* nn = &mesh.normals[size_t(v) * 3];
                // For unit vectors, 0.5 is the cosine of 60 degrees. This keeps the face itself
                // and drops rims and rear sides that share its material.
                if (nn[0] * c.facing[0] + nn[1] * c.facing[1] + nn[2] * c.facing[2] < 0.5f)
                    continue;
                double along = p[0] * c.right[0] + p[1] * c.right[1] + p[2] * c.right[2];
                samples.push_back({mesh.texCoords[size_t(v) * 2], mesh.texCoords[size_t(v) * 2 + 1], along, p[1]});
            }
        }
        // With too few vertices the sums below would say little about the direction, and with none
        // the means would divide by zero.
        ASSERT_GT(samples.size(), 3u);
        for (auto& s : samples) {
            ms += s[0], mt += s[1], mx += s[2], my += s[3];
            ++n;
        }
        ms /= n, mt /= n, mx /= n, my /= n;
        for (auto& s : samples) {
            // Only the sign counts, so the sum is not divided by n. With s at 0 and 1 on positions
            // -1 and 1, it is (-0.5)(-1) + (0.5)(1) = 1; a mirrored picture gives -1.
            sx += (s[0] - ms) * (s[2] - mx);
            ty += (s[1] - mt) * (s[3] - my);
        }
        EXPECT_GT(sx, 0.0) << "mirrored";
        EXPECT_GT(ty, 0.0) << "upside down";
    }
}

// A face wound the wrong way round vanishes where the renderer culls back
// faces. Drawn with culling, every model must cover exactly what it covers
// without, from every side.
TEST_F(LibraryGLTest, NoSurfaceIsTurnedInsideOut) {
    constexpr int Size = 160;
    useViewTarget(Size, Size);
    const float views[][3] = {{0, 0, 1},  {0, 0, -1}, {1, 0, 0},   {-1, 0, 0},  {0, 1, 0},
                              {0, -1, 0}, {1, 1, 1},  {-1, 0.5f, 1}, {1, -1, -1}, {-1, 1, -1}};
    // Draws the model in flat white on black and returns the number of lit pixels, with or without
    // back faces.
    auto coverage = [&](const model::Model& m, const float dir[3], bool cull) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // The corner of a box from -1 to 1 is about 1.73 from its centre, so 1.8 holds it from
        // every direction. In a parallel projection the eye's distance does not alter the size.
        glOrtho(-1.8, 1.8, -1.8, 1.8, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        double up[3] = {0, 1, 0};
        // Looking along the y axis, the usual up vector would be parallel to the view and
        // gluLookAt could not build its axes, so -z takes its place.
        if (std::fabs(dir[1]) > 0.9f)
            up[1] = 0, up[2] = -1;
        gluLookAt(dir[0] * 4, dir[1] * 4, dir[2] * 4, 0, 0, 0, up[0], up[1], up[2]);
        glDisable(GL_LIGHTING);
        // Without the depth test no triangle hides another, so the count is the area touched by
        // any of them, whatever their order.
        glDisable(GL_DEPTH_TEST);
        glFrontFace(GL_CCW);
        glCullFace(GL_BACK);
        if (cull)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
        glColor3f(1, 1, 1);
        glEnableClientState(GL_VERTEX_ARRAY);
        for (const model::Mesh& mesh : m.meshes) {
            glVertexPointer(3, GL_FLOAT, 0, mesh.positions.data());
            glDrawArrays(GL_TRIANGLES, 0, mesh.vertexCount);
        }
        glDisableClientState(GL_VERTEX_ARRAY);
        // Switched off again because the GL context is shared with later drawing.
        glDisable(GL_CULL_FACE);
        // At four bytes per pixel, each row is a multiple of GL's default 4-byte packing, so the
        // rows follow one another without padding.
        std::vector<uint8_t> px(size_t(Size) * Size * 4);
        glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int covered = 0;
        for (size_t i = 0; i < px.size(); i += 4)
            covered += px[i] > 0 ? 1 : 0;
        return covered;
    };
    for (int r = 0; r < render::LibrarySize; ++r) {
        const model::Model* m = row(r);
        ASSERT_NE(m, nullptr);
        for (const auto& dir : views) {
            SCOPED_TRACE(std::string(render::ModelLibrary::entry(r).name) + " seen from " + std::to_string(dir[0]) +
                         "," + std::to_string(dir[1]) + "," + std::to_string(dir[2]));
            int all = coverage(*m, dir, false);
            // Culling takes pixels away and adds none. On a closed, rightly wound surface, a pixel
            // covered by a back face is covered by a front face too, so both counts agree; a
            // reversed triangle leaves a hole.
            int front = coverage(*m, dir, true);
            // Rules out an empty view, where both counts would be 0 and the comparison would pass.
            // The tolerance below is 20 pixels for a count of 10000, and 3 for counts under 2000.
            ASSERT_GT(all, 100);
            // Rasterising shared edges may differ by a pixel here and there.
            EXPECT_LE(all - front, std::max(3, all / 500));
        }
    }
}

TEST_F(LibraryGLTest, PhoneCasingComesFirstForTheModelPageAdjustments) {
    // The Model page tunes materials 0, 1 and 2 of the phones: the front
    // glass around the screen, the casing and the keys.
    for (int r : {8, 9}) {
        const model::Model* m = row(r);
        ASSERT_NE(m, nullptr);
        // Asserted before the indexing below, which would otherwise read past the end of a shorter
        // list.
        ASSERT_GE(m->materials.size(), 3u);
        EXPECT_EQ(m->materials[0].name, "bezel");
        EXPECT_EQ(m->materials[1].name, "body");
        EXPECT_EQ(m->materials[2].name, "buttons");
    }
}

TEST_F(LibraryGLTest, CasesAndFrameAreClearPlastic) {
    for (int r : {0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}) {
        const model::Model* m = row(r);
        ASSERT_NE(m, nullptr);
        // Row 0 has its clear part under the name "frame", the cases theirs under "plastic". The
        // value must lie strictly between 0 and 1, so neither end of the range passes.
        int mat = materialIndex(*m, r == 0 ? "frame" : "plastic");
        ASSERT_GE(mat, 0) << r;
        EXPECT_LT(m->materials[size_t(mat)].transparency, 1.0f) << r;
        EXPECT_GT(m->materials[size_t(mat)].transparency, 0.0f) << r;
    }
}

TEST(SphereMap, IsASquareStudioPictureWithLightsAndShadow) {
    std::string path = platform::resolveProgramPath("./textures/sphere_map.png");
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    image::DecodedImage img;
    bool ok = image::decodePngFile(f, img);
    // Closed before the result is asserted, because a failing ASSERT_TRUE leaves the test at once
    // and would leave the file open.
    std::fclose(f);
    ASSERT_TRUE(ok);
    EXPECT_EQ(img.width, img.height);
    EXPECT_GE(img.width, 256);
    EXPECT_LE(img.width, 512);
    // Whatever is not RGBA counts as three bytes here; the next line stops the test for formats
    // other than these two before the number is used.
    int channels = img.format == GL_RGBA ? 4 : 3;
    ASSERT_EQ(img.format == GL_RGB || img.format == GL_RGBA, true);
    int bright = 0, dark = 0;
    for (size_t i = 0; i + 2 < img.pixels.size(); i += size_t(channels)) {
        // The plain average of red, green and blue; alpha plays no part.
        int v = (img.pixels[i] + img.pixels[i + 1] + img.pixels[i + 2]) / 3;
        bright += v > 230;
        dark += v < 40;
    }
    size_t total = img.pixels.size() / size_t(channels);
    // A picture of 256 by 256 has 65536 pixels, so more than 655 must be brighter than 230 and
    // more than 6553 darker than 40.
    EXPECT_GT(bright, int(total / 100)) << "no lights to reflect";
    EXPECT_GT(dark, int(total / 10)) << "no dark floor";
    // Outside the disc the rim's colour continues, so filtering finds no black seam.
    EXPECT_GT(img.pixels[0], 10);
}

}  // namespace
