/*
 * Checks that a scene written as a preset comes back with its models, materials, textures and text
 * models, and that each way of loading or resetting touches just the parts it should. The fixture
 * fills a temporary folder with a small box model and generated pictures; tests save scenes there
 * or write preset text by hand, then load it and inspect the scene. Loading builds textures and
 * vertex buffers, so these tests run on top of the OpenGL test base. Paths are resolved against a
 * process-wide program folder, which some tests point at a folder of their own while they load or
 * save and then put back.
 */
#include "scene/Preset.h"

#include "model/Fixtures.h"
#include "model/ModelLoader.h"
#include "model/text/TextModels.h"
#include "scene/Parts.h"
#include "platform/Paths.h"
#include "support/GlTest.h"
#include "support/ImageCompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using testing_support::makeTempDir;
using testing_support::readTextFile;
using testing_support::writeFile;

namespace {

// A small picture of one colour with a darker left half, so that it has some
// height variation when used as a depth texture.
void writePicture(const std::string& path, int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    // The pixel bytes start empty and are appended row by row, four per pixel, so a 16 by 8
    // picture ends with 512 bytes.
    testing_support::RgbaImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Columns left of the middle are halved: for width 16 and red 200, x from 0 to 7 gives
            // 100 and x from 8 to 15 gives 200. Alpha stays 255 throughout.
            const uint8_t shade = x < width / 2 ? 2 : 1;
            image.rgba.insert(image.rgba.end(), {uint8_t(r / shade), uint8_t(g / shade), uint8_t(b / shade), 255});
        }
    // ASSERT_TRUE needs a function that returns void, and on failure it ends this helper only, not
    // the SetUp() that called it.
    ASSERT_TRUE(testing_support::savePng(path, image));
}

// A box of two parts: the front face with its own material, the rest with
// another. The front's material names cover.png, as a model file may.
const char* BoxObj = R"(mtllib box.mtl
v -1 -1  1
v  1 -1  1
v  1  1  1
v -1  1  1
v -1 -1 -1
v  1 -1 -1
v  1  1 -1
v -1  1 -1
vt 0 0
vt 1 0
vt 1 1
vt 0 1
usemtl front
f 1/1 2/2 3/3 4/4
usemtl body
f 6/1 5/2 8/3 7/4
f 5/1 1/2 4/3 8/4
f 2/1 6/2 7/3 3/4
f 4/1 3/2 7/3 8/4
f 5/1 6/2 2/3 1/4
)";

// Just one of the two materials has a map_Kd line. That difference is what frontMaterial() looks
// for, so adding a picture to body would make its answer ambiguous.
const char* BoxMtl = R"(newmtl front
Kd 0.8 0.8 0.8
map_Kd cover.png
newmtl body
Kd 0.2 0.3 0.4
)";

// Googletest makes a new fixture object for each TEST_F and calls SetUp() before the test body, so
// the input files are written afresh for every test.
class PresetModels : public testing_support::GlTest {
protected:
    void SetUp() override
    {
        // Overriding SetUp() hides the base version, which therefore has to be called by hand,
        // before anything here relies on it.
        GlTest::SetUp();
        dir = makeTempDir("preset-models");
        // The two names are tied together: the mtllib line in the box text asks for box.mtl, so
        // renaming one file means editing the other.
        writeFile(dir + "/box.obj", std::string(BoxObj));
        writeFile(dir + "/box.mtl", std::string(BoxMtl));
        // cover.png has two uses: the box's material names it as a texture, and some tests load it
        // directly as a model of its own.
        writePicture(dir + "/cover.png", 16, 8, 200, 40, 40);
        writePicture(dir + "/env.png", 8, 8, 40, 200, 40);
        writePicture(dir + "/depth.png", 8, 8, 250, 250, 250);
        writePicture(dir + "/background.png", 4, 4, 40, 40, 200);
    }

    // Loads one file from the test folder to the end of the scene's list and returns the new
    // entry. The list holds models through owning pointers, so the returned reference stays good
    // when later models are added and the list grows.
    model::Model& addModel(scene::Scene& s, const std::string& file)
    {
        const size_t before = s.models.size();
        EXPECT_TRUE(model::loadModelFile(dir + "/" + file, s.models)) << file;
        EXPECT_EQ(s.models.size(), before + 1);
        return *s.models.back();
    }

