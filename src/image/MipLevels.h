#pragma once
// The smaller levels of a texture made on the processor, as the GL's own
// generator makes them: each level half the one before (rounded down, at
// least 1), every texel the bilinear blend of the level above at its centre
// with 8-bit weights, edges clamped. On Mesa's llvmpipe this gives the
// generator's bytes (a texel in a few thousand may differ by 1 where a side
// is odd), without the code the generator compiles the first time it meets
// each kind of texture: about a tenth of a second each time a process
// starts, which a one-picture render feels.

#include <cstdint>
#include <vector>

namespace image {

// One level made from `source` (RGBA, `width` x `height`, rows packed).
std::vector<uint8_t> halveLevel(const uint8_t* source, int width, int height, int& halfWidth, int& halfHeight);

}  // namespace image
