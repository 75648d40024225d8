// The 3DS reader: what lib3ds's records become, in the file's order, and the
// files it refuses before lib3ds ever sees them.

#include "model/Fixtures.h"
#include "model/ModelLoader.h"
#include "model/ThreeDsChunks.h"
#include "support/GlTest.h"

#include <lib3ds/mesh.h>
#include <lib3ds/vector.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <functional>

namespace {

using namespace model_fixtures;
using model::Model;

// Encodes the fixture to 3DS bytes in memory and reads them back. A function that returns a value
// cannot use ASSERT, so a failed read is only recorded and the model still comes back, perhaps
// empty; check its mesh count before indexing into it.
std::unique_ptr<Model> readFixture(const File3ds& file)
{
    Bytes bytes = bytes3ds(file);
    auto model = std::make_unique<Model>();
    EXPECT_TRUE(!bytes.empty() && model::read3dsData(bytes.data(), bytes.size(), *model));
    return model;
}

void expectVector(const float* actual, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual[0], x, tolerance);
    EXPECT_NEAR(actual[1], y, tolerance);
    EXPECT_NEAR(actual[2], z, tolerance);
}

TEST(ThreeDsReader, KeepsTheFileOrderAndSplitsMeshesByMaterial)
{
    auto modelOwner = readFixture(twoMaterialBox());
    Model& model = *modelOwner;

    // "Screen" comes before "Body" in the file, though lib3ds sorts it after;
    // the third material belongs to the faces that had none.
    ASSERT_EQ(model.materials.size(), 3u);
    EXPECT_EQ(model.materials[0].name, "Screen");
    EXPECT_EQ(model.materials[0].textureFile, "screen.png");
    EXPECT_EQ(model.materials[1].name, "Body");
    EXPECT_EQ(model.materials[2].name, "");

    // Buckets in order: no material, material 0, material 1.
    ASSERT_EQ(model.meshes.size(), 3u);
    EXPECT_EQ(model.meshes[0].materialIndex, 2);
    EXPECT_EQ(model.meshes[0].vertexCount, 3);
    EXPECT_EQ(model.meshes[1].materialIndex, 0);
    EXPECT_EQ(model.meshes[1].vertexCount, 3);
    EXPECT_EQ(model.meshes[2].materialIndex, 1);
    EXPECT_EQ(model.meshes[2].vertexCount, 6);
    for (const model::Mesh& mesh : model.meshes) {
        EXPECT_EQ(mesh.name, "Box");
        EXPECT_EQ(mesh.texCoords.size(), size_t(mesh.vertexCount) * 2);
        EXPECT_EQ(mesh.normals.size(), size_t(mesh.vertexCount) * 3);
    }

    // Faces in file order within a bucket; z-up (x, y, z) becomes (x, z, -y),
    // and the "$$$DUMMY" node with its pivot at (5, 5, 5) moves nothing.
    const float* body = model.meshes[2].positions.data();
    expectVector(body + 3, 2, 0, 0);   // point 1 of face 0
    expectVector(body + 6, 2, 0, -1);  // point 2 of face 0
    // Three corners of three floats make 9 per triangle, so + 9 skips the bucket's first face and
    // + 6 two corners of the next. File point (0, 0, 4) lands at (0, 4, 0).
    expectVector(body + 9 + 6, 0, 4, 0);   // point 4 of face 3
    const float* uv = model.meshes[1].texCoords.data();
    EXPECT_FLOAT_EQ(uv[2], 1.0f);   // texel of point 2, unchanged
    EXPECT_FLOAT_EQ(uv[3], 1.0f);
}

