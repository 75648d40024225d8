// Draws gpuinfo's 256 x 64 banner and writes it as a C++ source holding the
// bytes of a 24-bit bottom-up bitmap file (the form the program reads), and
// optionally as the .bmp file itself for looking at.
//
//   make_banner <BannerResource.cpp> [<banner.bmp>]
//
// The picture depends only on this file, FreeType and the Liberation Sans
// fonts, so the same packages give the same bytes.

#include "gpuinfo/Banner.h"
#include "gpuinfo/GlyphFont.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int Width = 256;
constexpr int Height = 64;

struct Colour {
    float r, g, b;
};

Colour mix(Colour a, Colour b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour hex(unsigned rgb)
{
    return {static_cast<float>(rgb >> 16 & 255) / 255.0f, static_cast<float>(rgb >> 8 & 255) / 255.0f,
            static_cast<float>(rgb & 255) / 255.0f};
}

// Rows top first while drawing; the file is written bottom-up.
class Canvas {
public:
    Canvas() : pixels_(Width * Height) {}

    Colour& at(int x, int y) { return pixels_[static_cast<std::size_t>(y) * Width + x]; }

    void blend(int x, int y, Colour c, float alpha)
    {
        if (x < 0 || y < 0 || x >= Width || y >= Height || alpha <= 0.0f)
            return;
        at(x, y) = mix(at(x, y), c, std::min(alpha, 1.0f));
    }

    // A rounded rectangle, anti-aliased by 4 x 4 samples per pixel; the
    // colour may vary with height (top to bottom).
    void roundedRect(float x0, float y0, float x1, float y1, float radius, Colour top, Colour bottom)
    {
        for (int y = static_cast<int>(y0); y < static_cast<int>(std::ceil(y1)); ++y) {
            for (int x = static_cast<int>(x0); x < static_cast<int>(std::ceil(x1)); ++x) {
                int inside = 0;
                for (int sy = 0; sy < 4; ++sy) {
                    for (int sx = 0; sx < 4; ++sx) {
                        float px = static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4.0f;
                        float py = static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4.0f;
                        float dx = std::max({x0 + radius - px, 0.0f, px - (x1 - radius)});
                        float dy = std::max({y0 + radius - py, 0.0f, py - (y1 - radius)});
                        if (px >= x0 && px <= x1 && py >= y0 && py <= y1 && dx * dx + dy * dy <= radius * radius)
                            ++inside;
                    }
                }
                float t = (static_cast<float>(y) + 0.5f - y0) / (y1 - y0);
                blend(x, y, mix(top, bottom, std::clamp(t, 0.0f, 1.0f)), static_cast<float>(inside) / 16.0f);
            }
        }
    }

    // Text with its baseline at `baseline`, starting at pen position x;
    // `tracking` adds pixels between letters. Returns the pen's end.
    int text(const gpuinfo::GlyphFont& font, const std::string& s, int x, int baseline, Colour c, int tracking = 0)
    {
        for (unsigned char ch : s) {
            gpuinfo::GlyphBitmap g;
            if (!font.glyph(ch, g))
                continue;
            for (int row = 0; row < g.height; ++row) {
                for (int col = 0; col < g.width; ++col) {
                    float a = static_cast<float>(g.coverage[static_cast<std::size_t>(row) * g.pitch + col])
                        / gpuinfo::FullCoverage;
                    blend(x + g.originX + col, baseline - g.originY + row, c, a);
                }
            }
            x += g.advanceX + tracking;
        }
        return x;
    }

    std::vector<std::uint8_t> bitmapFile() const
    {
        std::size_t rowBytes = gpuinfo::bannerRowBytes(Width);
        std::vector<std::uint8_t> file = gpuinfo::blankBitmapFile(Width, Height);
        for (int y = 0; y < Height; ++y) {
            std::uint8_t* row = file.data() + gpuinfo::BitmapFileHeaderSize + static_cast<std::size_t>(Height - 1 - y) * rowBytes;
            for (int x = 0; x < Width; ++x) {
                const Colour& c = pixels_[static_cast<std::size_t>(y) * Width + x];
                row[x * 3 + 0] = toByte(c.b);
                row[x * 3 + 1] = toByte(c.g);
                row[x * 3 + 2] = toByte(c.r);
            }
        }
        return file;
    }

private:
    static std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

    std::vector<Colour> pixels_;
};

bool openFont(gpuinfo::GlyphFont& font, int weight, int pixels)
{
    if (!font.open("Liberation Sans", weight, pixels) || font.family() != "Liberation Sans") {
        std::fprintf(stderr, "make_banner: Liberation Sans (weight %d) not found; install fonts-liberation\n", weight);
        return false;
    }
    return true;
}

void drawChip(Canvas& canvas)
{
    const Colour pin = hex(0xC9D3E6);
    const float centre = 32.0f;
    for (float offset : {-10.5f, -3.5f, 3.5f, 10.5f}) {
        float p = centre + offset;
        canvas.roundedRect(p - 1.5f, 9.0f, p + 1.5f, 16.0f, 0.8f, pin, pin);    // top
        canvas.roundedRect(p - 1.5f, 48.0f, p + 1.5f, 55.0f, 0.8f, pin, pin);   // bottom
        canvas.roundedRect(9.0f, p - 1.5f, 16.0f, p + 1.5f, 0.8f, pin, pin);    // left
        canvas.roundedRect(48.0f, p - 1.5f, 55.0f, p + 1.5f, 0.8f, pin, pin);   // right
    }
    canvas.roundedRect(15.0f, 15.0f, 49.0f, 49.0f, 5.0f, hex(0xFFC04D), hex(0xE8890C));
    canvas.roundedRect(22.0f, 22.0f, 42.0f, 42.0f, 3.0f, hex(0x22335C), hex(0x101A33));
    // A lit corner on the die.
    canvas.roundedRect(24.5f, 24.5f, 30.5f, 30.5f, 1.5f, hex(0x7FD8F0), hex(0x3FA9D6));
}

bool writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

std::string sourceFor(const std::vector<std::uint8_t>& file)
{
    std::string s =
        "// Generated by gpuinfo/tools/make_banner.cpp; do not edit.\n"
        "#include \"gpuinfo/Banner.h\"\n\n"
        "namespace gpuinfo {\n\n"
        "const std::uint8_t BannerResource[] = {";
    char number[8];
    for (std::size_t i = 0; i < file.size(); ++i) {
        std::snprintf(number, sizeof number, "%u,", file[i]);
        s += (i % 24 == 0) ? "\n    " : "";
        s += number;
    }
    s += "\n};\nconst std::size_t BannerResourceSize = sizeof BannerResource;\n\n}  // namespace gpuinfo\n";
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_banner <source.cpp> [<picture.bmp>]\n");
        return 2;
    }
    gpuinfo::GlyphFont title;
    gpuinfo::GlyphFont subtitle;
    if (!openFont(title, 700, 27) || !openFont(subtitle, 700, 12))
        return 1;

    Canvas canvas;
    const Colour left = hex(0x14213D);
    const Colour right = hex(0x1B3A5C);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            float t = (static_cast<float>(x) + 0.5f * static_cast<float>(y)) / (Width + 0.5f * Height);
            canvas.at(x, y) = mix(left, right, t);
        }
    }
    drawChip(canvas);
    canvas.text(title, "Brindle", 66, 33, hex(0xFFFFFF));
    int end = canvas.text(subtitle, "GPU INFO", 68, 51, hex(0xFFB534), 2);
    // A hairline after the subtitle, out to the banner's right edge.
    canvas.roundedRect(static_cast<float>(end + 4), 46.0f, 246.0f, 47.0f, 0.0f, hex(0x3E5C86), hex(0x3E5C86));

    std::vector<std::uint8_t> file = canvas.bitmapFile();
    if (!gpuinfo::readBanner(file.data(), file.size())) {
        std::fprintf(stderr, "make_banner: the written bitmap does not read back\n");
        return 1;
    }
    if (!writeFile(argv[1], sourceFor(file))) {
        std::fprintf(stderr, "make_banner: cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc == 3 && !writeFile(argv[2], std::string(file.begin(), file.end()))) {
        std::fprintf(stderr, "make_banner: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
