// Loading a model file into the scene's list: the reader chosen by
// extension, picture planes, and failures that leave the list alone.

#include "model/Fixtures.h"
#include "model/ModelLoader.h"
#include "platform/Messages.h"
#include "support/GlTest.h"
#include "support/ImageCompare.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace {

using namespace model_fixtures;
using model::Model;
using model::ModelList;
using testing_support::makeTempDir;
using testing_support::writeFile;

// Gives each test a folder of its own and collects the messages the loader would show the user.
// The check on caption and icon sits inside the handler, so it applies to every message a test
// causes.
class LoadModelGLTest : public testing_support::GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // The handler captures this fixture, so it must not outlive it; TearDown replaces it with
        // an empty one.
        platform::setMessageHandler([this](const std::string& text, const std::string& caption,
                                           platform::MessageIcon icon) {
            messages.push_back(text);
            EXPECT_TRUE(caption.empty());
            EXPECT_EQ(icon, platform::MessageIcon::Warning);
        });
        dir = makeTempDir("load-model");
    }
    void TearDown() override
    {
        platform::setMessageHandler({});
        GlTest::TearDown();
    }

    // Writes an opaque white picture, as the tests care only about its size and name. The
    // assertion ends just this helper on failure, not the test that called it.
    void writePicture(const std::string& name, int width, int height)
    {
        testing_support::RgbaImage image;
        image.width = width;
        image.height = height;
        image.rgba.assign(size_t(width) * height * 4, 255);
        ASSERT_TRUE(testing_support::savePng(dir + "/" + name, image));
    }

    std::vector<std::string> messages;
    std::string dir;
};

TEST_F(LoadModelGLTest, ChoosesTheReaderByExtensionInAnyCase)
{
    // The two names differ only in case. Both files have the same content, so the test also holds
    // where the file system treats them as one.
    ASSERT_TRUE(write3ds(dir + "/BOX.3DS", twoMaterialBox()));
    ASSERT_TRUE(write3ds(dir + "/box.3ds", twoMaterialBox()));
    writeBytes(dir + "/tri.Md2", md2Bytes(Md2{}));
    writePicture("picture.PNG", 4, 2);
    writeFile(dir + "/scene.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");

    ModelList models;
    for (const char* name : {"/BOX.3DS", "/box.3ds", "/tri.Md2", "/picture.PNG", "/scene.obj"})
        EXPECT_TRUE(model::loadModelFile(dir + name, models)) << name;
    // The list keeps the order of loading, and the indices below rely on it. The test must stop
    // here if a file is absent.
    ASSERT_EQ(models.size(), 5u);
    EXPECT_TRUE(messages.empty());

    // Mesh names come only from the 3DS reader; Assimp's own 3DS import
    // would not give three meshes named after the object.
    for (int i : {0, 1}) {
        // Three meshes because the box's faces divide into Body, Screen and no material.
        ASSERT_EQ(models[i]->meshes.size(), 3u);
        EXPECT_EQ(models[i]->meshes[0].name, "Box");
    }
    EXPECT_EQ(models[2]->meshes[0].vertexCount, 3);
    // The plane is two triangles that share no vertices, hence six.
    EXPECT_EQ(models[3]->meshes[0].vertexCount, 6);
    // The texture is given by file name alone, without the folder.
    EXPECT_EQ(models[3]->materials[0].textureFile, "picture.PNG");
    EXPECT_EQ(models[4]->meshes[0].vertexCount, 3);

    // Every one is prepared: fitted, placed on the floor and uploaded.
    for (const auto& m : models) {
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the path begins with the test's folder.
        EXPECT_EQ(m->path.rfind(dir, 0), 0u);
        // The floor lies at y = -1, and both the model's own bounds and its world bounds must rest
        // on it.
        EXPECT_NEAR(m->boundsMin[1], -1.0f, 1e-5f);
        EXPECT_NEAR(m->worldMin[1], -1.0f, 1e-5f);
        EXPECT_NE(m->meshes[0].vertexBuffer, 0u);
    }
}