    // Returns the full path so that a call can be nested inside readTextFile(). A function with a
    // return value cannot use ASSERT macros, hence EXPECT here and in addModel().
    std::string save(const scene::Scene& s, const std::string& name)
    {
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(scene::savePreset(s, path));
        return path;
    }

    // Which material of box.obj carries the texture its material file names.
    int frontMaterial()
    {
        // The box is loaded into a scene of its own, so asking for the index leaves the scene
        // under test alone. Tests ask instead of assuming that materials keep the order of the
        // material file.
        scene::Scene probe;
        const model::Model& box = addModel(probe, "box.obj");
        for (size_t i = 0; i < box.materials.size(); ++i)
            if (box.materials[i].texture.loaded)
                return int(i);
        // The failure is recorded first; the 0 that follows just gives the caller an index to go
        // on with.
        ADD_FAILURE() << "box.obj has no textured material";
        return 0;
    }

    // Keeps the order of the models but drops their folders, so expected lists need not contain
    // the name of the temporary folder.
    std::vector<std::string> modelPaths(const scene::Scene& s)
    {
        std::vector<std::string> paths;
        for (const auto& m : s.models)
            paths.push_back(platform::fileNameOf(m->path));
        return paths;
    }

    std::string dir;
};

}  // namespace

// Compares the text of two saves as well as single fields: a value that is written but not read
// back, such as a rotation, would change the second document.
TEST_F(PresetModels, SaveAndLoadGiveTheSameSceneWithModelsMaterialsAndTextures)
{
    scene::Scene original;
    original.setLightDirection(20, 140);
    original.setShadowBlur(3);
    original.shadowColour[0] = 0.2f;
    original.setFieldOfView(35);
    original.renderWidth = 1600;
    original.renderHeight = 900;
    ASSERT_TRUE(original.backgroundImage.loadFromFile(dir + "/background.png"));

    model::Model& box = addModel(original, "box.obj");
    ASSERT_GE(box.materials.size(), 2u);
    box.rotateY = -30;
    box.translateX = 1.5f;
    box.translateZ = -0.25f;
    box.scaleY = 1.2f;
    for (size_t i = 0; i < box.materials.size(); ++i) {
        model::Material& m = box.materials[i];
        // The level differs per material, 0.1 for the first and 0.2 for the second, and each
        // colour field gets it in another channel. Swapped materials or mixed up fields therefore
        // change the saved text.
        const float level = 0.1f * float(i + 1);
        m.ambient[0] = level;
        m.diffuse[1] = level;
        m.specular[3] = 0.5f;
        m.colour[2] = level;
        m.shininess = 20.0f + float(i);
        m.transparency = 0.75f;
        m.twoSided = 0;
        m.envStrength = 0.3f;
        m.depthStrength = 0.6f;
        ASSERT_TRUE(m.texture.loadFromFile(dir + "/cover.png"));
        ASSERT_TRUE(m.envTexture.loadFromFile(dir + "/env.png"));
        ASSERT_TRUE(m.depthTexture.loadFromFile(dir + "/depth.png"));
    }
    // The order matters: normal maps are made from the depth textures loaded in the loop above,
    // and the bounds have to be worked out after the rotation, shift and scale were assigned as
    // plain fields.
    box.buildNormalMaps();
    box.computeWorldBounds();
    model::Model& picture = addModel(original, "cover.png");
    picture.rotateX = 90;
    picture.translateY = 0.5f;
    picture.computeWorldBounds();

    const std::string path = save(original, "roundtrip.preset");
    const std::string text = readTextFile(path);
    // Makes sure materials were written at all; two documents that both lack them would still
    // compare equal further down.
    EXPECT_NE(text.find("ambient=\""), std::string::npos);

    scene::Scene loaded;
    // Selection values are set beforehand so that the -1 checks after loading show a real reset
    // and not just the initial state.
    loaded.selectedModel = 0;
    loaded.selectedMaterial = 1;
    ASSERT_TRUE(scene::loadSceneWithModels(loaded, path));
    EXPECT_EQ(loaded.selectedModel, -1);
    EXPECT_EQ(loaded.selectedMaterial, -1);
    // Texture paths that came from the model file hold a backslash before
    // the file name; loading turns it into the native separator.
    EXPECT_EQ(readTextFile(save(loaded, "again.preset")), platform::toNativePath(text))
        << "the loaded scene saves as the same document";

    // The sizes are asserted before anything is indexed, since an EXPECT would carry on into
    // elements that do not exist.
    ASSERT_EQ(loaded.models.size(), 2u);
    EXPECT_TRUE(loaded.backgroundImage.loaded);
    const model::Model& box2 = *loaded.models[0];
    ASSERT_EQ(box2.materials.size(), box.materials.size());
    ASSERT_EQ(box2.meshes.size(), box.meshes.size());
    for (const model::Material& m : box2.materials) {
        EXPECT_TRUE(m.texture.loaded && m.envTexture.loaded && m.depthTexture.loaded);
        EXPECT_NE(m.normalMap.framebuffer, 0u) << "normal maps are rebuilt from the depth textures";
        EXPECT_TRUE(m.textureFile.empty());
    }
    // Zero is never the name of an OpenGL buffer object, so a nonzero value shows that loading
    // also created the buffers and did not stop at reading the geometry.
    for (const model::Mesh& mesh : box2.meshes)
        EXPECT_NE(mesh.vertexBuffer, 0u);
    // The test never computes bounds for the loaded scene, so loading must have done it after
    // applying the stored transforms. The small tolerance allows for numbers that went through
    // decimal text.
    for (size_t k = 0; k < 2; ++k) {
        const model::Model& a = *original.models[k];
        const model::Model& b = *loaded.models[k];
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(a.worldMin[axis], b.worldMin[axis], 1e-5) << "model " << k << " axis " << axis;
            EXPECT_NEAR(a.worldMax[axis], b.worldMax[axis], 1e-5) << "model " << k << " axis " << axis;
        }
    }
}

