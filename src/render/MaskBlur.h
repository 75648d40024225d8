#pragma once
// The soft shadow's blur, worked out on the processor. The blur stages
// (Shaders.cpp) spread the mask by a nine-texel kernel, first along y, then
// along x, `rounds` times over; a software rasteriser pays for every one of
// those passes as a full draw with a flush between them. Along one axis the
// rounds do not mix texels of different lines, and the two axes commute
// (the kernel is the same everywhere and both clamp at their own edges), so
// here every line takes all its rounds while it sits in the cache.

#include <cstdint>
#include <vector>

namespace render {

// Texels x0 <= x < x1, y0 <= y < y1 of a square mask.
struct BlurRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// The weights of the nine texels, centre first, as the blur stage's three
// linearly filtered taps give them.
extern const float MaskBlurWeights[5];

// Blurs the coverage of a size x size mask (row-major, y up, one byte a
// texel) `rounds` times in place. Only `source` may hold coverage (the
// rest is 0); each round spreads it by 4 texels, and the grown rectangle,
// clamped to the mask, is returned. `clampAtEdge` repeats the edge texels
// beyond the mask, as a mask that fills its texture samples them; without
// it the texels beyond the far edges read as 0 (a mask in the lower left of
// a larger, cleared texture), while those before x = 0 and y = 0 repeat.
BlurRect blurMask(std::vector<uint8_t>& mask, int size, const BlurRect& source, int rounds, bool clampAtEdge);

}  // namespace render
