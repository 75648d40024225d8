// What prepare and the copy leave in the GL: the vertex buffers and their
// layout, textures loaded from the model's folder, and separate copies.

#include "gl/Extensions.h"
#include "model/Model.h"
#include "support/GlTest.h"
#include "support/ImageCompare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using model::Mesh;
using model::Model;
using model::StagedFinish;
using testing_support::makeTempDir;

class ModelGLTest : public testing_support::GlTest {};

Mesh quadMesh(bool textured)
{
    Mesh mesh;
    mesh.vertexCount = 6;
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};
    mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    if (textured)
        mesh.texCoords = {0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1};
    return mesh;
}

GLint bufferSize(GLuint buffer)
{
    GLint size = -1;
    gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    gl::glGetBufferParameterivARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_SIZE_ARB, &size);
    gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    return size;
}

std::vector<float> bufferFloats(GLuint buffer, size_t count)
{
    std::vector<float> out(count);
    gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    const void* mapped = gl::glMapBufferARB(GL_ARRAY_BUFFER_ARB, GL_READ_ONLY_ARB);
    if (mapped)
        std::memcpy(out.data(), mapped, count * sizeof(float));
    gl::glUnmapBufferARB(GL_ARRAY_BUFFER_ARB);
    gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    return out;
}

void writePicture(const std::string& path, int width, int height, uint8_t grey)
{
    testing_support::RgbaImage image;
    image.width = width;
    image.height = height;
    image.rgba.assign(size_t(width) * height * 4, grey);
    for (size_t i = 3; i < image.rgba.size(); i += 4)
        image.rgba[i] = 255;
    ASSERT_TRUE(testing_support::savePng(path, image));
}

TEST_F(ModelGLTest, UploadsTheArraysOneAfterAnotherAtFixedOffsets)
{
    // A picture from a file, as a cover gives it, so that the copy loads it too.
    const std::string picture = makeTempDir("model-layout") + "/cover.png";
    writePicture(picture, 2, 2, 128);
    Model model;
    model.materials.resize(2);
    ASSERT_TRUE(model.materials[0].texture.loadFromFile(picture));
    model.meshes.push_back(quadMesh(true));
    model.meshes.push_back(quadMesh(false));
    model.meshes.push_back(quadMesh(true));
    model.meshes[0].materialIndex = 0;
    model.meshes[1].materialIndex = 0;
    model.meshes[2].materialIndex = 1;   // texture coordinates, no picture yet
    model.prepare();
    const Mesh& textured = model.meshes[0];
    const Mesh& plain = model.meshes[1];
    const Mesh& later = model.meshes[2];
    ASSERT_NE(textured.vertexBuffer, 0u);
    ASSERT_NE(plain.vertexBuffer, 0u);
    EXPECT_EQ(bufferSize(textured.vertexBuffer), 56 * 6);
    EXPECT_EQ(bufferSize(plain.vertexBuffer), 24 * 6);
    EXPECT_EQ(bufferSize(later.vertexBuffer), 24 * 6);
    EXPECT_FALSE(later.texturedBuffer);

    // positions at 0, normals at 12n, bitangents 24n, tangents 36n, UVs 48n.
    // The tangents live in the buffer only.
    EXPECT_TRUE(textured.tangents.empty());
    EXPECT_TRUE(textured.bitangents.empty());
    Model reference;
    reference.meshes.push_back(quadMesh(true));
    reference.computeTangents();
    std::vector<float> data = bufferFloats(textured.vertexBuffer, 14 * 6);
    const int n = 6;
    EXPECT_EQ(std::vector<float>(data.begin(), data.begin() + 3 * n), textured.positions);
    EXPECT_EQ(std::vector<float>(data.begin() + 3 * n, data.begin() + 6 * n), textured.normals);
    EXPECT_EQ(std::vector<float>(data.begin() + 6 * n, data.begin() + 9 * n), reference.meshes[0].bitangents);
    EXPECT_EQ(std::vector<float>(data.begin() + 9 * n, data.begin() + 12 * n), reference.meshes[0].tangents);
    EXPECT_EQ(std::vector<float>(data.begin() + 12 * n, data.begin() + 14 * n), textured.texCoords);

    // A picture set later: the next ready gives that mesh the same layout,
    // with the tangent frame of its positions as they are now.
    EXPECT_FALSE(model.readyTexturedBuffers());
    ASSERT_TRUE(model.materials[1].texture.loadFromFile(picture));
    const uint64_t revision = later.revision;
    EXPECT_TRUE(model.readyTexturedBuffers());
    EXPECT_FALSE(model.readyTexturedBuffers());
    EXPECT_TRUE(later.texturedBuffer);
    EXPECT_NE(later.revision, revision);
    EXPECT_EQ(bufferSize(later.vertexBuffer), 56 * 6);
    Model normalised;
    normalised.meshes.emplace_back().copyFrom(later);
    normalised.computeTangents();
    const std::vector<float> laterData = bufferFloats(later.vertexBuffer, 14 * 6);
    EXPECT_EQ(std::vector<float>(laterData.begin(), laterData.begin() + 3 * n), later.positions);
    EXPECT_EQ(std::vector<float>(laterData.begin() + 9 * n, laterData.begin() + 12 * n),
              normalised.meshes[0].tangents);
    EXPECT_EQ(std::vector<float>(laterData.begin() + 12 * n, laterData.begin() + 14 * n), later.texCoords);

    // Uploading again, or a copy's upload, makes the same buffer.
    model.uploadBuffers();
    EXPECT_EQ(bufferSize(model.meshes[0].vertexBuffer), 56 * 6);
    EXPECT_EQ(bufferFloats(model.meshes[0].vertexBuffer, 14 * 6), data);
    Model copy;
    copy.copyFrom(model);
    EXPECT_EQ(bufferFloats(copy.meshes[0].vertexBuffer, 14 * 6), data);
    EXPECT_EQ(bufferSize(copy.meshes[1].vertexBuffer), 24 * 6);
}

