#include "image/MipLevels.h"

#include <algorithm>
#include <cmath>

namespace image {
namespace {

// Where destination texel `i` of `destination` samples a side of `source`
// texels: the two texels it blends and the weight of the second in 1/256.
struct Tap {
    int first = 0;
    int second = 0;
    int weight = 0;
};

std::vector<Tap> taps(int source, int destination)
{
    std::vector<Tap> result(static_cast<size_t>(destination));
    for (int i = 0; i < destination; ++i) {
        const float at = (float(i) + 0.5f) * float(source) / float(destination) - 0.5f;
        const int below = int(std::floor(at));
        Tap& tap = result[size_t(i)];
        tap.first = std::clamp(below, 0, source - 1);
        tap.second = std::clamp(below + 1, 0, source - 1);
        tap.weight = int((at - float(below)) * 256.0f + 0.5f);
    }
    return result;
}

// The blend in 8 bits, rounded to nearest, as the rasteriser blends.
inline int blend(int a, int b, int weight) { return a + (((b - a) * weight + 128) >> 8); }

}  // namespace

std::vector<uint8_t> halveLevel(const uint8_t* source, int width, int height, int& halfWidth, int& halfHeight)
{
    halfWidth = std::max(1, width / 2);
    halfHeight = std::max(1, height / 2);
    const std::vector<Tap> across = taps(width, halfWidth), down = taps(height, halfHeight);
    std::vector<uint8_t> level(size_t(halfWidth) * size_t(halfHeight) * 4);
    uint8_t* out = level.data();
    for (const Tap& row : down) {
        const uint8_t* top = source + size_t(row.first) * size_t(width) * 4;
        const uint8_t* bottom = source + size_t(row.second) * size_t(width) * 4;
        for (const Tap& column : across) {
            const size_t a = size_t(column.first) * 4, b = size_t(column.second) * 4;
            for (size_t c = 0; c < 4; ++c) {
                const int upper = blend(top[a + c], top[b + c], column.weight);
                const int lower = blend(bottom[a + c], bottom[b + c], column.weight);
                *out++ = uint8_t(blend(upper, lower, row.weight));
            }
        }
    }
    return level;
}

}  // namespace image