TEST_F(LoadModelGLTest, PicturePlaneKeepsTheImagesProportions)
{
    writePicture("wide.png", 400, 200);
    writePicture("tall.png", 200, 400);
    struct Case {
        const char* name;
        float x, y;
    };
    // The longer side spans -1 to 1 and the shorter one shrinks by the ratio: 200 / 400 gives 0.5.
    for (const Case& c : {Case{"wide.png", 1, 0.5f}, Case{"tall.png", 0.5f, 1}}) {
        SCOPED_TRACE(c.name);
        Model model;
        ASSERT_TRUE(model::makeImagePlane(dir + "/" + c.name, model));
        ASSERT_EQ(model.meshes.size(), 1u);
        const std::vector<float>& p = model.meshes[0].positions;
        ASSERT_EQ(p.size(), 18u);
        EXPECT_FLOAT_EQ(p[0], -c.x);
        EXPECT_FLOAT_EQ(p[1], -c.y);
        // Floats 15 and 16 are the x and y of the sixth vertex, the corner opposite the first.
        EXPECT_FLOAT_EQ(p[15], c.x);
        EXPECT_FLOAT_EQ(p[16], c.y);
        EXPECT_EQ(p[2], 0.0f);
        // Corner order is lower left, lower right, upper left, then upper left, lower right, upper
        // right. The v coordinate grows upwards together with y.
        const std::vector<float> uv{0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1};
        EXPECT_EQ(model.meshes[0].texCoords, uv);
        const model::Material& m = model.materials[0];
        EXPECT_EQ(m.name, c.name);
        EXPECT_EQ(m.textureFile, c.name);
        // Full ambient with no diffuse or specular colour leaves nothing that depends on the
        // direction of a light.
        EXPECT_EQ(m.ambient[0], 1.0f);
        EXPECT_EQ(m.diffuse[1], 0.0f);
        EXPECT_EQ(m.specular[2], 0.0f);
        EXPECT_EQ(m.diffuse[3], 1.0f);
        EXPECT_EQ(m.twoSided, 1);
    }

    // Loaded through the list, the picture becomes the plane's texture.
    ModelList models;
    ASSERT_TRUE(model::loadModelFile(dir + "/wide.png", models));
    EXPECT_TRUE(models[0]->materials[0].texture.loaded);
    // The texture reports the picture's own width, not a size rounded to a power of two.
    EXPECT_EQ(models[0]->materials[0].texture.width, 400);
}

TEST_F(LoadModelGLTest, RefusesBrokenFilesAndLeavesTheListAsItWas)
{
    ASSERT_TRUE(write3ds(dir + "/good.3ds", twoMaterialBox()));
    Bytes box = readBytes(dir + "/good.3ds");
    // Keeps the first half of the bytes, so the chunk lengths at the front promise more data than
    // follows.
    writeBytes(dir + "/truncated.3ds", Bytes(box.begin(), box.begin() + long(box.size() / 2)));
    File3ds badFace = twoMaterialBox();
    // The box has six points, so index 40 refers to none of them.
    badFace.meshes[0].faces[1].c = 40;
    ASSERT_TRUE(write3ds(dir + "/badface.3ds", badFace));
    File3ds onlyMaterials = twoMaterialBox();
    onlyMaterials.meshes.clear();
    onlyMaterials.nodes.clear();
    ASSERT_TRUE(write3ds(dir + "/nomesh.3ds", onlyMaterials));
    Md2 old;
    old.version = 7;
    writeBytes(dir + "/old.md2", md2Bytes(old));
    Md2 noFrames;
    noFrames.frames = 0;
    writeBytes(dir + "/noframes.md2", md2Bytes(noFrames));
    writeFile(dir + "/bad.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n");
    writeFile(dir + "/notapicture.png", "just text");

    ModelList models;
    ASSERT_TRUE(model::loadModelFile(dir + "/good.3ds", models));
    // Remembering the address shows afterwards that the very same object is still listed, which
    // the count alone would not prove.
    const Model* first = models[0].get();
    const char* broken[] = {"/truncated.3ds", "/badface.3ds", "/nomesh.3ds",     "/old.md2",
                            "/noframes.md2",  "/bad.obj",     "/notapicture.png", "/missing.3ds"};
    for (const char* name : broken) {
        SCOPED_TRACE(name);
        messages.clear();
        // Each capture has to be closed before the next begins, so the text is fetched right after
        // the load and ahead of any assertion that could leave the loop.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(model::loadModelFile(dir + name, models));
        std::string errors = testing::internal::GetCapturedStderr();
        // Whatever the cause, the user gets exactly one message with this text; the reader's own
        // details go to stderr.
        EXPECT_EQ(messages, std::vector<std::string>{"Could not load file type"});
        ASSERT_EQ(models.size(), 1u);
        EXPECT_EQ(models[0].get(), first);
        if (std::string(name) == "/old.md2") {
            EXPECT_EQ(errors, "Error: bad version or identifier\n");
        }
    }

    messages.clear();
    // An empty path is refused silently, unlike a file that fails to load.
    EXPECT_FALSE(model::loadModelFile("", models));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(models.size(), 1u);
}

