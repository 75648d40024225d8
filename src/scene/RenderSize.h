#pragma once
// The output's sides in pixels. The Render page, the command line, batch
// rows and presets take 16..8192; the final render itself draws any side
// from 1 up to the same maximum (thumbnails, tests).

#include <string>

namespace scene {

struct SizeRange {
    int minimum;
    int maximum;

    constexpr bool contains(int side) const { return side >= minimum && side <= maximum; }
    constexpr int clamp(int side) const { return side < minimum ? minimum : side > maximum ? maximum : side; }
    // "16..8192", as messages and help texts give it.
    std::string text() const { return std::to_string(minimum) + ".." + std::to_string(maximum); }
};

inline constexpr SizeRange RenderSizeRange{16, 8192};
inline constexpr SizeRange FinalRenderSizeRange{1, RenderSizeRange.maximum};

}  // namespace scene