// The quad above again and again, each a step further along x.
Mesh quadsMesh(int quads, bool textured)
{
    const Mesh quad = quadMesh(textured);
    Mesh mesh;
    mesh.vertexCount = 6 * quads;
    for (int q = 0; q < quads; ++q) {
        for (size_t i = 0; i < quad.positions.size(); ++i)
            mesh.positions.push_back(quad.positions[i] + (i % 3 == 0 ? float(q) : 0.0f));
        mesh.normals.insert(mesh.normals.end(), quad.normals.begin(), quad.normals.end());
        mesh.texCoords.insert(mesh.texCoords.end(), quad.texCoords.begin(), quad.texCoords.end());
    }
    return mesh;
}

// Large meshes go in buffers of Mesh::ChunkVertices vertices, each laid out
// as a small mesh's buffer, with the tangent frame the whole mesh gives
// whether it was held or is made a chunk at a time for a picture set later.
// The desktop program stores the chunks over several steps: the buffers are
// those finishPrepare gives, and a model dropped half way deletes the
// buffers it has.
TEST_F(ModelGLTest, LargeMeshesGoInChunksStoredInStepsOrAtOnce)
{
    const std::string picture = makeTempDir("model-steps") + "/cover.png";
    writePicture(picture, 2, 2, 128);
    const int quads = Mesh::ChunkVertices / 6 + 1;
    auto make = [&picture, quads] {
        auto model = std::make_unique<Model>();
        model->materials.resize(2);
        model->materials[0].textureFile = picture;
        model->meshes.push_back(quadsMesh(quads, true));
        model->meshes.push_back(quadsMesh(quads, true));
        model->meshes[0].materialIndex = 0;
        model->meshes[1].materialIndex = 1;   // no picture: positions and normals only
        model->prepareWithoutGl();
        return model;
    };
    // The frame of the whole mesh as it is now, and a chunk's share of an array.
    auto frameOf = [](const Mesh& mesh) {
        Model reference;
        reference.meshes.emplace_back().copyFrom(mesh);
        reference.meshes[0].tangents.clear();
        reference.meshes[0].bitangents.clear();
        reference.computeTangents();
        return std::move(reference.meshes[0]);
    };
    auto slice = [](const std::vector<float>& values, const Mesh::Chunk& chunk, int components) {
        return std::vector<float>(values.begin() + components * chunk.first,
                                  values.begin() + components * (chunk.first + chunk.count));
    };
    auto expectLayout = [&](const Mesh& mesh, const Mesh& frame) {
        ASSERT_EQ(mesh.chunkCount(), 2);
        ASSERT_TRUE(mesh.texturedBuffer);
        for (int c = 0; c < 2; ++c) {
            SCOPED_TRACE(c);
            const Mesh::Chunk chunk = mesh.chunk(c);
            const int n = chunk.count;
            EXPECT_EQ(n, c == 0 ? Mesh::ChunkVertices : 6);
            EXPECT_EQ(bufferSize(chunk.buffer), 56 * n);
            const std::vector<float> data = bufferFloats(chunk.buffer, size_t(14) * n);
            EXPECT_EQ(std::vector<float>(data.begin(), data.begin() + 3 * n), slice(mesh.positions, chunk, 3));
            EXPECT_EQ(std::vector<float>(data.begin() + 3 * n, data.begin() + 6 * n), slice(mesh.normals, chunk, 3));
            EXPECT_EQ(std::vector<float>(data.begin() + 6 * n, data.begin() + 9 * n),
                      slice(frame.bitangents, chunk, 3));
            EXPECT_EQ(std::vector<float>(data.begin() + 9 * n, data.begin() + 12 * n),
                      slice(frame.tangents, chunk, 3));
            EXPECT_EQ(std::vector<float>(data.begin() + 12 * n, data.begin() + 14 * n),
                      slice(mesh.texCoords, chunk, 2));
        }
    };

    auto whole = make();
    whole->finishPrepare();
    expectLayout(whole->meshes[0], make()->meshes[0]);   // the frame held from the file's coordinates
    EXPECT_EQ(bufferSize(whole->meshes[1].chunk(1).buffer), 24 * 6);
    for (size_t bytes : {size_t(1), SIZE_MAX}) {
        SCOPED_TRACE(bytes);
        auto stepped = make();
        StagedFinish finish(*stepped);
        int steps = 1;
        while (!finish.step(bytes))
            ++steps;
        EXPECT_EQ(steps, bytes == 1 ? 4 : 1);   // a chunk a step at least
        for (size_t m = 0; m < 2; ++m)
            for (int c = 0; c < 2; ++c) {
                const Mesh::Chunk chunk = stepped->meshes[m].chunk(c);
                const size_t floats = size_t(m == 0 ? 14 : 6) * size_t(chunk.count);
                EXPECT_EQ(bufferSize(chunk.buffer), int(floats * 4));
                EXPECT_EQ(bufferFloats(chunk.buffer, floats), bufferFloats(whole->meshes[m].chunk(c).buffer, floats));
            }
    }

    // The picture set later: the plain mesh's chunks get the frame made a
    // chunk at a time.
    ASSERT_TRUE(whole->materials[1].texture.loadFromFile(picture));
    EXPECT_TRUE(whole->readyTexturedBuffers());
    expectLayout(whole->meshes[1], frameOf(whole->meshes[1]));

    auto dropped = make();
    StagedFinish finish(*dropped);
    EXPECT_FALSE(finish.step(1));
    const GLuint buffer = dropped->meshes[0].vertexBuffer;
    ASSERT_NE(buffer, 0u);
    EXPECT_EQ(bufferSize(buffer), 56 * Mesh::ChunkVertices);
    EXPECT_EQ(dropped->meshes[0].chunk(1).buffer, 0u);   // not made yet
    dropped.reset();
    EXPECT_EQ(bufferSize(buffer), 0);   // binding the name again makes a new, empty buffer
}