TEST(ThreeDsReader, ConvertsShininessTransparencyAndColours)
{
    struct Case {
        float shininess, transparency;
        bool twoSided;
        float wantShininess, wantTransparency;
    };
    // Shininess scales by 128, so 0.5 gives 64 and 1.0 gives 128, but 0.1 would give 12.8 and the
    // wanted 20 shows that low values are raised. Transparency is inverted: 0.25 in the file
    // becomes 1 - 0.25 = 0.75 in the model.
    const Case cases[] = {{0.1f, 0.25f, true, 20, 0.75f}, {0.5f, 0, false, 64, 1}, {1.0f, 1, false, 128, 0}};
    File3ds file;
    for (const Case& c : cases) {
        Material3ds m;
        m.name = "M" + std::to_string(file.materials.size());
        m.shininess = c.shininess;
        m.transparency = c.transparency;
        m.twoSided = c.twoSided;
        m.ambient = {0.1f, 0.2f, 0.3f};
        file.materials.push_back(m);
    }
    file.meshes = {quad("Q", "M0")};
    auto modelOwner = readFixture(file);
    Model& model = *modelOwner;
    ASSERT_EQ(model.materials.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const model::Material& m = model.materials[i];
        EXPECT_NEAR(m.shininess, cases[i].wantShininess, 1e-4f);
        EXPECT_NEAR(m.transparency, cases[i].wantTransparency, 1e-6f);
        EXPECT_EQ(m.twoSided, cases[i].twoSided ? 1 : 0);
        // The file keeps 8 bits per colour channel.
        EXPECT_NEAR(m.ambient[0], 0.1f, 1.0f / 255);
        EXPECT_NEAR(m.ambient[2], 0.3f, 1.0f / 255);
        EXPECT_EQ(m.ambient[3], 1.0f);
        EXPECT_EQ(m.diffuse[3], 1.0f);
        EXPECT_EQ(m.colour[0], 1.0f);   // not in the file: default
        EXPECT_EQ(m.envStrength, 0.0f);
    }
}

TEST(ThreeDsReader, GivesEachMaterialLessMeshADefaultMaterialInFileOrder)
{
    File3ds file;
    // The names run against alphabetical order, so a reader that followed a sorted list would put
    // Abe first. Each mesh gets a default material of its own, not a shared one, hence two
    // materials.
    file.meshes = {quad("Zed", ""), quad("Abe", "", 1)};
    auto modelOwner = readFixture(file);
    Model& model = *modelOwner;
    ASSERT_EQ(model.meshes.size(), 2u);
    EXPECT_EQ(model.meshes[0].name, "Zed");
    EXPECT_EQ(model.meshes[1].name, "Abe");
    ASSERT_EQ(model.materials.size(), 2u);
    EXPECT_EQ(model.meshes[0].materialIndex, 0);
    EXPECT_EQ(model.meshes[1].materialIndex, 1);
    EXPECT_EQ(model.materials[1].shininess, 128.0f);
}

TEST(ThreeDsReader, MovesMeshesToTheirNodePivots)
{
    // The mesh's own matrix turns 90 degrees about z, so the pivot (1, 0, 0)
    // moves the points by M * -pivot = (0, -1, 0).
    File3ds file;
    Mesh3ds turned = quad("Turned", "");
    // Four groups of four, an axis each and then the origin: x goes to (0, 1, 0), y to (-1, 0, 0),
    // z stays and nothing is translated.
    turned.matrix = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Mesh3ds plain = quad("Plain", "");
    Node3ds byInstance;
    byInstance.name = "Holder";
    // The instance name picks the mesh here: no mesh is called Holder, so matching by node name
    // alone would leave Turned where it was.
    byInstance.instance = "Turned";
    byInstance.pivot = {1, 0, 0};
    byInstance.id = 0;
    Node3ds byName;
    byName.name = "Plain";
    byName.pivot = {0, 0, 2};
    byName.id = 1;
    Node3ds missing;
    missing.name = "Nothing";
    missing.pivot = {9, 9, 9};
    missing.id = 2;
    file.meshes = {turned, plain};
    file.nodes = {byInstance, byName, missing};
    auto modelOwner = readFixture(file);
    Model& model = *modelOwner;
    ASSERT_EQ(model.meshes.size(), 2u);
    expectVector(model.meshes[0].positions.data(), 0, 0, 1);   // (0, -1, 0) in file axes
    expectVector(model.meshes[1].positions.data(), 0, -2, 0);  // (0, 0, -2) in file axes
}

// A roof: two slopes meeting at a ridge, all in one smoothing group or none.
File3ds roof(uint32_t smoothing)
{
    Mesh3ds m;
    m.name = "Roof";
    // Points 2 and 3 form the ridge. In file axes the near slope faces (0, -h, h) and the far one
    // (0, h, h), with h = sqrt(0.5); the axis change turns the near one into (0, h, h).
    m.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 1}, {1, 2, 0}, {0, 2, 0}};
    m.faces = {{0, 1, 2, "", smoothing}, {0, 2, 3, "", smoothing}, {3, 2, 4, "", smoothing},
               {3, 4, 5, "", smoothing}};
    File3ds file;
    file.meshes = {m};
    return file;
}

