// Text set from font models: one 3DS glyph file per character code in
// models/fonts/<font>/ below the program folder.

#include "model/text/TextModels.h"
#include "platform/Paths.h"

#include "support/GlTest.h"

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using testing_support::GlTest;

// A flat glyph: an upright rectangle from x0 to x1 and 700 high, one face
// pair with `materials` named in the file and the faces using `used`.
void writeGlyph(const std::string& path, float x0, float x1, int materials = 1, int used = 0)
{
    Lib3dsFile* file = lib3ds_file_new();
    for (int i = 0; i < materials; ++i) {
        Lib3dsMaterial* material = lib3ds_material_new();
        std::snprintf(material->name, sizeof material->name, "glyph%d", i);
        lib3ds_file_insert_material(file, material);
    }
    Lib3dsMesh* mesh = lib3ds_mesh_new("glyph");
    lib3ds_mesh_new_point_list(mesh, 4);
    // 3DS is z-up: the glyph stands in the x-z plane.
    const float corners[4][3] = {{x0, 0, 0}, {x1, 0, 0}, {x1, 0, 700}, {x0, 0, 700}};
    for (int i = 0; i < 4; ++i)
        std::memcpy(mesh->pointL[i].pos, corners[i], sizeof corners[i]);
    lib3ds_mesh_new_face_list(mesh, 2);
    const Lib3dsWord faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int f = 0; f < 2; ++f) {
        std::memcpy(mesh->faceL[f].points, faces[f], sizeof faces[f]);
        std::snprintf(mesh->faceL[f].material, sizeof mesh->faceL[f].material, "glyph%d", used);
    }
    lib3ds_file_insert_mesh(file, mesh);
    ASSERT_TRUE(lib3ds_file_save(file, path.c_str()));
    lib3ds_file_free(file);
}

// A glyph file that reads but holds no geometry.
void writeEmptyGlyph(const std::string& path)
{
    Lib3dsFile* file = lib3ds_file_new();
    Lib3dsMaterial* material = lib3ds_material_new();
    std::strcpy(material->name, "glyph0");
    lib3ds_file_insert_material(file, material);
    ASSERT_TRUE(lib3ds_file_save(file, path.c_str()));
    lib3ds_file_free(file);
}

struct Span {
    float min, max;
};

Span xSpan(const model::Mesh& mesh)
{
    Span s{1e9f, -1e9f};
    for (size_t i = 0; i < mesh.positions.size(); i += 3) {
        s.min = std::min(s.min, mesh.positions[i]);
        s.max = std::max(s.max, mesh.positions[i]);
    }
    return s;
}

class FontModelTextGLTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        previousFolder = platform::programFolder();
        folder = testing_support::makeTempDir("font-models");
        platform::setProgramFolder(folder);
        std::string fonts = folder + "/models/fonts/block";
        std::filesystem::create_directories(fonts);
        writeGlyph(fonts + "/65.3ds", 0, 600);      // A
        writeGlyph(fonts + "/66.3ds", 0, 550);      // B
        writeGlyph(fonts + "/32.3ds", 100, 350);    // blank, 250 wide
        writeGlyph(fonts + "/232.3ds", 0, 500, 2);  // e grave, with a longer material list
        writeEmptyGlyph(fonts + "/67.3ds");          // C
        writeGlyph(fonts + "/68.3ds", 0, 500, 2, 1); // D, on a material A's list lacks
    }

    void TearDown() override
    {
        platform::setProgramFolder(previousFolder);
        std::filesystem::remove_all(folder);
        GlTest::TearDown();
    }

    // The one model the build appended.
    const model::Model& build(const std::string& s)
    {
        size_t before = models.size();
        EXPECT_TRUE(text::buildFontModelText("block", s, models));
        EXPECT_EQ(models.size(), before + 1);
        return *models.back();
    }

    model::ModelList models;
    std::string folder, previousFolder;
};

// Positions after the fit into the 2-unit box, for a text `total` wide
// before it (every test text is wider than its 700 height).
float fitted(float x, float total)
{
    return (x - total / 2) * 2 / total;
}