TEST_F(LoadModelGLTest, ADotPathStartsInTheWorkingDirectory)
{
    ASSERT_TRUE(write3ds(dir + "/box.3ds", twoMaterialBox()));
    // The two folder names alone add over 400 characters to the path, while each stays below the
    // 255 that common file systems allow for one name.
    std::string deep = dir + "/" + std::string(200, 'd') + "/" + std::string(200, 'e');
    std::filesystem::create_directories(deep);
    ASSERT_TRUE(write3ds(deep + "/long.3ds", twoMaterialBox()));

    // The working directory belongs to the whole process. The results are therefore kept in
    // variables and the directory is put back before any assertion can leave the test.
    auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    ModelList models;
    bool backslash = model::loadModelFile(".\\box.3ds", models);
    bool slash = model::loadModelFile("./box.3ds", models);
    std::filesystem::current_path(before);

    ASSERT_TRUE(backslash && slash);
    // The temporary folder may be reached through a symbolic link, while the working directory is
    // reported with links resolved.
    const std::string cwd = std::filesystem::canonical(dir).string();
    // Only the dot is replaced. The separator after it stays as typed, although the file opens
    // with either one.
    EXPECT_EQ(models[0]->path, cwd + "\\box.3ds");
    EXPECT_EQ(models[1]->path, cwd + "/box.3ds");
    // Paths far beyond 259 characters load all the same.
    EXPECT_TRUE(model::loadModelFile(deep + "/long.3ds", models));
}

}  // namespace

TEST_F(LoadModelGLTest, AMeshWithShortTextureCoordinatesLoadsAndUploads)
{
    File3ds file = twoMaterialBox();
    // Leaves two texels for six points, so most corners have no texture coordinate to take.
    file.meshes[0].texels.resize(2);
    ASSERT_TRUE(write3ds(dir + "/short.3ds", file));
    model::ModelList models;
    ASSERT_TRUE(model::loadModelFile(dir + "/short.3ds", models));
    ASSERT_EQ(models.size(), 1u);
    for (const model::Mesh& mesh : models[0]->meshes)
        EXPECT_NE(mesh.vertexBuffer, 0u) << mesh.name;

    // With pictures its frames draw the short mesh untextured, and a frame
    // after the first uploads nothing again.
    const uint8_t grey[3] = {128, 128, 128};
    // One RGB pixel makes a row of 3 bytes, while GL by default expects rows to start at multiples
    // of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (model::Material& material : models[0]->materials) {
        material.texture.upload(grey, GL_RGB, 1, 1);
        material.texture.loaded = true;
    }
    (void)models[0]->readyTexturedBuffers();
    // The result says whether this call uploaded anything. The first call's answer does not matter
    // here; the second must find nothing left to do.
    EXPECT_FALSE(models[0]->readyTexturedBuffers());
    EXPECT_FALSE(models[0]->drawsTextured(models[0]->meshes[0]));
}
