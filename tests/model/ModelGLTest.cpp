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

// The desktop program fills big buffers a slice at a time: slices that end
// inside an array, or span two, give the buffers finishPrepare gives, and a
// model dropped half way deletes the buffers it has.
TEST_F(ModelGLTest, AFinishInStepsGivesTheSameBuffersAndDroppedLeavesNone)
{
    const std::string picture = makeTempDir("model-steps") + "/cover.png";
    writePicture(picture, 2, 2, 128);
    auto make = [&picture] {
        auto model = std::make_unique<Model>();
        model->materials.resize(2);
        model->materials[0].textureFile = picture;
        model->meshes.push_back(quadMesh(true));
        model->meshes.push_back(quadMesh(true));
        model->meshes[0].materialIndex = 0;
        model->meshes[1].materialIndex = 1;   // no picture: positions and normals only
        model->prepareWithoutGl();
        return model;
    };
    auto whole = make();
    whole->finishPrepare();
    for (size_t slice : {size_t(20), size_t(100), size_t(1000)}) {
        SCOPED_TRACE(slice);
        auto stepped = make();
        StagedFinish finish(*stepped);
        int steps = 1;
        while (!finish.step(slice))
            ++steps;
        EXPECT_EQ(steps, int((56 * 6 + 24 * 6 + slice - 1) / slice));
        for (size_t m = 0; m < 2; ++m) {
            const size_t floats = m == 0 ? 14 * 6 : 6 * 6;
            EXPECT_EQ(bufferSize(stepped->meshes[m].vertexBuffer), int(floats * 4));
            EXPECT_EQ(bufferFloats(stepped->meshes[m].vertexBuffer, floats),
                      bufferFloats(whole->meshes[m].vertexBuffer, floats));
        }
    }
    auto dropped = make();
    StagedFinish finish(*dropped);
    EXPECT_FALSE(finish.step(100));
    const GLuint buffer = dropped->meshes[0].vertexBuffer;
    ASSERT_NE(buffer, 0u);
    EXPECT_EQ(bufferSize(buffer), 56 * 6);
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
