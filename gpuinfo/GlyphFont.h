#pragma once
// The report's typeface: fontconfig picks the face, FreeType renders each
// character as an anti-aliased coverage map with its placement metrics.
// glyphImage turns such a map into the RGBA image a display list draws.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gpuinfo {

// Coverage has 65 levels, 0 (empty) to 64 (fully covered); rows run top
// row first, `pitch` bytes apart, each padded to a multiple of 4 bytes.
inline constexpr int FullCoverage = 64;

struct GlyphBitmap {
    int width = 0;     // black box
    int height = 0;
    int pitch = 0;
    int originX = 0;   // black box's left edge, right of the pen
    int originY = 0;   // black box's top edge, above the baseline
    int advanceX = 0;  // pen movement to the next character cell
    int advanceY = 0;
    std::vector<std::uint8_t> coverage;

    bool hasData() const { return width > 0 && height > 0 && !coverage.empty(); }
};

// width x height RGBA pixels, bottom row first, each (255, 255, 255, grey)
// with grey = coverage x 255 / 64. Empty when the bitmap has no data.
std::vector<std::uint8_t> glyphImage(const GlyphBitmap& bitmap);

class GlyphFont {
public:
    GlyphFont();
    ~GlyphFont();
    GlyphFont(const GlyphFont&) = delete;
    GlyphFont& operator=(const GlyphFont&) = delete;

    // Asks fontconfig for the scalable face nearest to family at the given
    // weight (100-900, 700 = bold) and sets its em to pixelHeight pixels.
    [[nodiscard]] bool open(const std::string& family, int weight, int pixelHeight);

    // The family and style actually matched (fontconfig substitutes silently).
    const std::string& family() const { return family_; }
    const std::string& style() const { return style_; }

    // False when the font is not open or the character cannot be rendered.
    [[nodiscard]] bool glyph(unsigned code, GlyphBitmap& out) const;

private:
    struct Face;
    std::unique_ptr<Face> face_;
    std::string family_;
    std::string style_;
};

}  // namespace gpuinfo
