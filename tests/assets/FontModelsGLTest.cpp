// The font models: a folder per font under models/fonts with one file per
// character, all on one baseline with one material list, set into text by
// the font-model builder with the font's own spacing.

#include "model/ModelLoader.h"
#include "model/text/TextModels.h"
#include "platform/Paths.h"

#include "support/GlTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::GlTest;

namespace {

const char* const Fonts[] = {"Sans Bold", "Serif", "Narrow Bold"};

std::string glyphPath(const std::string& font, unsigned code) {
    return platform::resolveProgramPath(".\\models\\fonts\\" + font + "\\" + std::to_string(code) + ".3ds");
}

struct Extent {
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
};

// The character's file as the builder reads it (no prepare: its own units).
bool readGlyph(const std::string& font, unsigned code, model::Model& m, Extent* extent = nullptr) {
    if (!model::read3dsFile(glyphPath(font, code), m))
        return false;
    m.computeBounds();
    if (extent)
        *extent = {m.boundsMin[0], m.boundsMax[0], m.boundsMin[1], m.boundsMax[1]};
    return true;
}

TEST(FontModels, EveryCharacterOfEveryFontReadsWithTheFontsOneMaterialList) {
    for (const char* font : Fonts) {
        std::vector<std::string> first;
        for (unsigned code = 32; code <= 255; ++code) {
            if (code > 126 && code < 160)
                continue;
            SCOPED_TRACE(std::string(font) + " " + std::to_string(code));
            model::Model m;
            ASSERT_TRUE(readGlyph(font, code, m));
            std::vector<std::string> names;
            for (const model::Material& mat : m.materials)
                names.push_back(mat.name);
            if (first.empty())
                first = names;
            EXPECT_EQ(names, first);
            EXPECT_FALSE(m.meshes.empty());
        }
        EXPECT_EQ(first, (std::vector<std::string>{"back", "front", "sides"})) << font;
    }
}

TEST(FontModels, CharactersShareOneBaselineAndBlanksKeepTheirAdvance) {
    for (const char* font : Fonts) {
        SCOPED_TRACE(font);
        Extent h, x, g, blank, nbsp;
        model::Model m1, m2, m3, m4, m5;
        ASSERT_TRUE(readGlyph(font, 'H', m1, &h));
        ASSERT_TRUE(readGlyph(font, 'x', m2, &x));
        ASSERT_TRUE(readGlyph(font, 'g', m3, &g));
        ASSERT_TRUE(readGlyph(font, ' ', m4, &blank));
        ASSERT_TRUE(readGlyph(font, 160, m5, &nbsp));
        // Letters without descenders stand on y = 0 (1000 units to the em).
        EXPECT_NEAR(h.minY, 0.0f, 3.0f);
        EXPECT_NEAR(x.minY, 0.0f, 3.0f);
        EXPECT_LT(g.minY, -100.0f);
        EXPECT_GT(h.maxY, 500.0f);
        // A blank is only its advance: from 0 to a sensible word space, flat.
        EXPECT_FLOAT_EQ(blank.minX, 0.0f);
        EXPECT_GT(blank.maxX, 150.0f);
        EXPECT_LT(blank.maxX, 450.0f);
        EXPECT_FLOAT_EQ(blank.minY, blank.maxY);
        EXPECT_FLOAT_EQ(nbsp.maxX, blank.maxX);
    }
}

class FontModelText : public GlTest {};

TEST_F(FontModelText, ABlankBetweenTwoLettersAddsTheFontsWordSpace) {
    for (const char* font : Fonts) {
        SCOPED_TRACE(font);
        Extent a, b, blank;
        model::Model ma, mb, mblank;
        ASSERT_TRUE(readGlyph(font, 'A', ma, &a));
        ASSERT_TRUE(readGlyph(font, 'B', mb, &b));
        ASSERT_TRUE(readGlyph(font, ' ', mblank, &blank));
        model::ModelList models;
        ASSERT_TRUE(text::buildFontModelText(font, "AB", models));
        ASSERT_TRUE(text::buildFontModelText(font, "A B", models));
        ASSERT_EQ(models.size(), 2u);
        // Prepared models are scaled to a 2-unit box; width over height
        // still shows the spacing.
        auto aspect = [](const model::Model& m) {
            return (m.boundsMax[0] - m.boundsMin[0]) / (m.boundsMax[1] - m.boundsMin[1]);
        };
        float height = std::max(a.maxY, b.maxY) - std::min(a.minY, b.minY);
        float tight = (a.maxX - a.minX) + (b.maxX - b.minX);
        EXPECT_NEAR(aspect(*models[0]), tight / height, 0.01f);
        EXPECT_NEAR(aspect(*models[1]), (tight + blank.maxX - blank.minX) / height, 0.01f);
    }
}

}  // namespace
