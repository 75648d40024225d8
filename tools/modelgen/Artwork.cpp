/*
 * Paints pictures into float RGBA images and encodes them as 8-bit PNG. Placeholders and disc
 * labels begin with an opaque gradient that overwrites the canvas, so frame lines, guides and text
 * have to be blended on after it. Text goes through TextPainter, whose two faces are opened once
 * and resized on each call; lines are measured first so that they can be centred. Without a usable
 * font the pictures still come out, just without letters. The paper edge and the sphere map depend
 * on nothing but the requested size.
 */
#include "Artwork.h"

#include "platform/Text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace modelgen {

// Pixels outside the canvas are dropped here, so callers may pass glyphs and lines that hang over
// an edge without clipping them first.
void Image::blend(int x, int y, const float colour[3], float alpha) {
    if (x < 0 || y < 0 || x >= width || y >= height || alpha <= 0)
        return;
    float* p = at(x, y);
    alpha = std::min(alpha, 1.0f);
    for (int c = 0; c < 3; ++c)
        p[c] = p[c] * (1 - alpha) + colour[c] * alpha;
    // Coverage builds up towards 1 and cannot pass it: two blends of 0.5 over an empty pixel give
    // 0.5, then 0.75.
    p[3] = p[3] + (1 - p[3]) * alpha;
}

bool writePng(const Image& image, const std::string& path, bool alpha, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *error = "cannot write " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // The order of the tests matters, as the jump buffer lives inside png. A later libpng error
    // jumps back to this setjmp with a nonzero result, so this one branch cleans up after setup
    // and write failures alike.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        *error = "libpng failed on " + path;
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 6);
    int channels = alpha ? 4 : 3;
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // One row buffer serves the whole picture. Its 3 or 4 bytes per pixel must agree with the
    // colour type given in the header.
    std::vector<uint8_t> row(size_t(image.width) * channels);
    for (int y = 0; y < image.height; ++y) {
        const float* src = &image.rgba[size_t(y) * image.width * 4];
        // Out-of-range floats are clamped before the conversion, as they would wrap in a byte; 0.5
        // becomes 127.5 and rounds to 128.
        for (int x = 0; x < image.width; ++x) {
            for (int c = 0; c < channels; ++c)
                row[size_t(x) * channels + c] = uint8_t(std::lround(std::clamp(src[x * 4 + c], 0.0f, 1.0f) * 255.0f));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still holds, so a full disk may show up only here.
    if (std::fclose(f) != 0) {
        *error = "cannot finish " + path;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Text

struct TextPainter::Fonts {
    FT_Library library = nullptr;
    FT_Face regular = nullptr;
    FT_Face bold = nullptr;
};

namespace {

// Returns a face the caller must release, or null. Fontconfig picks the nearest installed font, so
// a machine without the family normally still gets some face.
FT_Face openFont(FT_Library library, const char* family, int weight) {
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(p, FC_WEIGHT, weight);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, p, &result);
    FcPatternDestroy(p);
    if (!match)
        return nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    FT_Face face = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        // One font file can hold several faces; the index says which one matched and stays 0 if
        // the pattern has none.
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        if (FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face) != 0)
            face = nullptr;
    }
    // The file name belongs to the match, so the match may go only after FreeType has opened the
    // face.
    FcPatternDestroy(match);
    return face;
}

}  // namespace

TextPainter::TextPainter() : fonts_(new Fonts) {
    if (FT_Init_FreeType(&fonts_->library) != 0) {
        // A null library tells the destructor that there is nothing to shut down; both faces are
        // still null too, so ready() reports false.
        fonts_->library = nullptr;
        return;
    }
    FcInit();
    fonts_->regular = openFont(fonts_->library, "DejaVu Sans", FC_WEIGHT_REGULAR);
    // If no bold face opens, both pointers share the regular one. The destructor compares them so
    // that a shared face is released once.
    fonts_->bold = openFont(fonts_->library, "DejaVu Sans", FC_WEIGHT_BOLD);
    if (!fonts_->bold)
        fonts_->bold = fonts_->regular;
}

// Faces go before the library that owns them.
TextPainter::~TextPainter() {
    if (fonts_->bold && fonts_->bold != fonts_->regular)
        FT_Done_Face(fonts_->bold);
    if (fonts_->regular)
        FT_Done_Face(fonts_->regular);
    if (fonts_->library)
        FT_Done_FreeType(fonts_->library);
}