TEST(ThreeDsReader, AveragesNormalsWithinSmoothingGroups)
{
    const float h = std::sqrt(0.5f);
    // Point 2 belongs to two near faces and one far face. Summing all three normals would lean
    // towards the near side, (0, 3h, h) after the axis change, so straight up is right only when
    // equal normals count once.
    auto smoothOwner = readFixture(roof(1));
    Model& smooth = *smoothOwner;
    auto flatOwner = readFixture(roof(0));
    Model& flat = *flatOwner;
    ASSERT_EQ(smooth.meshes.size(), 1u);
    // Corner 2 of face 0 sits on the ridge: straight up when smoothed, the
    // slope's own normal when not (both after the change to y-up).
    expectVector(smooth.meshes[0].normals.data() + 6, 0, 1, 0);
    expectVector(flat.meshes[0].normals.data() + 6, 0, h, h);
    expectVector(smooth.meshes[0].normals.data(), 0, h, h);   // corner 0: only the near slope
    EXPECT_TRUE(smooth.meshes[0].texCoords.empty());
}

TEST(ThreeDsReader, OwnNormalsMatchTheLibraryAndLoadVerticesWithManyFaces)
{
    // A fan whose rim goes up and down, with mixed smoothing groups.
    const int segments = 100;
    // The mesh belongs to this test and is released by lib3ds_mesh_free below, once both
    // computations have written into vectors of their own. The extra point, index 100, is the hub
    // that all the faces share.
    Lib3dsMesh* mesh = lib3ds_mesh_new("Fan");
    lib3ds_mesh_new_point_list(mesh, segments + 1);
    for (int i = 0; i < segments; ++i) {
        float a = 6.2831853f * i / segments;
        mesh->pointL[i].pos[0] = std::cos(a);
        mesh->pointL[i].pos[1] = std::sin(a);
        mesh->pointL[i].pos[2] = 0.3f * float(i % 3);
    }
    lib3ds_mesh_new_face_list(mesh, segments);
    // Smoothing values are bit masks: 3 shares a bit with both 1 and 2, while 1 and 2 share none,
    // and 0 joins nothing. Cycling through them mixes these pairings round the hub.
    const uint32_t groups[] = {1, 1, 2, 3, 0};
    for (int i = 0; i < segments; ++i) {
        Lib3dsFace& f = mesh->faceL[i];
        f.points[0] = Lib3dsWord(segments);
        f.points[1] = Lib3dsWord(i);
        f.points[2] = Lib3dsWord((i + 1) % segments);
        f.smoothing = groups[i % 5];
        // lib3ds averages the normals stored in the faces, and a mesh built by hand has only those
        // written here, so this must come before both computations.
        lib3ds_vector_normal(f.normal, mesh->pointL[f.points[0]].pos, mesh->pointL[f.points[1]].pos,
                             mesh->pointL[f.points[2]].pos);
    }
    // Nine floats a face: three corners of one three-float Lib3dsVector each. A failing entry 31
    // is thus face 3, corner 1, y.
    std::vector<float> library(size_t(segments) * 9), own(size_t(segments) * 9);
    lib3ds_mesh_calculate_normals(mesh, reinterpret_cast<Lib3dsVector*>(library.data()));
    model::detail::cornerNormals(mesh, reinterpret_cast<Lib3dsVector*>(own.data()));
    lib3ds_mesh_free(mesh);
    for (size_t i = 0; i < library.size(); ++i)
        ASSERT_FLOAT_EQ(own[i], library[i]) << "entry " << i;

    // A cone of 200 faces around its apex: more distinct normals at one
    // vertex than lib3ds's own computation holds.
    Mesh3ds cone;
    cone.name = "Cone";
    for (int i = 0; i < 200; ++i) {
        float a = 6.2831853f * i / 200;
        cone.points.push_back({std::cos(a), std::sin(a), 0});
        // Index 200 is the apex, which is pushed only after the 200 rim points. It comes first in
        // each face, so the model's first normal is the apex's. The even ring of slopes cancels
        // out sideways and leaves straight up, (0, 1, 0) after the axis change.
        cone.faces.push_back({200, uint16_t(i), uint16_t((i + 1) % 200), "", 1});
    }
    cone.points.push_back({0, 0, 1});
    File3ds file;
    file.meshes = {cone};
    auto modelOwner = readFixture(file);
    Model& model = *modelOwner;
    ASSERT_EQ(model.meshes.size(), 1u);
    expectVector(model.meshes[0].normals.data(), 0, 1, 0, 1e-4f);   // the apex corner of face 0
}

// --- Files broken on purpose, built chunk by chunk ---

