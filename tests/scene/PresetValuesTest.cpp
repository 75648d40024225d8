/*
 * Checks the conversions between scene settings and their written or packed forms: numbers to
 * text, colours to and from a 32-bit word, and text back to typed values. The readers return
 * whether the text was accepted and write the value through a reference. The number tests
 * therefore preset the target and check that a refusal leaves it untouched.
 */
#include "scene/PresetValues.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(PresetValues, WrittenForms)
{
    EXPECT_EQ(scene::formatReal(45.0f), "45.000000");
    EXPECT_EQ(scene::formatReal(-0.25f), "-0.250000");
    // 0.1f is really about 0.1000000015; six decimals hide the excess.
    EXPECT_EQ(scene::formatReal(0.1f), "0.100000");
    EXPECT_EQ(scene::formatReal(1e10f), "10000000000.000000");   // never an exponent
    // Below half of the sixth decimal (0.0000005), so it rounds to zero.
    EXPECT_EQ(scene::formatReal(0.0000004f), "0.000000");
    EXPECT_EQ(scene::formatInt(-7), "-7");
    EXPECT_EQ(scene::formatUnsigned(4294967295u), "4294967295");
}

TEST(PresetValues, ColourPackingTruncatesEachChannel)
{
    // Red sits in the lowest byte and alpha in the highest, which stays 0 without alpha.
    // Truncation shows in 0.5 * 255 = 127.5, packed as 127, and 0.0039 * 255 = 0.99, packed as 0.
    struct Case {
        float rgba[4];
        bool withAlpha;
        uint32_t expected;
    } cases[] = {
        {{1, 1, 1, 1}, true, 4294967295u},
        {{1, 1, 1, 1}, false, 16777215u},
        {{0.2f, 0.2f, 0.2f, 1}, true, 4281545523u},   // 51 per channel, 255 alpha
        {{1, 0, 0, 0}, false, 255u},
        {{0.999f, 0.5f, 0.0039f, 0}, false, 254u | 127u << 8 | 0u << 16},
        {{0, 0, 1, 0.5f}, true, 255u << 16 | 127u << 24},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scene::packColour(c.rgba, c.withAlpha), c.expected) << c.rgba[0] << "," << c.rgba[1];
}

// Channel 1 of the word is 0x33 = 51, and 51 / 255 = 0.2.
TEST(PresetValues, ColourChannelsAreBytesOver255)
{
    const uint32_t word = 0x80FF3300u;   // r 0, g 0x33, b 0xFF, a 0x80
    EXPECT_EQ(scene::colourChannel(word, 0), 0.0f);
    EXPECT_NEAR(scene::colourChannel(word, 1), 0.2f, 1e-6);
    EXPECT_NEAR(scene::colourChannel(word, 2), 1.0f, 1e-6);
    EXPECT_NEAR(scene::colourChannel(word, 3), 128 / 255.0f, 1e-6);
}

TEST(PresetValues, ReadersAcceptWhatScanfWouldAndRejectTheRest)
{
    struct RealCase {
        const char* text;
        bool ok;
        float value;
    } reals[] = {
        {"45.000000", true, 45}, {"-0.25", true, -0.25f}, {"  +1.5", true, 1.5f}, {"2.5xyz", true, 2.5f},
        {"1e3", true, 1000}, {".5", true, 0.5f}, {"7", true, 7},
        {"", false, 0}, {"abc", false, 0}, {"nan", false, 0}, {"-inf", false, 0}, {"infinity", false, 0},
        {"1e60", false, 0},   // beyond float range
        {nullptr, false, 0},
    };
    for (const auto& c : reals) {
        float v = 123;
        EXPECT_EQ(scene::readReal(c.text, v), c.ok) << (c.text ? c.text : "(null)");
        EXPECT_FLOAT_EQ(v, c.ok ? c.value : 123) << (c.text ? c.text : "(null)");
    }

    // Reading stops at the first character that cannot continue the number, so "3.9" gives 3. A
    // sign must touch its digits, and 99999999999 does not fit an int.
    struct IntCase {
        const char* text;
        bool ok;
        int value;
    } ints[] = {
        {"1024", true, 1024}, {" -3", true, -3}, {"3.9", true, 3}, {"12px", true, 12},
        {"", false, 0}, {"x1", false, 0}, {"99999999999", false, 0}, {"- 5", false, 0},
    };
    for (const auto& c : ints) {
        int v = 77;
        EXPECT_EQ(scene::readInt(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 77) << c.text;
    }

    uint32_t u = 5;
    EXPECT_TRUE(scene::readUnsigned("4294967295", u));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_TRUE(scene::readUnsigned("-1", u));   // %u wraps a minus sign
    EXPECT_EQ(u, 4294967295u);
    // The accepted "-1" left the maximum in u; 5 makes an unwanted write by the refusals below
    // visible.
    u = 5;
    EXPECT_FALSE(scene::readUnsigned("4294967296", u));
    EXPECT_FALSE(scene::readUnsigned("red", u));
    EXPECT_EQ(u, 5u);

    struct FlagCase {
        const char* text;
        bool ok;
        bool value;
    } flags[] = {
        {"1", true, true}, {"0", true, false}, {"2", true, true}, {"true", true, true}, {"FALSE", true, false},
        {"yes", false, false}, {"", false, false},
    };
    for (const auto& c : flags) {
        bool v = false;
        EXPECT_EQ(scene::readFlag(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}
