// The MD2 reader: frame 0 turned y-up, the normal table, and every way a
// file can point outside itself.

#include "model/Fixtures.h"
#include "model/ModelLoader.h"
#include "model/ReaderSupport.h"
#include "support/GlTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace model_fixtures;
using model::Model;

// Hands over the exact byte count, the only way the reader can know where the data ends.
bool read(const Bytes& bytes, Model& model) { return model::readMd2Data(bytes.data(), bytes.size(), model); }

TEST(Md2Reader, ReadsFrameZeroTurnedUpright)
{
    Md2 md2;
    // A different scale on each axis, and a translation on x alone, make swapped axes show up in
    // the numbers.
    md2.scale = {0.5f, 1, 2};
    md2.translate = {1, 0, 0};
    md2.vertices = {{0, 0, 0, 5}, {10, 0, 0, 5}, {0, 0, 10, 32}};
    // The second frame must not add vertices: the count below stays at 3.
    md2.frames = 2;
    Model model;
    ASSERT_TRUE(read(md2Bytes(md2), model));
    ASSERT_EQ(model.meshes.size(), 1u);
    ASSERT_EQ(model.materials.size(), 1u);
    const model::Mesh& mesh = model.meshes[0];
    EXPECT_EQ(mesh.vertexCount, 3);
    EXPECT_EQ(mesh.materialIndex, 0);
    EXPECT_TRUE(model.materials[0].textureFile.empty());

    // (x, y, z) becomes about (0.99662 x, 0.99831 z, -0.99831 y): the
    // rotation uses the fast square root.
    EXPECT_NEAR(mesh.positions[0], 0.99662f * 1, 1e-4f);
    // Stored x is scaled and then moved: 0.5 * 10 + 1 = 6.
    EXPECT_NEAR(mesh.positions[3], 0.99662f * 6, 1e-4f);
    // The file's z, 2 * 10 = 20, becomes the model's y.
    EXPECT_NEAR(mesh.positions[6 + 1], 0.99831f * 20, 1e-4f);
    EXPECT_NEAR(mesh.positions[6 + 2], 0.0f, 1e-4f);
    // Normal 5 is z-up, 32 is y-up in the file.
    EXPECT_NEAR(mesh.normals[1], 0.99831f, 1e-4f);
    // A normal along the file's y ends up along negative z, by the same turn as the positions.
    EXPECT_NEAR(mesh.normals[6 + 2], -0.99831f, 1e-4f);
    // s / skinWidth, 1 - t / skinHeight.
    const std::vector<float> uv{0, 1, 1, 1, 0, 0};
    // With the 64 x 32 skin, (0, 0) becomes (0, 1), (64, 0) becomes (1, 1) and (0, 32) becomes (0,
    // 0).
    EXPECT_EQ(mesh.texCoords, uv);
}

TEST(Md2Reader, NormalTableHoldsTheFormatsUnitVectors)
{
    const float* first = model::detail::md2Normal(0);
    const float* last = model::detail::md2Normal(161);
    ASSERT_TRUE(first && last);
    EXPECT_FLOAT_EQ(first[0], -0.525731f);
    EXPECT_FLOAT_EQ(first[2], 0.850651f);
    EXPECT_FLOAT_EQ(last[0], -0.688191f);
    EXPECT_FLOAT_EQ(last[1], -0.587785f);
    EXPECT_FLOAT_EQ(last[2], -0.425325f);
    // Valid indices are 0 to 161, and the first one past them gives null rather than a stray
    // pointer.
    EXPECT_EQ(model::detail::md2Normal(162), nullptr);
    for (int i = 0; i < 162; ++i) {
        const float* n = model::detail::md2Normal(i);
        // The squared length is enough, as it is 1 exactly when the length is.
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5f) << "entry " << i;
    }
}

TEST(Md2Reader, RefusesAnotherVersionWithItsMessage)
{
    Md2 md2;
    md2.version = 7;
    Model model;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(read(md2Bytes(md2), model));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: bad version or identifier\n");
}

TEST(Md2Reader, RefusesFilesThatPointOutsideThemselves)
{
    const Bytes good = md2Bytes(Md2{});
    // Changes the description before it is laid out, so sizes and offsets still agree and only the
    // chosen value is wrong.
    auto edited = [&](std::function<void(Md2&)> change) {
        Md2 md2;
        change(md2);
        return md2Bytes(md2);
    };
    // Overwrites one header field of a finished file, so the header contradicts the bytes behind
    // it.
    auto patched = [&](size_t offset, uint32_t value) {
        Bytes b = good;
        putLe32(b, offset, value);
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The intact file is 144 bytes long. A frame offset of 144 thus leaves no room for a frame,
    // 0xFFFFFFF0 reads as -16 when signed, and 0x10000000 triangles of 12 bytes would need 3 GB.
    // The cut at 60 falls inside the 68-byte header, and the truncated frame lacks just its last
    // byte.
    const Case cases[] = {
        {"no frames", edited([](Md2& m) { m.frames = 0; })},
        {"normal index 162", edited([](Md2& m) { m.vertices[1][3] = 162; })},
        {"vertex index past the frame", edited([](Md2& m) { m.triangles[0][2] = 3; })},
        {"texture coordinate index past the list", edited([](Md2& m) { m.triangles[0][5] = 3; })},
        {"skin width 0", edited([](Md2& m) { m.skinWidth = 0; })},
        {"wrong identifier", edited([](Md2& m) { m.ident = 0x32504448; })},
        {"truncated frame", Bytes(good.begin(), good.end() - 1)},
        {"header only", Bytes(good.begin(), good.begin() + 60)},
        {"frames beyond the end", patched(md2::OffsetFrames, uint32_t(good.size()))},
        {"negative triangle offset", patched(md2::OffsetTriangles, 0xFFFFFFF0u)},
        {"negative frame count", patched(md2::NumFrames, 0xFFFFFFFFu)},
        {"triangle count far past the file", patched(md2::NumTriangles, 0x10000000u)},
        {"frame section size wraps, frame head cut", md2WrappingFrames(false)},
        {"frame section size wraps, vertex 65535 named", md2WrappingFrames(true)},
        {"one frame of 0x7FFFFFF7 vertices", patched(md2::NumVertices, 0x7FFFFFF7u)},
        {"frame count 0x7FFFFFFF", patched(md2::NumFrames, 0x7FFFFFFFu)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model model;
        // Keeps the readers' complaints out of the test log; their wording is not checked here.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(read(c.bytes, model));
        testing::internal::GetCapturedStderr();
    }
    Model model;
    // The untouched bytes load, so the refusals above come from the edits and not from the file
    // they start with.
    EXPECT_TRUE(read(good, model));
}

TEST(Md2Reader, ReadsByPath)
{
    std::string dir = testing_support::makeTempDir("md2-path");
    writeBytes(dir + "/tri.md2", md2Bytes(Md2{}));
    Model model, missing;
    // The file was written with a slash and is opened with a backslash, so the reader has to
    // accept both separators.
    EXPECT_TRUE(model::readMd2File(dir + "\\tri.md2", model));
    EXPECT_FALSE(model::readMd2File(dir + "/none.md2", missing));
}

}  // namespace
