// The built-in model table, the phone adjustments and loading a library row
// with its placement.
#include "model/Fixtures.h"
#include "model/Model.h"
#include "platform/Paths.h"
#include "render/ModelLibrary.h"
#include "render/Renderer.h"

#include "support/GlTest.h"

#include <filesystem>
#include <memory>

using testing_support::GlTest;

namespace {

// The clearance expected between two placed boxes. It is twenty times the tolerance Eps, so a box
// that merely touches its neighbour fails the check.
constexpr float Gap = 0.002f;
constexpr float Eps = 1e-4f;

TEST(ModelLibraryTable, NamesAndIndicesFindTheirRows)
{
    ASSERT_EQ(render::ModelLibrary::entries().size(), 27u);
    // A row is found by its whole name in any letter case, or by its index from 0 to 26. Part of a
    // name, a trailing space or a digit followed by a letter finds nothing.
    struct Case {
        const char* text;
        int row;   // -1: none
    } cases[] = {
        {"Vista Box", 0},  {"software box 1", 1}, {"SMARTPHONE WHITE", 9}, {"Can", 26}, {"0", 0},
        {"26", 26},        {"27", -1},            {"-1", -1},              {"", -1},    {"Vista", -1},
        {"Vista Box ", -1}, {"1x", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto row = render::ModelLibrary::find(c.text);
        EXPECT_EQ(row.value_or(-1), c.row);
    }
}

TEST(ModelLibraryTable, PhoneRowsCarryTheirOwnNamesFilesAndAdjustments)
{
    const auto& black = render::ModelLibrary::entry(8);
    const auto& white = render::ModelLibrary::entry(9);
    EXPECT_EQ(black.name, "Smartphone Black");
    EXPECT_EQ(black.path, ".\\models\\phones\\smartphone\\Smartphone-Black.3DS");
    EXPECT_EQ(black.thumbnailId, 417);
    EXPECT_EQ(white.name, "Smartphone White");
    EXPECT_EQ(white.path, ".\\models\\phones\\smartphone\\Smartphone-White.3DS");
    EXPECT_EQ(white.thumbnailId, 418);
    // Row order and thumbnails skip 399 and 410, as the list always did.
    EXPECT_EQ(render::ModelLibrary::entry(10).thumbnailId, 398);
    EXPECT_EQ(render::ModelLibrary::entry(11).thumbnailId, 400);
    // An unbroken count from 400 at row 11 would reach 410 here, so 411 shows the second skip.
    EXPECT_EQ(render::ModelLibrary::entry(21).thumbnailId, 411);
    EXPECT_EQ(render::ModelLibrary::entry(26).path, ".\\models\\cans\\can-01.3ds");

    model::Model whitePhone;
    // The white phone's adjustment touches three parts. The fourth is there to show that later
    // materials stay as they were.
    whitePhone.materials.resize(4);
    render::ModelLibrary::applyAdjustment(9, whitePhone);
    for (int m = 0; m < 3; ++m)
        EXPECT_FLOAT_EQ(whitePhone.materials[size_t(m)].envStrength, 0.1f) << m;
    EXPECT_FLOAT_EQ(whitePhone.materials[3].envStrength, 0.0f);
    for (int m = 0; m < 2; ++m) {
        EXPECT_FLOAT_EQ(whitePhone.materials[size_t(m)].ambient[0], 0.49f);
        EXPECT_FLOAT_EQ(whitePhone.materials[size_t(m)].ambient[2], 0.49f);
        EXPECT_FLOAT_EQ(whitePhone.materials[size_t(m)].ambient[3], 1.0f) << "alpha stays";
    }
    // The third part shares the environment strength of the first two but not their darker
    // ambient.
    EXPECT_FLOAT_EQ(whitePhone.materials[2].ambient[0], 0.6f);

    // A phone file with fewer parts than the adjustment names is changed
    // only where it has parts.
    model::Model blackPhone;
    // With a single material, the adjustment has to check the count before it indexes, or it would
    // write past the end of the vector.
    blackPhone.materials.resize(1);
    render::ModelLibrary::applyAdjustment(8, blackPhone);
    EXPECT_FLOAT_EQ(blackPhone.materials[0].envStrength, 0.2f);
    EXPECT_FLOAT_EQ(blackPhone.materials[0].ambient[0], 0.6f);
}

// A closed box in 3DS axes (z up), one material per group of faces.
model_fixtures::File3ds box3ds(float width, float depth, float height, int materials)
{
    // The bits of a corner's index choose its place: bit 0 is x, bit 1 is y and bit 2 is z. Corner
    // 5 is therefore at (+width / 2, -depth / 2, height). The box is centred in x and y and stands
    // on z = 0.
    model_fixtures::File3ds file;
    for (int m = 0; m < materials; ++m) {
        model_fixtures::Material3ds material;
        material.name = "part" + std::to_string(m);
        file.materials.push_back(material);
    }
    model_fixtures::Mesh3ds mesh;
    mesh.name = "box";
    for (int i = 0; i < 8; ++i)
        mesh.points.push_back({(i & 1 ? 0.5f : -0.5f) * width, (i & 2 ? 0.5f : -0.5f) * depth,
                               (i & 4 ? 1.0f : 0.0f) * height});
    // Two triangles for each side, wound counter-clockwise as seen from outside. A changed order
    // would turn that triangle's normal inwards.
    const uint16_t faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                   {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    // Triangles are dealt to the parts in turn, so with three materials each gets four of the
    // twelve and no part is without faces.
    for (int f = 0; f < 12; ++f)
        mesh.faces.push_back({faces[f][0], faces[f][1], faces[f][2], "part" + std::to_string(f % materials)});
    file.meshes.push_back(mesh);
    return file;
}

// Runs library loads against a temporary program folder, so a test decides which model files exist
// by installing them.
class LibraryLoading : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        useViewTarget(64, 64);
        // The program folder is shared by the whole process. It is read before it is replaced, and
        // TearDown puts it back for the tests that follow.
        savedProgramFolder = platform::programFolder();
        folder = testing_support::makeTempDir("model-library");
        platform::setProgramFolder(folder);
        renderer = std::make_unique<render::Renderer>();
    }
    void TearDown() override
    {
        renderer.reset();
        platform::setProgramFolder(savedProgramFolder);
        GlTest::TearDown();
    }
    // Writes the file where the library itself will look for that row. This depends on the program
    // folder set in SetUp. A failed assertion leaves only this helper, not the calling test.
    void install(int row, const model_fixtures::File3ds& file)
    {
        const std::string path = render::ModelLibrary::resolvedPath(row);
        std::filesystem::create_directories(platform::folderOf(path));
        ASSERT_TRUE(model_fixtures::write3ds(path, file));
    }
    scene::Scene& scene() { return renderer->scene; }

    std::string savedProgramFolder;
    std::string folder;
    std::unique_ptr<render::Renderer> renderer;
};

TEST_F(LibraryLoading, ASecondTallBoxStandsBesideTheFirstUnlessCollisionIsOff)
{
    install(0, box3ds(0.8f, 0.3f, 1.0f, 1));   // taller than wide and deep
    ASSERT_TRUE(render::loadLibraryModel(scene(), 0));
    ASSERT_TRUE(render::loadLibraryModel(scene(), 0));
    ASSERT_EQ(scene().models.size(), 2u);
    // These references stay valid through the third load below: the vector holds pointers, so its
    // growth moves those and not the models.
    const model::Model& first = *scene().models[0];
    const model::Model& second = *scene().models[1];
    EXPECT_EQ(scene().selectedModel, 1);
    EXPECT_EQ(scene().selectedMaterial, -1);
    EXPECT_NEAR(second.worldMin[0], first.worldMax[0] + Gap, Eps);
    // Only x may differ. The other two axes must line up with the first box.
    EXPECT_NEAR(second.worldMin[1], first.worldMin[1], Eps);
    EXPECT_NEAR(second.worldMin[2], first.worldMin[2], Eps);
    EXPECT_EQ(second.path, ".\\models\\software_boxes\\Box01.3DS") << "presets keep the library's stored path";

    scene().collisionEnabled = false;
    ASSERT_TRUE(render::loadLibraryModel(scene(), 0));
    EXPECT_NEAR(scene().models[2]->worldMin[0], first.worldMin[0], Eps) << "stands inside the first";
}

TEST_F(LibraryLoading, ThePhoneGetsItsAdjustmentsAndAFlatModelIsStacked)
{
    // Three materials, because the adjustment for row 9 reaches parts 0 to 2. With fewer, the
    // checks below would have nothing to look at.
    install(9, box3ds(1.0f, 1.0f, 0.1f, 3));   // flat
    ASSERT_TRUE(render::loadLibraryModel(scene(), 9));
    ASSERT_TRUE(render::loadLibraryModel(scene(), 9));
    const model::Model& phone = *scene().models[1];
    ASSERT_GE(phone.materials.size(), 3u);
    EXPECT_FLOAT_EQ(phone.materials[0].ambient[1], 0.49f);
    EXPECT_FLOAT_EQ(phone.materials[1].ambient[1], 0.49f);
    EXPECT_FLOAT_EQ(phone.materials[2].envStrength, 0.1f);
    // The height of 0.1 along z in the file becomes y in the scene, and a flat model goes on top
    // instead of beside.
    EXPECT_NEAR(phone.worldMin[1], scene().models[0]->worldMax[1] + Gap, Eps);
}

TEST_F(LibraryLoading, AMissingFileAddsNothingAndMovesNothing)
{
    install(0, box3ds(0.8f, 0.3f, 1.0f, 1));
    ASSERT_TRUE(render::loadLibraryModel(scene(), 0));
    // Clearing the selection first makes it visible if a failed load selects something.
    scene().selectedModel = -1;
    const float z = scene().models[0]->translateZ;
    EXPECT_FALSE(render::loadLibraryModel(scene(), 21));   // not installed
    // One past the last row, 26. The call above has a valid row but no file, so both ways to fail
    // are covered.
    EXPECT_FALSE(render::loadLibraryModel(scene(), 27));
    EXPECT_EQ(scene().models.size(), 1u);
    EXPECT_EQ(scene().selectedModel, -1);
    EXPECT_EQ(scene().models[0]->translateZ, z);
}

}  // namespace