// Tells the three ways of reading a preset apart: the basic load takes settings only, the import
// takes models only, and the full load replaces both.
TEST_F(PresetModels, ModesDecideWhatHappensToTheModels)
{
    scene::Scene source;
    addModel(source, "box.obj");
    addModel(source, "cover.png");
    // The field of view is 33 in one preset, 44 in the other and set to 50 by hand later, so its
    // value shows which source was applied last.
    source.setFieldOfView(33);
    const std::string twoModels = save(source, "two.preset");
    scene::Scene empty;
    empty.setFieldOfView(44);
    const std::string noModels = save(empty, "none.preset");

    scene::Scene s;
    addModel(s, "cover.png");
    s.selectedModel = 0;
    s.selectedMaterial = 0;
    // Kept only to compare identity: an equal address means that the model was left in place and
    // not loaded again from the same file.
    const model::Model* first = s.models[0].get();

    ASSERT_TRUE(scene::loadSceneBasic(s, twoModels));
    EXPECT_FLOAT_EQ(s.fov, 33);
    ASSERT_EQ(s.models.size(), 1u);
    EXPECT_EQ(s.models[0].get(), first) << "basic load leaves the models alone";
    EXPECT_EQ(s.selectedModel, 0);

    s.setFieldOfView(50);
    ASSERT_TRUE(scene::importOnlyModels(s, twoModels));
    // Importing twice appends twice, without merging duplicates: one model, plus two, plus two
    // gives the five names expected below.
    ASSERT_TRUE(scene::importOnlyModels(s, twoModels));
    EXPECT_FLOAT_EQ(s.fov, 50) << "import takes no settings";
    EXPECT_EQ(s.models[0].get(), first);
    EXPECT_EQ(modelPaths(s), (std::vector<std::string>{"cover.png", "box.obj", "cover.png", "box.obj", "cover.png"}));
    // Imported models go behind the existing ones, so index 0 still means the same model and the
    // selection can stay.
    EXPECT_EQ(s.selectedModel, 0);
    EXPECT_EQ(s.selectedModelPtr(), first);
    EXPECT_NE(s.selectedMaterialPtr(), nullptr);

    // A preset without models still replaces the list, which ends empty. The model that first
    // points to is gone from here on, so the pointer must not be used again, and the selection has
    // to be cleared with it.
    ASSERT_TRUE(scene::loadSceneWithModels(s, noModels));
    EXPECT_TRUE(s.models.empty());
    EXPECT_FLOAT_EQ(s.fov, 44);
    EXPECT_EQ(s.selectedModel, -1);
    EXPECT_EQ(s.selectedMaterialPtr(), nullptr);
}

