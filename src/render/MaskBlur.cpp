#include "render/MaskBlur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace render {

namespace {

// Taps at 1.3846153846 and 3.2307692308 texels, filtered linearly between
// their two neighbours.
constexpr float Weight0 = 0.2270270270f, Weight1 = 0.3162162162f, Weight2 = 0.0702702703f;
constexpr float Fraction1 = 0.3846153846f, Fraction2 = 0.2307692308f;

// One line of `length` texels with 4 texels of margin each side; `line`
// points at texel 0. The margins are set as the texture would sample them.
void fillMargins(float* line, int length, bool clampAtEdge)
{
    for (int k = 1; k <= 4; ++k) {
        line[-k] = line[0];
        line[length - 1 + k] = clampAtEdge ? line[length - 1] : 0.0f;
    }
}

// `rounds` rounds of the kernel on a line whose coverage lies in
// [from, to); each round reaches 4 texels further (the rest stays 0).
// `scratch` has the same layout as `line`.
void blurLine(float* __restrict line, float* __restrict scratch, int length, int from, int to, int rounds,
              bool clampAtEdge)
{
    const float w0 = MaskBlurWeights[0], w1 = MaskBlurWeights[1], w2 = MaskBlurWeights[2],
                w3 = MaskBlurWeights[3], w4 = MaskBlurWeights[4];
    for (int r = 0; r < rounds; ++r) {
        from = std::max(from - 4, 0);
        to = std::min(to + 4, length);
        fillMargins(line, length, clampAtEdge);
        for (int x = from; x < to; ++x)
            scratch[x] = w0 * line[x] + w1 * (line[x - 1] + line[x + 1]) + w2 * (line[x - 2] + line[x + 2]) +
                         w3 * (line[x - 3] + line[x + 3]) + w4 * (line[x - 4] + line[x + 4]);
        std::copy(scratch + from, scratch + to, line + from);
    }
}

}  // namespace

const float MaskBlurWeights[5] = {Weight0, Weight1 * (1 - Fraction1), Weight1 * Fraction1, Weight2 * (1 - Fraction2),
                                  Weight2 * Fraction2};

BlurRect blurMask(std::vector<uint8_t>& mask, int size, const BlurRect& source, int rounds, bool clampAtEdge)
{
    BlurRect grown{std::clamp(source.x0 - 4 * rounds, 0, size), std::clamp(source.y0 - 4 * rounds, 0, size),
                   std::clamp(source.x1 + 4 * rounds, 0, size), std::clamp(source.y1 + 4 * rounds, 0, size)};
    if (source.empty() || rounds <= 0 || size <= 0 || mask.size() < size_t(size) * size)
        return source.empty() ? BlurRect{} : grown;

    // Coverage in floats between the rounds; one line at a time with its
    // margins.
    std::vector<float> line(size_t(size) + 8), scratch(size_t(size) + 8);
    float* l = line.data() + 4;
    float* s = scratch.data() + 4;
    std::vector<float> columns(size_t(size) * size, 0.0f);   // x-major after the first axis

    // Along y: only the columns of the source hold coverage.
    for (int x = source.x0; x < source.x1; ++x) {
        std::fill(line.begin(), line.end(), 0.0f);
        for (int y = source.y0; y < source.y1; ++y)
            l[y] = mask[size_t(y) * size + x];
        blurLine(l, s, size, source.y0, source.y1, rounds, clampAtEdge);
        std::copy(l + grown.y0, l + grown.y1, columns.begin() + std::ptrdiff_t(size_t(x) * size + grown.y0));
    }
    // Along x, every row the first axis reached.
    for (int y = grown.y0; y < grown.y1; ++y) {
        std::fill(line.begin(), line.end(), 0.0f);
        for (int x = source.x0; x < source.x1; ++x)
            l[x] = columns[size_t(x) * size + y];
        blurLine(l, s, size, source.x0, source.x1, rounds, clampAtEdge);
        for (int x = grown.x0; x < grown.x1; ++x)
            mask[size_t(y) * size + x] = uint8_t(std::clamp(std::lround(l[x]), 0L, 255L));
    }
    return grown;
}

}  // namespace render