Bytes chunk(uint16_t id, const Bytes& body)
{
    // A chunk header is 6 bytes, a 16-bit id and a 32-bit size, low byte first. The size counts
    // the header too: Points has a body of 2 + 36 = 38 bytes and claims 44.
    Bytes out{uint8_t(id), uint8_t(id >> 8), 0, 0, 0, 0};
    putLe32(out, 2, uint32_t(body.size() + 6));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes name(const std::string& text)
{
    Bytes out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

Bytes words(std::initializer_list<unsigned> values)
{
    Bytes out;
    for (unsigned v : values)
        out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
    return out;
}

Bytes floats(std::initializer_list<float> values)
{
    Bytes out;
    for (float f : values) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        out.insert(out.end(), {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)});
    }
    return out;
}

const Bytes Points = chunk(0x4110, words({3}) + floats({0, 0, 0, 1, 0, 0, 0, 1, 0}));

// Nests the chunks as root 0x4D4D, 0x3D3D, object 0x4000 and mesh 0x4100. Empty points leave out
// the point chunk. The outer sizes are computed from whatever is passed in, so a case can damage
// one inner part alone.
Bytes triangleFile(const Bytes& faces, const Bytes& points = Points, const Bytes& extra = {})
{
    Bytes object = chunk(0x4000, name("Tri") + chunk(0x4100, points + faces + extra));
    return chunk(0x4D4D, chunk(0x3D3D, object));
}

// Each three corners are followed by a flags word of 0, so {0, 1, 2} is written as 1, 0, 1, 2, 0
// with the face count in front. Groups are chunks nested inside the face chunk, after that list.
Bytes faceArray(std::initializer_list<unsigned> corners, const Bytes& groups = {})
{
    return chunk(0x4120, words({unsigned(corners.size() / 3)}) + [&] {
        Bytes out;
        size_t i = 0;
        for (unsigned c : corners) {
            out = out + words({c});
            if (++i % 3 == 0)
                out = out + words({0});
        }
        return out;
    }() + groups);
}

// The id and the parent link sit in separate chunks; two zero flag words stand between name and
// parent. A parent of 65535 marks a node at the top of the tree.
Bytes node(unsigned id, unsigned parent)
{
    return chunk(0xB002, chunk(0xB030, words({id})) + chunk(0xB010, name("N") + words({0, 0, parent})));
}

Bytes withNodes(const Bytes& nodes)
{
    Bytes object = chunk(0x4000, name("Tri") + chunk(0x4100, Points + faceArray({0, 1, 2})));
    return chunk(0x4D4D, chunk(0x3D3D, object) + chunk(0xB000, nodes));
}