// Answers for the regular face only; measure and draw check the face they need themselves.
bool TextPainter::ready() const { return fonts_->regular != nullptr; }

// Adds up the advances without kerning. Unhinted advances are not rounded to whole pixels, so
// widths scale with the size, which paintLabel relies on when it measures at 100.
double TextPainter::measure(const std::string& text, int pixelSize, bool bold) {
    FT_Face face = bold ? fonts_->bold : fonts_->regular;
    if (!face)
        return 0;
    // The face keeps the size of the last call, whoever made it, so it is set anew each time. A
    // width of 0 means the same as the height.
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
    double w = 0;
    for (char32_t c : platform::utf8ToCodePoints(text)) {
        // Advances come in 64ths of a pixel; a glyph that fails to load adds no width.
        if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_NO_HINTING) == 0)
            w += face->glyph->advance.x / 64.0;
    }
    return w;
}

void TextPainter::draw(Image& image, const std::string& text, double x, double y, int pixelSize, bool bold,
                       const float colour[3], float alpha) {
    FT_Face face = bold ? fonts_->bold : fonts_->regular;
    if (!face)
        return;
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
    // The pen keeps its fraction and only each glyph's position is rounded, so rounding errors do
    // not pile up along the line.
    double pen = x;
    for (char32_t c : platform::utf8ToCodePoints(text)) {
        if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER) != 0)
            continue;
        FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        int left = int(std::lround(pen)) + g->bitmap_left;
        // bitmap_top counts upwards from the baseline while image rows count downwards, hence the
        // subtraction.
        int top = int(std::lround(y)) - g->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row) {
            for (unsigned col = 0; col < bm.width; ++col) {
                // Rows are pitch bytes apart, which can be more than the width. The grey level
                // serves as coverage and is scaled by the text's own alpha.
                float cover = bm.buffer[row * bm.pitch + col] / 255.0f;
                image.blend(left + int(col), top + int(row), colour, cover * alpha);
            }
        }
        pen += g->advance.x / 64.0;
    }
}

// ---------------------------------------------------------------------------
// Placeholders

std::string pixelSizeText(double widthMm, double heightMm, double pixelsPerMm) {
    auto round = [](double v) {
        long px = std::lround(v);
        // From 100 up the figure is rounded to the nearest ten, so 1063 gives 1060 and 1065 gives
        // 1070. Smaller ones stay exact, and never drop below 1.
        return px >= 100 ? (px + 5) / 10 * 10 : std::max(px, 1L);
    };
    return std::to_string(round(widthMm * pixelsPerMm)) + " \u00d7 " + std::to_string(round(heightMm * pixelsPerMm));
}