// A load that returns false must leave the scene as it was, so the old models may be dropped only
// once the document has been accepted.
TEST_F(PresetModels, RejectedFilesKeepTheModels)
{
    scene::Scene s;
    addModel(s, "cover.png");
    s.selectedModel = 0;
    const model::Model* first = s.models[0].get();
    // This element names a model file that exists, so what gets a document refused is its version
    // or its format and not the model in it.
    const std::string model = "<Model path=\"" + dir + "/box.obj\"/>";
    const struct {
        const char* what;
        std::string name;
        std::string contents;
    } cases[] = {
        {"version 2", "v2.preset", "<Scene><Quillon v=\"2\"/>" + model + "</Scene>"},
        {"no version element", "none.preset", "<Scene>" + model + "</Scene>"},
        {"not XML", "text.preset", "models: box.obj"},
        {"missing file", "missing.preset", ""},
    };
    for (const auto& c : cases) {
        // Empty contents mean that no file is written, which is how the missing file case gets a
        // path with nothing behind it.
        if (!c.contents.empty())
            writeFile(dir + "/" + c.name, c.contents);
        EXPECT_FALSE(scene::loadSceneWithModels(s, dir + "/" + c.name)) << c.what;
        EXPECT_FALSE(scene::importOnlyModels(s, dir + "/" + c.name)) << c.what;
        ASSERT_EQ(s.models.size(), 1u) << c.what;
        EXPECT_EQ(s.models[0].get(), first) << c.what;
        EXPECT_EQ(s.selectedModel, 0) << c.what;
    }
}