TEST(ThreeDsReader, RefusesBrokenFilesBeforeLib3dsReadsThem)
{
    // The intact file is 88 bytes, with size fields at 2 (root), 8 (0x3D3D) and 14 (object), each
    // two bytes into its header. The object claims 76; overshoot raises that to 88, past the
    // 82-byte chunk that holds it.
    const Bytes good = triangleFile(faceArray({0, 1, 2}));
    Bytes truncated(good.begin(), good.end() - 5);
    Bytes zeroRoot = good;
    putLe32(zeroRoot, 2, 0);
    Bytes zeroChild = good;
    putLe32(zeroChild, 8, 0);   // MDATA
    Bytes overshoot = good;
    putLe32(overshoot, 14, uint32_t(good.size()));   // the object claims more than MDATA holds
    Bytes junkTail = chunk(0x4D4D, chunk(0x3D3D, Bytes{1, 2, 3}));
    Bytes hugeChild = good;
    // A bounds check that added this size to an offset in 32 bits would wrap, 6 + 0xFFFFFFFF
    // giving 5, and let the chunk through.
    putLe32(hugeChild, 8, 0xFFFFFFFFu);
    Bytes hugeRoot = good;
    putLe32(hugeRoot, 2, 0xFFFFFFFFu);
    Bytes random;
    for (int i = 0; i < 200; ++i)
        random.push_back(uint8_t(i * 37 + 11));

    struct Case {
        const char* what;
        Bytes bytes;
        bool ok;
    };
    // The intact entry shows that the builders make an acceptable file, so the refusals come from
    // the damage. Counts are held against the bytes present: two faces need 8 bytes of smoothing
    // groups, and that case gives 4.
    const Case cases[] = {
        {"the intact file", good, true},
        {"truncated", truncated, false},
        {"root of size 0", zeroRoot, false},
        {"chunk of size 0", zeroChild, false},
        {"chunk past its parent", overshoot, false},
        {"partial header at the end of a container", junkTail, false},
        {"chunk of 0xFFFFFFFF bytes", hugeChild, false},
        {"root of 0xFFFFFFFF bytes", hugeRoot, false},
        {"point count 65535 in a short array",
         triangleFile(faceArray({0, 1, 2}), chunk(0x4110, words({65535}) + floats({0, 0, 0, 1, 0, 0, 0, 1, 0}))), false},
        {"material group of 65535 faces", triangleFile(faceArray({0, 1, 2}, chunk(0x4130, name("M") + words({65535, 0})))),
         false},
        {"face naming vertex 3 of 3", triangleFile(faceArray({0, 1, 3})), false},
        {"faces without points", triangleFile(faceArray({0, 1, 2}), Bytes{}), false},
        {"point array shorter than its count", triangleFile(faceArray({0, 1, 2}), chunk(0x4110, words({3}) + floats({0, 0, 0}))), false},
        {"material group naming face 1 of 1",
         triangleFile(faceArray({0, 1, 2}, chunk(0x4130, name("M") + words({1, 1})))), false},
        {"smoothing list shorter than the faces",
         triangleFile(faceArray({0, 1, 2, 0, 2, 1}, chunk(0x4150, Bytes(4, 0)))), false},
        // Read without them: the mesh keeps its geometry.
        {"texture coordinates for fewer points than a face uses",
         triangleFile(faceArray({0, 1, 2}), Points, chunk(0x4140, words({2}) + floats({0, 0, 1, 1}))), true},
        {"object name without its end", chunk(0x4D4D, chunk(0x3D3D, chunk(0x4000, Bytes(70, 'x')))), false},
        {"node that is its own parent", withNodes(node(4, 4)), false},
        {"nodes that are each other's parent", withNodes(node(1, 2) + node(2, 1)), false},
        {"two nodes with one id", withNodes(node(1, 65535) + node(1, 65535)), false},
        {"a child before its parent", withNodes(node(2, 1) + node(1, 65535)), true},
        {"no 3DS root", random, false},
        {"empty", Bytes{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model model;
        EXPECT_EQ(model::read3dsData(c.bytes.data(), c.bytes.size(), model), c.ok);
    }
}

TEST(ThreeDsReader, RefusesEveryTruncationOfARealFile)
{
    const Bytes full = bytes3ds(twoMaterialBox());
    ASSERT_FALSE(full.empty());
    // The root still claims the full length, so a cut that falls exactly between two chunks has to
    // be refused as well. The loop stops short of full.size(), which is the valid file.
    for (size_t length = 0; length < full.size(); ++length) {
        Model model;
        ASSERT_FALSE(model::read3dsData(full.data(), length, model)) << "length " << length;
    }
}

TEST(ThreeDsReader, ReadsFilesByPathWithEitherSeparator)
{
    std::string dir = testing_support::makeTempDir("3ds-path");
    ASSERT_TRUE(write3ds(dir + "/box.3ds", twoMaterialBox()));
    Model a, b, missing;
    EXPECT_TRUE(model::read3dsFile(dir + "/box.3ds", a));
    // On Linux a backslash is an ordinary character in a file name, so this finds box.3ds only if
    // the separator is converted first.
    EXPECT_TRUE(model::read3dsFile(dir + "\\box.3ds", b));
    EXPECT_FALSE(model::read3dsFile(dir + "/none.3ds", missing));
    EXPECT_EQ(a.meshes.size(), b.meshes.size());
}

}  // namespace

// Exporters write meshes with fewer texture coordinates than vertices: the
// geometry is kept and only that mesh loses its coordinates.
TEST(ThreeDsReader, KeepsAMeshWhoseTextureCoordinatesRunShort)
{
    File3ds file;
    file.materials.emplace_back().name = "Skin";
    file.meshes = {quad("short", "Skin"), quad("whole", "Skin", 1.0f)};
    // Two texels are too few for the corners the quad's faces name. Six corners still give 6 * 3 =
    // 18 position floats, and the whole mesh keeps its 6 * 2 = 12 coordinates.
    file.meshes[0].texels.resize(2);
    const std::unique_ptr<Model> model = readFixture(file);
    ASSERT_EQ(model->meshes.size(), 2u);
    EXPECT_EQ(model->meshes[0].vertexCount, 6);
    EXPECT_EQ(model->meshes[0].positions.size(), 18u);
    EXPECT_TRUE(model->meshes[0].texCoords.empty());
    EXPECT_EQ(model->meshes[1].texCoords.size(), 12u);
}