namespace {

// Takes the hue in degrees, of any size or sign, with s and l in 0..1. The hue picks one of six
// 60-degree sectors, where c is the strongest channel and x the middle one before m lifts all
// three. Hue 30 with s 1 and l 0.5 gives c 1, x 0.5 and m 0, so (1, 0.5, 0).
void hsl(double h, double s, double l, float out[3]) {
    h = std::fmod(h, 360.0);
    if (h < 0)
        h += 360;
    double c = (1 - std::fabs(2 * l - 1)) * s;
    double x = c * (1 - std::fabs(std::fmod(h / 60.0, 2.0) - 1));
    double m = l - c / 2;
    double r = 0, g = 0, b = 0;
    if (h < 60) {
        r = c, g = x;
    } else if (h < 120) {
        r = x, g = c;
    } else if (h < 180) {
        g = c, b = x;
    } else if (h < 240) {
        g = x, b = c;
    } else if (h < 300) {
        r = x, b = c;
    } else {
        r = c, b = x;
    }
    out[0] = float(r + m);
    out[1] = float(g + m);
    out[2] = float(b + m);
}

// The edges may come in falling order, which turns the ramp round: from 0.24 down to 0.168 the
// result is 0 at 0.24 and 1 at 0.168. Equal edges would divide by zero.
double smoothstep(double e0, double e1, double x) {
    double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// The gradient every placeholder starts from: a lit top, a deeper bottom and
// a soft sheen from the upper left.
void paintGradient(Image& img, int hue) {
    float top[3], bottom[3];
    hsl(hue, 0.42, 0.60, top);
    hsl(hue + 25, 0.50, 0.30, bottom);
    for (int y = 0; y < img.height; ++y) {
        // The lower bound of 1 avoids a division by zero on a canvas one pixel high or wide.
        double v = double(y) / std::max(1, img.height - 1);
        for (int x = 0; x < img.width; ++x) {
            double u = double(x) / std::max(1, img.width - 1);
            // The sheen adds at most 0.10. The strongest channel of the top colour is 0.60 + 0.336
            // / 2 = 0.768, so the sum stays under 1 and nothing clips.
            double sheen = 0.10 * std::exp(-((u - 0.15) * (u - 0.15) + (v - 0.1) * (v - 0.1)) * 3.0);
            float* p = img.at(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = float(top[c] * (1 - v) + bottom[c] * v + sheen);
            p[3] = 1;
        }
    }
}

void frameLines(Image& img, double inset, float alpha) {
    const float white[3] = {1, 1, 1};
    int x0 = int(inset), y0 = int(inset), x1 = img.width - 1 - int(inset), y1 = img.height - 1 - int(inset);
    for (int x = x0; x <= x1; ++x) {
        img.blend(x, y0, white, alpha);
        img.blend(x, y1, white, alpha);
    }
    // The corner rows are left out because the horizontal lines have covered them; blending twice
    // at 0.35 would make corners of 0.58.
    for (int y = y0 + 1; y < y1; ++y) {
        img.blend(x0, y, white, alpha);
        img.blend(x1, y, white, alpha);
    }
}

// The lines of a placeholder, centred; the canvas is landscape or square.
void paintLabel(Image& img, TextPainter& text, const std::string& title, const std::string& sizeLine,
                const std::string& caption, double room) {
    const float white[3] = {1, 1, 1};
    double w = img.width, h = img.height;
    // Advances grow in proportion to the size: measure once, then scale.
    auto fit = [&](const std::string& line, int size, bool bold, double room) {
        double width = text.measure(line, 100, bold);
        return width > 0 ? std::max(6, std::min(size, int(room * 100 / width))) : size;
    };
    int titleSize = fit(title, int(std::min(h * 0.16, w * 0.10)), true, w * room);
    int sizeSize = fit(sizeLine, std::max(7, int(titleSize * 0.55)), false, w * room);
    // Title and size line are centred together as one block. On a 1000 by 700 canvas with a title
    // that fits, the sizes are 100 and 55, the block is 188 high, and the baselines fall at 336
    // and 435.
    double block = titleSize + sizeSize * 1.6;
    double baseline = h / 2 - block / 2 + titleSize * 0.8;
    text.draw(img, title, (w - text.measure(title, titleSize, true)) / 2, baseline, titleSize, true, white, 0.95f);
    double b2 = baseline + sizeSize * 1.8;
    text.draw(img, sizeLine, (w - text.measure(sizeLine, sizeSize, false)) / 2, b2, sizeSize, false, white, 0.85f);
    // The caption hangs from the top edge, apart from the centred block, and is kept smaller than
    // the size line.
    if (!caption.empty()) {
        int capSize = fit(caption, std::max(7, int(sizeSize * 0.8)), false, w * room * 0.95);
        text.draw(img, caption, (w - text.measure(caption, capSize, false)) / 2, h * 0.06 + capSize + 2, capSize,
                  false, white, 0.6f);
    }
}

// The top row of the source becomes the right column of the result, so text that ran left to right
// now runs downwards.
Image rotateClockwise(const Image& src) {
    Image out(src.height, src.width);
    for (int y = 0; y < src.height; ++y) {
        for (int x = 0; x < src.width; ++x) {
            const float* s = &src.rgba[(size_t(y) * src.width + x) * 4];
            float* d = out.at(src.height - 1 - y, x);
            std::memcpy(d, s, 4 * sizeof(float));
        }
    }
    return out;
}

}  // namespace

Image placeholderImage(TextPainter& text, const Artwork& art, const std::string& title, const std::string& sizeLine,
                       const std::string& caption, int longSide) {
    double aspect = art.widthMm / art.heightMm;
    // The short side follows from the aspect but keeps at least 8 pixels. A spine of 14 by 190 mm
    // at 1000 pixels is 74 wide; its aspect of 0.07 also makes it a turned one.
    int w = aspect >= 1 ? longSide : std::max(8, int(std::lround(longSide * aspect)));
    int h = aspect >= 1 ? std::max(8, int(std::lround(longSide / aspect))) : longSide;
    // Text runs along the longer side of narrow parts, as on a spine: the
    // picture is drawn lying down and turned upright.
    bool turned = aspect < 0.3;
    Image img = turned ? Image(h, w) : Image(w, h);
    paintGradient(img, art.hue);
    frameLines(img, std::max(2.0, std::min(img.width, img.height) * 0.03), 0.35f);
    // A label wrapped round a can shows about a third of itself at a time.
    double room = aspect > 1.8 ? 0.16 : 0.84;
    paintLabel(img, text, title, sizeLine, turned ? "" : caption, room);
    return turned ? rotateClockwise(img) : img;
}

Image discLabelImage(TextPainter& text, const Artwork& art, const std::string& title, const std::string& sizeLine,
                     int size) {
    Image img(size, size);
    paintGradient(img, art.hue);
    const float white[3] = {1, 1, 1};
    // The centre lies between the middle pixels when the size is even, which keeps the rings
    // symmetrical.
    double c = (size - 1) / 2.0;
    // Guides: the printable ring (58.5 mm outside, 23 mm inside of a 120 mm disc).
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Distance from the centre in millimetres, with half the canvas standing for the
            // disc's 60 mm radius.
            double r = std::hypot(x - c, y - c) / (size / 2.0) * 60.0;
            // Each guide is brightest on its radius and fades to nothing a third of a millimetre
            // to either side.
            double ring = std::max(1.0 - std::fabs(r - 57.0) * 3, 0.0) + std::max(1.0 - std::fabs(r - 23.0) * 3, 0.0);
            img.blend(x, y, white, float(0.4 * ring));
        }
    }
    // Sizes follow the canvas alone; unlike in paintLabel, a long title is not shrunk.
    int titleSize = int(size * 0.075);
    int lineSize = int(size * 0.04);
    double y = size * 0.30;
    text.draw(img, title, (size - text.measure(title, titleSize, true)) / 2, y, titleSize, true, white, 0.95f);
    text.draw(img, sizeLine, (size - text.measure(sizeLine, lineSize, false)) / 2, y + lineSize * 1.8, lineSize, false,
              white, 0.85f);
    return img;
}