// Puts several rules into one document. Of its four Model elements the first fails to load, so the
// scene gets three: index 0 with the odd attributes, index 1 with an unreadable picture, and index
// 2 without overrides as the reference.
TEST_F(PresetModels, ModelAndMaterialElementRules)
{
    const std::string box = dir + "/box.obj";
    const int front = frontMaterial();
    const std::string frontIndex = std::to_string(front);
    const std::string preset = "<Scene><Quillon v=\"3\"/>"
                               // A file that does not load is skipped; the others still load.
                               "<Model path=\"" + dir + "/gone.obj\"/>"
                               "<Model path=\"" + box + "\" rotateY=\"nan\" translateX=\"0.5\">"
                               // Out of range or unreadable indices are ignored.
                               "  <Material index=\"7\" shininess=\"1\"/>"
                               "  <Material index=\"-1\" shininess=\"2\"/>"
                               "  <Material index=\"two\" shininess=\"3\"/>"
                               "  <Material shininess=\"4\"/>"
                               // An empty texPath removes the texture the model file gives;
                               // empty envPath and depthPath change nothing.
                               "  <Material index=\"" + frontIndex + "\" texPath=\"\" envPath=\"\" depthPath=\"\" "
                               "ambient=\"2147483903\" colour=\"4278190335\"/>"
                               "</Model>"
                               "<Model path=\"" + box + "\">"
                               "  <Material index=\"" + frontIndex + "\" texPath=\"" + dir + "/missing.png\"/>"
                               "</Model>"
                               "<Model path=\"" + box + "\"/>"
                               "</Scene>";
    const std::string path = dir + "/rules.preset";
    writeFile(path, preset);

    scene::Scene s;
    ASSERT_TRUE(scene::loadSceneWithModels(s, path));
    ASSERT_EQ(s.models.size(), 3u);

    const model::Model& stripped = *s.models[0];
    // An attribute that is not a finite number ends as 0, while the translateX beside it is still
    // applied.
    EXPECT_FLOAT_EQ(stripped.rotateY, 0);
    EXPECT_FLOAT_EQ(stripped.translateX, 0.5f);
    const model::Model& plain = *s.models[2];
    ASSERT_EQ(stripped.materials.size(), plain.materials.size());
    // The untouched third model supplies the expected values, so no material default is written
    // into the test. The ignored elements carry shininess 1 to 4, which lets a failure message
    // show which one was applied by mistake.
    for (size_t i = 0; i < plain.materials.size(); ++i) {
        if (int(i) != front) {
            EXPECT_FLOAT_EQ(stripped.materials[i].shininess, plain.materials[i].shininess) << "material " << i;
        }
    }
    // Without overrides the front does have its texture; only that makes the missing texture below
    // proof that the empty texPath removed it.
    ASSERT_TRUE(plain.materials[size_t(front)].texture.loaded);
    const model::Material& strippedFront = stripped.materials[size_t(front)];
    EXPECT_FALSE(strippedFront.texture.loaded);
    EXPECT_TRUE(strippedFront.textureFile.empty());
    EXPECT_FALSE(strippedFront.envTexture.loaded);
    EXPECT_EQ(strippedFront.normalMap.framebuffer, 0u);
    // Colours are packed into one unsigned number with red in the lowest byte and alpha in the
    // highest. 2147483903 is 128 * 16777216 + 255, so red is 255, green 0 and alpha 128. It
    // exceeds the largest signed 32-bit value, so reading it as a signed int would not work.
    EXPECT_FLOAT_EQ(strippedFront.ambient[0], 1);
    EXPECT_FLOAT_EQ(strippedFront.ambient[1], 0);
    EXPECT_NEAR(strippedFront.ambient[3], 128 / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(strippedFront.colour[0], 1);
    EXPECT_FLOAT_EQ(strippedFront.colour[2], 0);

    // The stored path wins even when it cannot be read: the model's own cover.png does not come
    // back as a fallback, but the model itself is still loaded.
    EXPECT_FALSE(s.models[1]->materials[size_t(front)].texture.loaded) << "a texture that cannot be read ends not loaded";
}

// Uses backslash paths, CRLF line ends and another root element name than the other tests. The
// document also carries font attributes with an empty font and text, which must not turn the file
// model into a text model.
TEST_F(PresetModels, WindowsPresetWithRelativeBackslashPathsAndCrLf)
{
    // Stored relative paths resolve below the program folder, whatever the
    // working directory.
    const std::string programFolder = platform::programFolder();
    const std::string root = makeTempDir("preset-program-folder");
    // copy_file() does not create folders, so the target folders have to exist first.
    std::filesystem::create_directories(root + "/models/boxes");
    std::filesystem::create_directories(root + "/covers");
    std::filesystem::copy_file(dir + "/box.obj", root + "/models/boxes/box.obj");
    std::filesystem::copy_file(dir + "/box.mtl", root + "/models/boxes/box.mtl");
    std::filesystem::copy_file(dir + "/cover.png", root + "/models/boxes/cover.png");
    std::filesystem::copy_file(dir + "/background.png", root + "/covers/back.png");
    std::filesystem::copy_file(dir + "/env.png", root + "/covers/env.png");

    // The index is found with the box in the fixture's folder and holds for the copy too, since
    // both have the same contents. The box has two materials, so the other one is simply 1 or 0.
    const int front = frontMaterial();
    const int other = front == 0 ? 1 : 0;
    const std::string preset =
        "<QuillonScene>\r\n"
        "    <Quillon v=\"3\"/>\r\n"
        "    <Background transparent=\"0\" colour=\"16777215\" texture=\".\\covers\\back.png\"/>\r\n"
        "    <Model path=\".\\models\\boxes\\box.obj\" rotateX=\"0.000000\" scaleX=\"2.000000\" modelFont=\"\" "
        "modelText=\"\" fontWeight=\"400\" fontSystem=\"0\" fontItalic=\"0\" fontExtrusion=\"1.000000\">\r\n"
        "        <Material index=\"" + std::to_string(other) + "\" envPath=\".\\covers\\env.png\"/>\r\n"
        "    </Model>\r\n"
        "</QuillonScene>\r\n";
    const std::string path = dir + "/windows.preset";
    writeFile(path, preset);

    // The program folder is changed just around the load and restored before the first ASSERT. A
    // failing ASSERT leaves the test at once, and the tests after it would then run with this
    // folder.
    platform::setProgramFolder(root);
    scene::Scene s;
    const bool ok = scene::loadSceneWithModels(s, path);
    platform::setProgramFolder(programFolder);

    ASSERT_TRUE(ok);
    EXPECT_TRUE(s.backgroundImage.loaded);
    ASSERT_EQ(s.models.size(), 1u);
    const model::Model& m = *s.models[0];
    // The leading dot is replaced by the program folder and the backslashes become forward
    // slashes, so the model holds a full path from here on.
    EXPECT_EQ(m.path, root + "/models/boxes/box.obj");
    EXPECT_FLOAT_EQ(m.scaleX, 2);
    ASSERT_GE(m.materials.size(), 2u);
    // The preset has no Material element for this index, so the texture comes from the material
    // file alone.
    EXPECT_TRUE(m.materials[size_t(front)].texture.loaded) << "the model file's texture, found beside it";
    EXPECT_TRUE(m.materials[size_t(other)].envTexture.loaded);
}

// Both resets clear the selection, even the basic one, which keeps the models that the old index
// would still fit.
TEST_F(PresetModels, ResetsKeepOrDropTheModels)
{
    scene::Scene s;
    addModel(s, "box.obj");
    addModel(s, "cover.png");
    ASSERT_TRUE(s.backgroundImage.loadFromFile(dir + "/background.png"));
    s.selectedModel = 1;
    s.selectedMaterial = 0;
    s.setFieldOfView(20);

    scene::resetSceneBasic(s);
    EXPECT_EQ(s.models.size(), 2u);
    EXPECT_EQ(s.selectedModel, -1);
    EXPECT_EQ(s.selectedMaterial, -1);
    EXPECT_FALSE(s.backgroundImage.loaded);
    // The texture name must go back to 0 as well as the loaded flag, and the path must be emptied
    // so that no background is left to be saved.
    EXPECT_EQ(s.backgroundImage.textureId, 0u);
    EXPECT_TRUE(s.backgroundImage.path.empty());
    EXPECT_FLOAT_EQ(s.fov, 90);

    // Selected again because the basic reset already set -1; otherwise the last check would hold
    // without the second reset doing anything.
    s.selectedModel = 1;
    scene::resetSceneWithModels(s);
    EXPECT_TRUE(s.models.empty());
    EXPECT_EQ(s.selectedModel, -1);
}

// Material overrides apply to text models too, once their meshes and materials have been built.
// The path attribute points to a real box file on purpose, to show that the text takes precedence
// over it.
TEST_F(PresetModels, TextModelsAreRebuiltFromTheirTextAndFont)
{
    const std::string preset = "<Scene><Quillon v=\"3\"/>"
                               "<Model path=\"" + dir + "/box.obj\" modelFont=\"DejaVu Sans\" modelText=\"Hi\" "
                               "fontWeight=\"700\" fontSystem=\"1\" fontItalic=\"1\" fontExtrusion=\"2.000000\" "
                               "translateX=\"1.000000\">"
                               "<Material index=\"2\" colour=\"255\"/></Model>"
                               // No font-model folder of that name: nothing to build.
                               "<Model modelFont=\"No Such Font\" modelText=\"Hi\" fontSystem=\"0\"/>"
                               // A system font text of blanks has nothing to show.
                               "<Model modelFont=\"DejaVu Sans\" modelText=\"   \" fontSystem=\"1\"/>"
                               "</Scene>";
    const std::string path = dir + "/text.preset";
    writeFile(path, preset);

    scene::Scene s;
    ASSERT_TRUE(scene::loadSceneWithModels(s, path));
    // Two of the three elements build nothing and are skipped, yet the load as a whole still
    // succeeds.
    ASSERT_EQ(s.models.size(), 1u);
    const model::Model& m = *s.models[0];
    EXPECT_TRUE(m.path.empty()) << "a text model is built from its text, not from \"path\"";
    EXPECT_EQ(m.modelText, "Hi");
    EXPECT_EQ(m.modelFont, "DejaVu Sans");
    EXPECT_TRUE(m.fontSystem);
    EXPECT_TRUE(m.fontItalic);
    EXPECT_EQ(m.fontWeight, 700);
    EXPECT_FLOAT_EQ(m.fontExtrusion, 2);
    EXPECT_FLOAT_EQ(m.translateX, 1);
    ASSERT_EQ(m.meshes.size(), 3u);
    ASSERT_EQ(m.materials.size(), 3u);
    // 255 fills the lowest byte only, so red becomes 1 and green 0. The override at index 2 needs
    // the third material, which is why the counts are asserted first.
    EXPECT_FLOAT_EQ(m.materials[2].colour[0], 1);
    EXPECT_FLOAT_EQ(m.materials[2].colour[1], 0);
    EXPECT_NE(m.meshes[0].vertexBuffer, 0u);

    const std::string text = readTextFile(save(s, "text-again.preset"));
    // Saving again writes an empty path together with the font settings, so the next load rebuilds
    // the text in the same way.
    EXPECT_NE(text.find("<Model path=\"\" "), std::string::npos) << text;
    EXPECT_NE(text.find("modelFont=\"DejaVu Sans\" modelText=\"Hi\" fontWeight=\"700\" fontSystem=\"1\" "
                        "fontItalic=\"1\" fontExtrusion=\"2.000000\""),
              std::string::npos)
        << text;
}

TEST_F(PresetModels, FontModelTextAndLibraryModelBelowTheProgramFolder)
{
    // The program folder's model library and font models, as shipped: one
    // 3DS file per character under models/fonts/<font>/.
    const std::string root = makeTempDir("preset-font-models");
    std::filesystem::create_directories(root + "/models/fonts/Blocky");
    model_fixtures::File3ds glyph;
    glyph.materials.emplace_back().name = "Glyph";
    glyph.meshes = {model_fixtures::quad("H", "Glyph")};
    // The file name is the character code in decimal: 72 is H and 105 is i, the two letters of the
    // text in the preset.
    ASSERT_TRUE(model_fixtures::write3ds(root + "/models/fonts/Blocky/72.3ds", glyph));
    // Only the mesh list is replaced; the Glyph material added above stays and serves the second
    // file too.
    glyph.meshes = {model_fixtures::quad("i", "Glyph")};
    ASSERT_TRUE(model_fixtures::write3ds(root + "/models/fonts/Blocky/105.3ds", glyph));
    ASSERT_TRUE(model_fixtures::write3ds(root + "/models/Box01.3DS", model_fixtures::twoMaterialBox()));

    const std::string preset =
        "<Scene><Quillon v=\"3\"/>"
        "<Model path=\".\\models\\Box01.3DS\" translateZ=\"-2\"><Material index=\"1\" shininess=\"5\"/></Model>"
        // A font-model text ignores "path" and keeps its font settings.
        "<Model path=\".\\models\\Box01.3DS\" modelFont=\"Blocky\" modelText=\"Hi\" fontSystem=\"0\" "
        "fontWeight=\"300\" fontItalic=\"1\" fontExtrusion=\"1.5\" rotateY=\"15\">"
        "<Material index=\"0\" colour=\"65280\"/></Model>"
        "</Scene>";
    const std::string path = dir + "/library.preset";
    writeFile(path, preset);

    // Remembered so that the folder can be put back right after the load, ahead of the assertions
    // that might end the test.
    const std::string programFolder = platform::programFolder();
    platform::setProgramFolder(root);
    scene::Scene s;
    const bool ok = scene::loadSceneWithModels(s, path);
    platform::setProgramFolder(programFolder);
    ASSERT_TRUE(ok);
    ASSERT_EQ(s.models.size(), 2u);

    const model::Model& box = *s.models[0];
    EXPECT_EQ(box.path, root + "/models/Box01.3DS");
    EXPECT_FLOAT_EQ(box.translateZ, -2);
    ASSERT_GE(box.materials.size(), 2u);
    EXPECT_FLOAT_EQ(box.materials[1].shininess, 5);

    const model::Model& text = *s.models[1];
    EXPECT_TRUE(text.path.empty());
    EXPECT_EQ(text.modelText, "Hi");
    EXPECT_EQ(text.modelFont, "Blocky");
    EXPECT_FALSE(text.fontSystem);
    EXPECT_EQ(text.fontWeight, 300);
    EXPECT_TRUE(text.fontItalic);
    EXPECT_FLOAT_EQ(text.fontExtrusion, 1.5f);
    EXPECT_FLOAT_EQ(text.rotateY, 15);
    EXPECT_EQ(text.meshes.size(), 2u) << "one mesh per character";
    ASSERT_FALSE(text.materials.empty());
    // 65280 is 255 * 256, so the second byte is full: green becomes 1 and red stays 0.
    EXPECT_FLOAT_EQ(text.materials[0].colour[0], 0);
    EXPECT_FLOAT_EQ(text.materials[0].colour[1], 1);
    for (const model::Mesh& mesh : text.meshes)
        EXPECT_NE(mesh.vertexBuffer, 0u);
}

// A preset names what lies under the program folder relative to it, a
// model's own pictures where the model finds them, and only what the user
// picked from elsewhere absolutely; saved again after loading it is the same
// file, byte for byte.
TEST_F(PresetModels, SaveLoadSaveGivesTheSameBytesAndNamesTheProgramFolderRelatively)
{
    const std::string root = makeTempDir("preset-travel");
    std::filesystem::create_directories(root + "/models/boxes");
    std::filesystem::create_directories(root + "/models/fonts/Blocky");
    std::filesystem::create_directories(root + "/covers");
    for (const char* file : {"box.obj", "box.mtl", "cover.png"})
        std::filesystem::copy_file(dir + "/" + file, root + "/models/boxes/" + file);
    std::filesystem::copy_file(dir + "/env.png", root + "/covers/env.png");
    std::filesystem::copy_file(dir + "/background.png", root + "/covers/back.png");
    model_fixtures::File3ds glyph;
    glyph.materials.emplace_back().name = "Glyph";
    glyph.meshes = {model_fixtures::quad("H", "Glyph")};
    // Only H gets a glyph file, which is enough for the one-letter text built from this font
    // below.
    ASSERT_TRUE(model_fixtures::write3ds(root + "/models/fonts/Blocky/72.3ds", glyph));

    const std::string programFolder = platform::programFolder();
    // The folder stays switched until the second save, since saving shortens paths against it and
    // loading expands them against it; both directions have to see the same one.
    platform::setProgramFolder(root);
    const int front = frontMaterial();
    scene::Scene s;
    ASSERT_TRUE(model::loadModelFile(root + "/models/boxes/box.obj", s.models));
    model::Model& box = *s.models.back();
    // This picture lies in the fixture's folder, outside the program folder, so it has to be
    // stored with its full path. The environment picture set next lies inside and is stored
    // relative.
    EXPECT_TRUE(scene::setPartPicture(box, front == 0 ? 1 : 0, scene::Picture::Base, dir + "/depth.png"));
    EXPECT_TRUE(scene::setPartPicture(box, front, scene::Picture::Environment, root + "/covers/env.png"));
    ASSERT_TRUE(s.backgroundImage.loadFromFile(root + "/covers/back.png"));
    ASSERT_TRUE(text::buildFontModelText("Blocky", "H", s.models));
    // buildFontModelText() appends to the list by itself, whereas buildSystemFontText() fills a
    // model the caller provides, which then has to be moved into the list.
    auto written = std::make_unique<model::Model>();
    ASSERT_TRUE(text::buildSystemFontText("DejaVu Sans", "Hi", 700, false, 1.0f, *written));
    s.models.push_back(std::move(written));

    const std::string first = readTextFile(save(s, "first.preset"));
    scene::Scene again;
    ASSERT_TRUE(scene::loadSceneWithModels(again, dir + "/first.preset"));
    const std::string second = readTextFile(save(again, "second.preset"));
    platform::setProgramFolder(programFolder);

    EXPECT_EQ(first, second);
    for (const std::string& expected :
         {std::string("texture=\".\\covers\\back.png\""), std::string("path=\".\\models\\boxes\\box.obj\""),
          std::string("texPath=\".\\models\\boxes\\cover.png\""), std::string("envPath=\".\\covers\\env.png\""),
          "texPath=\"" + dir + "/depth.png\""})
        EXPECT_NE(first.find(expected), std::string::npos) << expected << " in\n" << first;
    // Searches the whole document, so a full path to the program folder left in any attribute
    // would be found, not just in those listed above.
    EXPECT_EQ(first.find(root), std::string::npos) << "nothing names this install's folder:\n" << first;
}

// Works on path text alone, without models or OpenGL, so it is a plain TEST outside the fixture.
TEST(StoredPaths, FollowTheProgramFolder)
{
    const std::string programFolder = platform::programFolder();
    platform::setProgramFolder("/opt/quillon");
    // Each row gives a path and the form it is stored in. /opt/quillon-old begins with the same
    // letters as the program folder but is not inside it, so a match has to end at a separator.
    // /opt/quillon/../elsewhere shows that the dots are resolved before the comparison; otherwise
    // it would count as inside. Paths that are already relative come back the same, so storing
    // twice changes nothing.
    struct Case {
        const char* given;
        const char* stored;
    } cases[] = {
        {"/opt/quillon/models/dvd/cover.png", ".\\models\\dvd\\cover.png"},
        {"/opt/quillon/models/software_boxes\\Box01-back.png", ".\\models\\software_boxes\\Box01-back.png"},
        {".\\models\\dvd\\cover.png", ".\\models\\dvd\\cover.png"},
        {"./textures/sphere_map.png", ".\\textures\\sphere_map.png"},
        {"/opt/quillon-old/cover.png", "/opt/quillon-old/cover.png"},
        {"/home/me/art/../art/cover.png", "/home/me/art/cover.png"},
        {"/opt/quillon/../elsewhere/a.png", "/opt/elsewhere/a.png"},
        {"C:\\Art\\cover.png", "C:\\Art\\cover.png"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scene::storedPath(c.given), c.stored) << c.given;
    // Put back for later tests, which run in the same process; the loop uses EXPECT, so this line
    // is reached even when a row fails.
    platform::setProgramFolder(programFolder);
}
