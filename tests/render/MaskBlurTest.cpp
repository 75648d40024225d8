// The shadow blur on the processor against the blur stages' order of work:
// every round a pass along y over the whole mask, then one along x, each
// sampling as a clamped texture does, in doubles.
#include "render/MaskBlur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Blurs `mask` (size x size, y up) round by round as the stages do; texels
// beyond the far edges are 0 unless clampAtEdge.
std::vector<double> stagesBlur(const std::vector<uint8_t>& mask, int size, int rounds, bool clampAtEdge)
{
    // Doubles are kept through all the rounds, so nothing is rounded between passes and the only
    // rounding of the expected values is at the final comparison.
    std::vector<double> a(mask.begin(), mask.end()), b(a.size());
    auto at = [&](const std::vector<double>& m, int x, int y) {
        // The near edges clamp whatever the flag says; only the far edges depend on it. With size
        // 48, x = -3 reads column 0 in both modes, while x = 50 reads column 47 when clamping and
        // gives 0 otherwise.
        x = std::max(x, 0);
        y = std::max(y, 0);
        if (x >= size || y >= size) {
            if (!clampAtEdge)
                return 0.0;
            x = std::min(x, size - 1);
            y = std::min(y, size - 1);
        }
        return m[size_t(y) * size + x];
    };
    const float* w = render::MaskBlurWeights;
    for (int r = 0; r < rounds; ++r) {
        for (int axis = 0; axis < 2; ++axis) {
            // Axis 0 gives the step (0, 1), the pass along y, and axis 1 gives (1, 0), the pass
            // along x.
            const int dx = axis == 1, dy = axis == 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    double v = w[0] * at(a, x, y);
                    for (int k = 1; k <= 4; ++k)
                        v += w[k] * (at(a, x + k * dx, y + k * dy) + at(a, x - k * dx, y - k * dy));
                    b[size_t(y) * size + x] = v;
                }
            // The swap makes this pass's output the next pass's input, and leaves the result in a
            // after the last pass. With no rounds a is still the unchanged mask.
            std::swap(a, b);
        }
    }
    return a;
}

TEST(MaskBlur, MatchesTheStagesRoundByRoundAtTheEdgesAndInTheMiddle)
{
    // The centre weight counts once and the other four twice, since each is used on both sides. A
    // sum of 1 keeps an evenly filled area at its value.
    EXPECT_NEAR(render::MaskBlurWeights[0] + 2 * (render::MaskBlurWeights[1] + render::MaskBlurWeights[2] +
                                                  render::MaskBlurWeights[3] + render::MaskBlurWeights[4]),
                1.0, 1e-6);
    constexpr int Size = 48;
    struct Case {
        const char* what;
        // Half-open, as the fill loops below use it: {40, 41, 48, 48} covers columns 40 to 47 and
        // so touches the last one.
        render::BlurRect source;
        int rounds;
        bool clampAtEdge;
    } cases[] = {
        {"in the middle", {18, 20, 26, 23}, 3, true},
        {"at the lower left corner", {0, 0, 7, 5}, 4, true},
        {"at the upper right corner", {40, 41, 48, 48}, 6, true},
        {"at the far edges of a half-size mask", {40, 41, 48, 48}, 6, false},
        {"over the whole mask", {0, 0, Size, Size}, 2, true},
        {"past every edge in many rounds", {10, 30, 20, 44}, 20, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> mask(Size * Size, 0);
        // The values run from 60 to 60 + 7 * 27 = 249, so they fit a byte and are nowhere 0 inside
        // the source.
        for (int y = c.source.y0; y < c.source.y1; ++y)
            for (int x = c.source.x0; x < c.source.x1; ++x)
                mask[size_t(y) * Size + x] = uint8_t(60 + 7 * ((x * 3 + y) % 28));   // not flat: shows shifts
        // Must come before blurMask, which overwrites the mask in place.
        const std::vector<double> expected = stagesBlur(mask, Size, c.rounds, c.clampAtEdge);
        const render::BlurRect grown = render::blurMask(mask, Size, c.source, c.rounds, c.clampAtEdge);
        // Each round reaches 4 texels further, cut off at the mask's edges. In the middle case 3
        // rounds move x0 from 18 to 6 and y1 from 23 to 35; with 20 rounds the rectangle stops at
        // 0 and 48.
        EXPECT_EQ(grown.x0, std::max(c.source.x0 - 4 * c.rounds, 0)) << c.what;
        EXPECT_EQ(grown.y1, std::min(c.source.y1 + 4 * c.rounds, Size)) << c.what;
        int worst = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const double e = expected[size_t(y) * Size + x];
                const bool inside = x >= grown.x0 && x < grown.x1 && y >= grown.y0 && y < grown.y1;
                if (!inside)
                    EXPECT_LT(e, 1e-9) << c.what << ": the blur reached past the rectangle at " << x << ", " << y;
                // The largest error is gathered over the whole mask and checked once per case; one
                // grey level is allowed for rounding.
                worst = std::max(worst, std::abs(int(mask[size_t(y) * Size + x]) - int(std::lround(e))));
            }
        EXPECT_LE(worst, 1) << c.what;
    }
}

TEST(MaskBlur, NothingToBlurLeavesTheMaskAlone)
{
    std::vector<uint8_t> mask(16 * 16, 0);
    mask[5 * 16 + 5] = 200;
    // An empty source gives an empty rectangle back, even with rounds to run.
    EXPECT_TRUE(render::blurMask(mask, 16, {}, 5, true).empty());
    // Zero rounds return the source rectangle as it was, neither grown nor emptied.
    const render::BlurRect none = render::blurMask(mask, 16, {5, 5, 6, 6}, 0, true);
    EXPECT_EQ(none.x0, 5);
    EXPECT_EQ(none.x1, 6);
    EXPECT_EQ(mask[5 * 16 + 5], 200);
}

}  // namespace