Image paperEdgeImage(int width, int height) {
    Image img(width, height);
    // Deterministic noise: every page a slightly different shade of paper,
    // with the odd darker gap between pages.
    uint32_t state = 0x9E3779B9u;
    auto next = [&]() {
        // An xorshift generator: the state must start nonzero or it would stay at zero. Each call
        // moves it on, so an added or reordered call changes all the noise that follows.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (state & 0xFFFFFF) / double(0xFFFFFF);
    };
    std::vector<double> page(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        // One shade per pixel row, drawn before any grain: 0.90 to 0.97, and for about 18 rows in
        // 100 darker by another 0.10 to 0.18.
        double shade = 0.90 + 0.07 * next();
        if (next() < 0.18)
            shade -= 0.10 + 0.08 * next();
        page[size_t(y)] = shade;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double grain = 0.015 * (next() - 0.5);
            double s = page[size_t(y)] + grain;
            float* p = img.at(x, y);
            // Blue is scaled down the most, which gives the paper its yellowish tone.
            p[0] = float(s * 0.985);
            p[1] = float(s * 0.965);
            p[2] = float(s * 0.905);
            p[3] = 1;
        }
    }
    return img;
}

// ---------------------------------------------------------------------------
// Sphere map

namespace {

// Directions need not have unit length, as environment normalizes them. Sizes are measured on a
// plane at distance 1, so a half width of 0.55 spans about 29 degrees to each side.
struct SoftBox {
    V3 centre;      // direction in eye space
    double halfWidth, halfHeight;   // tangent units
    double brightness;
    double softness;
    bool round;     // a dish rather than a box
};

double environment(V3 r) {
    // The studio: a dark room, a dark glossy floor with a soft horizon, and
    // lights above and around the camera (eye space: x right, y up, z to the viewer).
    double floor = 0.035 + 0.10 * std::pow(std::max(0.0, 1 + r.y), 6.0);   // brighter toward the horizon
    double room = 0.10 + 0.05 * (1 - std::max(0.0, r.y));
    // Above the horizon band the weight is 1 and the floor term cancels out, however large it has
    // grown; at r.y = 0 the two mix evenly, 0.135 with 0.15.
    double value = floor + (room - floor) * smoothstep(-0.06, 0.06, r.y);
    static const SoftBox boxes[] = {
        {{0.0, 0.92, 0.40}, 0.55, 0.35, 1.00, 0.10, false},     // overhead
        {{-0.85, 0.25, 0.46}, 0.18, 0.70, 0.85, 0.06, false},   // left strip
        {{0.88, 0.18, 0.44}, 0.16, 0.65, 0.60, 0.06, false},    // right strip
        {{0.0, 0.35, -0.93}, 0.45, 0.30, 0.40, 0.12, false},    // behind, seen at the rim
        {{-0.45, 0.62, 0.64}, 0.10, 0.10, 2.20, 0.05, true},    // key light
    };
    // Lights are laid over each other in table order, so where two overlap the later one covers
    // the earlier.
    for (const SoftBox& b : boxes) {
        V3 c = normalize(b.centre);
        double along = dot(r, c);
        // Directions behind the light's plane would project to a mirrored copy, and those nearly
        // parallel to it would divide by almost nothing.
        if (along <= 0.05)
            continue;
        // A light almost overhead is nearly parallel to the y axis, and their cross product would
        // be too short to give a steady direction, so z takes over.
        V3 up = std::fabs(c.y) > 0.9 ? V3{0, 0, -1} : V3{0, 1, 0};
        V3 u = normalize(cross(up, c));
        V3 v = cross(c, u);
        double a = dot(r, u) / along, bb = dot(r, v) / along;
        double edge;
        if (b.round) {
            double rr = std::hypot(a / b.halfWidth, bb / b.halfHeight);
            // Both ramps run from the outer edge inwards. For the key light, full brightness holds
            // up to 0.9 of the radius and ends at 1.5.
            edge = smoothstep(1 + b.softness / b.halfWidth, 1 - 0.2 * b.softness / b.halfWidth, rr);
        } else {
            edge = std::min(smoothstep(b.halfWidth + b.softness, b.halfWidth - b.softness * 0.2, std::fabs(a)),
                            smoothstep(b.halfHeight + b.softness, b.halfHeight - b.softness * 0.2, std::fabs(bb)));
        }
        // Diffusers are brightest in the middle.
        double falloff = 1 - 0.25 * (a * a / (b.halfWidth * b.halfWidth) + bb * bb / (b.halfHeight * b.halfHeight));
        // The lower limit of 0.4 keeps the soft margin outside the box from darkening too far.
        value = value * (1 - edge) + b.brightness * std::max(0.4, falloff) * edge;
    }
    return value;
}

}  // namespace

