// Text models extruded from installed fonts (fonts-dejavu-core).

#include "model/text/GlyphOutlines.h"
#include "model/text/TextModels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds extruded text through text::buildSystemFontText and inspects the model it fills. Together
// the tests pin down when a build is refused, what blank text yields, which way the surfaces of a
// solid letter face, and that equal arguments give equal buffers. They rely on a fixed part order
// of front, sides and back, which is also the order of the material indices. Where a check needs a
// particular face, the font match is asserted first, since matching may return another family.
void expectDejaVuSansInstalled()
{
    std::optional<text::FontMatch> font = text::matchFont("DejaVu Sans", 700, false);
    ASSERT_TRUE(font.has_value());
    ASSERT_EQ(font->family, "DejaVu Sans");
}

TEST(SystemFontTextTest, NothingToDrawLeavesTheModelAlone)
{
    for (auto [font, s] : {std::pair{"", "Quillon"}, std::pair{"DejaVu Sans", ""}}) {
        model::Model m;
        EXPECT_FALSE(text::buildSystemFontText(font, s, 700, true, 2.0f, m));
        EXPECT_TRUE(m.meshes.empty());
        EXPECT_TRUE(m.materials.empty());
        EXPECT_TRUE(m.modelText.empty());
        EXPECT_FALSE(m.fontSystem);
        // The call passes weight 700, so 400 here shows that the refused build did not write its
        // weight into the model.
        EXPECT_EQ(m.fontWeight, 400);
    }
}

TEST(SystemFontTextTest, BlanksGiveThreeEmptyParts)
{
    model::Model m;
    // Blank text counts as success: the parts and text fields are set although there is nothing to
    // draw.
    EXPECT_TRUE(text::buildSystemFontText("DejaVu Sans", "   ", 400, false, 1.0f, m));
    ASSERT_EQ(m.meshes.size(), 3u);
    EXPECT_EQ(m.materials.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.meshes[size_t(i)].vertexCount, 0);
        EXPECT_EQ(m.meshes[size_t(i)].materialIndex, i);
    }
    EXPECT_EQ(m.modelText, "   ");
    EXPECT_TRUE(m.fontSystem);
}

TEST(SystemFontTextTest, SolidWithCapsAndWallsFacingOutwards)
{
    expectDejaVuSansInstalled();
    model::Model m;
    ASSERT_TRUE(text::buildSystemFontText("DejaVu Sans", "H", 700, true, 2.5f, m));
    ASSERT_EQ(m.meshes.size(), 3u);
    ASSERT_EQ(m.materials.size(), 3u);
    EXPECT_EQ(m.modelFont, "DejaVu Sans");
    EXPECT_EQ(m.modelText, "H");
    EXPECT_EQ(m.fontWeight, 700);
    EXPECT_TRUE(m.fontItalic);
    EXPECT_TRUE(m.fontSystem);
    EXPECT_EQ(m.fontExtrusion, 2.5f);
    EXPECT_TRUE(m.path.empty());

    const model::Mesh& front = m.meshes[0];
    const model::Mesh& sides = m.meshes[1];
    const model::Mesh& back = m.meshes[2];
    EXPECT_EQ(front.materialIndex, 0);
    EXPECT_EQ(sides.materialIndex, 1);
    EXPECT_EQ(back.materialIndex, 2);
    // Vertices are not shared between triangles, so each count is a multiple of 3. The count must
    // be above zero, or the cap loops below would pass without checking anything.
    for (const model::Mesh* mesh : {&front, &sides, &back}) {
        ASSERT_GT(mesh->vertexCount, 0);
        EXPECT_EQ(mesh->vertexCount % 3, 0);
        EXPECT_EQ(mesh->positions.size(), size_t(mesh->vertexCount) * 3);
        EXPECT_EQ(mesh->normals.size(), size_t(mesh->vertexCount) * 3);
        EXPECT_EQ(mesh->texCoords.size(), size_t(mesh->vertexCount) * 2);
    }
    // The caps face away from the solid between z = 0 and z = 125.
    for (int v = 0; v < front.vertexCount; ++v) {
        EXPECT_EQ(front.positions[size_t(v) * 3 + 2], 0.0f);
        EXPECT_EQ(front.normals[size_t(v) * 3 + 2], -1.0f);
    }
    for (int v = 0; v < back.vertexCount; ++v) {
        // Extrusion 2.5 puts the back at 125, which is 50 units of depth per unit of extrusion.
        EXPECT_EQ(back.positions[size_t(v) * 3 + 2], 125.0f);
        EXPECT_EQ(back.normals[size_t(v) * 3 + 2], 1.0f);
    }
    // H is symmetric about its middle: every wall faces away from the
    // vertical centre line on the outer walls. Check the two outermost ones.
    float minX = 1e9f, maxX = -1e9f;
    for (size_t i = 0; i < sides.positions.size(); i += 3) {
        minX = std::min(minX, sides.positions[i]);
        maxX = std::max(maxX, sides.positions[i]);
    }
    int left = 0, right = 0;
    // Exact comparison works because minX and maxX are copies of stored positions. The 0.9 limit
    // skips walls that face mainly up or down but share the outermost corners.
    for (size_t i = 0; i < sides.positions.size(); i += 3) {
        if (sides.positions[i] == minX && std::abs(sides.normals[i]) > 0.9f)
            left += sides.normals[i] < 0 ? 1 : -1000;
        if (sides.positions[i] == maxX && std::abs(sides.normals[i]) > 0.9f)
            right += sides.normals[i] > 0 ? 1 : -1000;
    }
    // One inward normal costs 1000, so six good vertices and one bad give 6 - 1000 = -994 and
    // fail. A count of zero, with no outer wall found, fails too.
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
}

// A preset is rebuilt from its text fields: the same fields must give the same model.
TEST(SystemFontTextTest, RebuildGivesTheSameGeometry)
{
    model::Model a, b;
    ASSERT_TRUE(text::buildSystemFontText("Liberation Serif", "Quillon è", 400, true, 1.5f, a));
    ASSERT_TRUE(text::buildSystemFontText("Liberation Serif", "Quillon è", 400, true, 1.5f, b));
    ASSERT_EQ(a.meshes.size(), b.meshes.size());
    for (size_t i = 0; i < a.meshes.size(); ++i) {
        EXPECT_EQ(a.meshes[i].vertexCount, b.meshes[i].vertexCount);
        // Floats are compared without tolerance: a rebuild must repeat every value exactly, in the
        // same order.
        EXPECT_EQ(a.meshes[i].positions, b.meshes[i].positions);
        EXPECT_EQ(a.meshes[i].normals, b.meshes[i].normals);
        EXPECT_EQ(a.meshes[i].texCoords, b.meshes[i].texCoords);
    }
}

}  // namespace