TEST_F(ModelGLTest, LoadsMaterialTexturesFromTheModelsFolder)
{
    std::string dir = makeTempDir("model-folder");
    writePicture(dir + "/cover.png", 4, 4, 200);
    for (const std::string& path : {dir + "/box.3ds", dir + "\\box.3ds"}) {
        SCOPED_TRACE(path);
        Model model;
        model.path = path;
        model.meshes.push_back(quadMesh(true));
        model.materials.emplace_back();
        model.materials[0].textureFile = "cover.png";
        model.materials.emplace_back();
        model.materials[1].textureFile = "missing.png";
        model.prepare();
        EXPECT_TRUE(model.materials[0].texture.loaded);
        EXPECT_EQ(model.materials[0].texture.width, 4);
        EXPECT_FALSE(model.materials[1].texture.loaded);
    }
}

TEST_F(ModelGLTest, CopyLoadsItsOwnTexturesFromTheSamePaths)
{
    std::string dir = makeTempDir("model-copy");
    writePicture(dir + "/base.png", 4, 4, 90);
    writePicture(dir + "/env.png", 4, 4, 120);
    writePicture(dir + "/depth.png", 8, 4, 128);

    Model source;
    source.meshes.push_back(quadMesh(true));
    source.materials.emplace_back();
    model::Material& m = source.materials[0];
    m.name = "Front";
    m.shininess = 33;
    m.depthStrength = 0.4f;
    ASSERT_TRUE(m.texture.loadFromFile(dir + "/base.png"));
    ASSERT_TRUE(m.envTexture.loadFromFile(dir + "/env.png"));
    ASSERT_TRUE(m.depthTexture.loadFromFile(dir + "/depth.png"));
    source.rotateY = 30;
    source.translateX = 2;
    source.prepare();

    Model copy;
    copy.copyFrom(source);
    ASSERT_EQ(copy.meshes.size(), 1u);
    EXPECT_NE(copy.meshes[0].vertexBuffer, 0u);
    EXPECT_NE(copy.meshes[0].vertexBuffer, source.meshes[0].vertexBuffer);
    EXPECT_EQ(copy.meshes[0].positions, source.meshes[0].positions);
    EXPECT_EQ(copy.rotateY, 30);
    EXPECT_EQ(copy.translateX, 2);
    EXPECT_EQ(copy.worldMax[0], source.worldMax[0]);

    ASSERT_EQ(copy.materials.size(), 1u);
    const model::Material& c = copy.materials[0];
    EXPECT_EQ(c.name, "Front");
    EXPECT_EQ(c.shininess, 33);
    EXPECT_EQ(c.depthStrength, 0.4f);
    const std::pair<const image::Texture*, const image::Texture*> pairs[] = {
        {&c.texture, &m.texture}, {&c.envTexture, &m.envTexture}, {&c.depthTexture, &m.depthTexture}};
    for (auto [copied, original] : pairs) {
        EXPECT_TRUE(copied->loaded);
        EXPECT_EQ(copied->path, original->path);
        EXPECT_NE(copied->textureId, original->textureId);
    }
    // The copy built its normal map from its depth texture; the source has none yet.
    EXPECT_NE(c.normalMap.framebuffer, 0u);
    EXPECT_EQ(m.normalMap.framebuffer, 0u);
}