// Each pixel averages nine samples of what a mirrored ball would reflect there, seen straight from
// the front.
Image sphereMapImage(int size) {
    Image img(size, size);
    const int ss = 3;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double sum = 0;
            for (int sy = 0; sy < ss; ++sy) {
                for (int sx = 0; sx < ss; ++sx) {
                    double nx = ((x + (sx + 0.5) / ss) / size) * 2 - 1;
                    double ny = 1 - ((y + (sy + 0.5) / ss) / size) * 2;   // rows top first, up is +y
                    double rr = nx * nx + ny * ny;
                    if (rr > 0.998) {
                        // Outside the disc: the rim's colour, so filtering at the edge finds no black.
                        double k = std::sqrt(0.998 / rr);
                        nx *= k;
                        ny *= k;
                        rr = 0.998;
                    }
                    V3 n{nx, ny, std::sqrt(1 - rr)};
                    // Mirrors the view direction (0, 0, 1) about the normal. The middle of the
                    // ball looks back at the viewer, while at the 0.998 limit r.z is -0.996,
                    // almost straight behind the ball.
                    V3 r = n * (2 * n.z) - V3{0, 0, 1};
                    sum += environment(r);
                }
            }
            double v = sum / (ss * ss);
            float* p = img.at(x, y);
            // A faint warm tint: the lights are daylight, the room is not.
            p[0] = float(std::min(1.0, v * 1.00));
            // Clipping comes after the averaging, so lights brighter than 1 still lift the pixels
            // along their edges.
            p[1] = float(std::min(1.0, v * 0.99));
            p[2] = float(std::min(1.0, v * 0.97 + 0.01));
            p[3] = 1;
        }
    }
    return img;
}

}  // namespace modelgen