TEST_F(FontModelTextGLTest, CharactersStandSideBySide)
{
    const model::Model& ab = build("AB");
    EXPECT_EQ(ab.modelFont, "block");
    EXPECT_EQ(ab.modelText, "AB");
    EXPECT_FALSE(ab.fontSystem);
    EXPECT_TRUE(ab.path.empty());
    ASSERT_EQ(ab.meshes.size(), 2u);
    EXPECT_EQ(ab.materials.size(), 1u);
    // B runs from 600 to 1150 before the fit.
    EXPECT_NEAR(xSpan(ab.meshes[0]).min, fitted(0, 1150), 1e-5);
    EXPECT_NEAR(xSpan(ab.meshes[0]).max, fitted(600, 1150), 1e-5);
    EXPECT_NEAR(xSpan(ab.meshes[1]).min, fitted(600, 1150), 1e-5);
    EXPECT_NEAR(xSpan(ab.meshes[1]).max, fitted(1150, 1150), 1e-5);
    for (const model::Mesh& mesh : ab.meshes) {
        EXPECT_EQ(mesh.materialIndex, 0);
        EXPECT_NE(mesh.vertexBuffer, 0u) << "prepared";
    }

    // A character without a glyph file is left out; one without geometry takes no room.
    for (const char* s : {"AZB", "ACB"}) {
        const model::Model& gap = build(s);
        ASSERT_EQ(gap.meshes.size(), 2u);
        EXPECT_EQ(gap.meshes[1].positions, ab.meshes[1].positions);
    }
}

TEST_F(FontModelTextGLTest, BlanksKeepTheirWidthExceptLeadingOnes)
{
    const model::Model& a = build("A");
    const model::Model& leading = build("  A");
    EXPECT_EQ(leading.modelText, "  A");
    ASSERT_EQ(leading.meshes.size(), 1u);
    EXPECT_EQ(leading.meshes[0].positions, a.meshes[0].positions);
    EXPECT_EQ(leading.materials.size(), a.materials.size());

    // A 0..600, blank 600..850, B 850..1400; the blank gets a material of its own.
    const model::Model& spaced = build("A B");
    ASSERT_EQ(spaced.meshes.size(), 3u);
    ASSERT_EQ(spaced.materials.size(), 2u);
    EXPECT_NEAR(xSpan(spaced.meshes[1]).min, fitted(600, 1400), 1e-5);
    EXPECT_NEAR(xSpan(spaced.meshes[2]).min, fitted(850, 1400), 1e-5);
    EXPECT_EQ(spaced.meshes[0].materialIndex, 0);
    EXPECT_EQ(spaced.meshes[1].materialIndex, 1);
    EXPECT_EQ(spaced.meshes[2].materialIndex, 0);
}

TEST_F(FontModelTextGLTest, CharactersAreCodePoints)
{
    // e grave is 232.3ds: an ordinary character, not a blank.
    const model::Model& m = build("A\xC3\xA8");
    ASSERT_EQ(m.meshes.size(), 2u);
    EXPECT_EQ(m.materials.size(), 1u);
    EXPECT_EQ(m.meshes[1].materialIndex, 0);
    EXPECT_NEAR(xSpan(m.meshes[1]).max, 1.0f, 1e-5);
}

TEST_F(FontModelTextGLTest, EveryCharacterUsesTheFirstCharactersMaterials)
{
    const model::Model& m = build("AD");
    ASSERT_EQ(m.meshes.size(), 2u);
    ASSERT_EQ(m.materials.size(), 1u);
    EXPECT_EQ(m.meshes[0].materialIndex, 0);
    EXPECT_EQ(m.meshes[1].materialIndex, -1) << "an index past the list would be drawn from nothing";
}

TEST_F(FontModelTextGLTest, NothingLoadedAddsNothing)
{
    EXPECT_TRUE(text::buildFontModelText("block", "", models));
    EXPECT_FALSE(text::buildFontModelText("block", "ZZ", models));
    EXPECT_FALSE(text::buildFontModelText("none", "AB", models));
    EXPECT_FALSE(text::buildFontModelText("block", "   ", models));   // blanks only: all leading
    EXPECT_FALSE(text::buildFontModelText("block", "C", models));     // no geometry to show
    // The folder name comes from presets too: it must not lead out of models/fonts.
    std::filesystem::create_directories(folder + "/elsewhere");
    writeGlyph(folder + "/elsewhere/65.3ds", 0, 600);
    EXPECT_FALSE(text::buildFontModelText("../../elsewhere", "A", models));
    EXPECT_FALSE(text::buildFontModelText("..\\..\\elsewhere", "A", models));
    EXPECT_TRUE(models.empty());
}

}  // namespace