TEST_F(ModelGLTest, NormalMapOfAFlatHeightPointsStraightOut)
{
    std::string dir = makeTempDir("model-normals");
    writePicture(dir + "/flat.png", 8, 8, 128);
    Model model;
    model.materials.emplace_back();
    model.materials.emplace_back();   // no depth texture: nothing built
    ASSERT_TRUE(model.materials[0].depthTexture.loadFromFile(dir + "/flat.png"));
    model.buildNormalMaps();
    const gl::FrameBuffer& map = model.materials[0].normalMap;
    ASSERT_NE(map.framebuffer, 0u);
    EXPECT_EQ(model.materials[1].normalMap.framebuffer, 0u);

    std::vector<uint8_t> texels(8 * 8 * 4);
    glBindTexture(GL_TEXTURE_2D, map.colourTexture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const size_t centre = (4 * 8 + 4) * 4;
    EXPECT_NEAR(texels[centre], 128, 2);
    EXPECT_NEAR(texels[centre + 1], 128, 2);
    EXPECT_EQ(texels[centre + 2], 255);

    // Already built: a second call leaves it alone.
    GLuint before = map.framebuffer;
    model.buildNormalMaps();
    EXPECT_EQ(model.materials[0].normalMap.framebuffer, before);
}

}  // namespace
