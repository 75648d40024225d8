#pragma once
// The pictures the generator ships with the models: placeholder artwork for
// every dressable part, the paper edges of page blocks, and the studio sphere
// map the renderer reflects in glossy materials.

#include "shapes/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace modelgen {

using namespace shapes;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;   // linear 0..1 per channel, rows top first

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(size_t(w) * h * 4, 0.0f) {}
    float* at(int x, int y) { return &rgba[(size_t(y) * width + x) * 4]; }
    // Source-over blend of one colour with coverage `alpha`.
    void blend(int x, int y, const float colour[3], float alpha);
};

// 8-bit RGBA (or RGB when `alpha` is false) without time stamps, so the same
// picture always gives the same bytes.
bool writePng(const Image& image, const std::string& path, bool alpha, std::string* error);

// Text drawn through FreeType with fonts found by fontconfig.
class TextPainter {
public:
    TextPainter();
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    bool ready() const;
    // Width in pixels of `text` (UTF-8) at `pixelSize`.
    double measure(const std::string& text, int pixelSize, bool bold);
    // Draws `text` with its baseline at y, starting at x.
    void draw(Image& image, const std::string& text, double x, double y, int pixelSize, bool bold,
              const float colour[3], float alpha);

private:
    struct Fonts;
    std::unique_ptr<Fonts> fonts_;
};

// "1200 × 1600" for a part of the given size at `pixelsPerMm`, and "(3:4)".
std::string pixelSizeText(double widthMm, double heightMm, double pixelsPerMm);

// Placeholder of the part: `longSide` pixels on its longer side, in the
// part's aspect, showing the title, the recommended size line and a caption.
Image placeholderImage(TextPainter& text, const Artwork& art, const std::string& title, const std::string& sizeLine,
                       const std::string& caption, int longSide);
Image discLabelImage(TextPainter& text, const Artwork& art, const std::string& title, const std::string& sizeLine,
                     int size);
Image paperEdgeImage(int width, int height);
Image sphereMapImage(int size);

}  // namespace modelgen
