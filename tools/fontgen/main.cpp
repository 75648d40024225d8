// quillon-fontgen: the font models, one 3DS file per character, made from
// free fonts installed on the system.
//
//   quillon-fontgen --out DIR
//
// writes DIR/models/fonts/<font>/<code>.3ds for the codes 32-126 and
// 160-255. Each glyph is its outline extruded (the text library's outlines
// and tessellating extruder), with a chamfer round the front and the back,
// in font units (1000 to the em), the baseline on y = 0, the text running
// along x and facing +z. Every file of a font has the same three materials,
// and every glyph carries an invisible triangle of no area from x = 0 to its
// advance, so characters set side by side keep the font's own spacing; the
// blanks are only that.

#include "shapes/Pieces.h"
#include "Writer3ds.h"

#include "model/text/GlyphOutlines.h"
#include "model/text/PathExtruder.h"
#include "model/text/PathPolygon.h"
#include "platform/Text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace modelgen;

namespace {

struct FontSpec {
    const char* folder;   // as the Create Text dialog lists it
    const char* family;   // what fontconfig must find
    int weight;
};

// A heavy sans, a serif and a narrow display face. The folders are named
// for what they look like; the fonts come from fonts-dejavu-core and
// fonts-liberation.
const FontSpec Fonts[] = {
    {"Sans Bold", "DejaVu Sans", 700},
    {"Serif", "Liberation Serif", 700},
    {"Narrow Bold", "Liberation Sans Narrow", 700},
};

constexpr double Depth = 180;       // extrusion, font units
constexpr double Chamfer = 9;       // width and depth of the 45-degree chamfers
constexpr double Simplify = 2.0;    // largest distance a dropped outline point may have from the outline
constexpr double CreaseDegrees = 32;

// Advance and baseline as the text library's glyph drawing works them out.
struct Metrics {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    double scale = 1;       // logical units per font unit
    double baseline = 0;    // distance of the baseline below the cell's top

    bool open(const text::FontMatch& m) {
        if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, m.file.c_str(), m.index, &face) != 0)
            return false;
        scale = double(text::CharacterHeight) / face->units_per_EM;
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        double ascent = (os2 && os2->version != 0xFFFF && os2->usWinAscent > 0) ? os2->usWinAscent : face->ascender;
        baseline = std::round(scale * ascent);
        return true;
    }
    double advance(char32_t c) const {
        if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_NO_SCALE) != 0)
            return 0;
        return double(std::lround(scale * double(face->glyph->advance.x)));
    }
    ~Metrics() {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

using Loop = std::vector<V2>;

double signedArea(const Loop& l) {
    double a = 0;
    for (size_t i = 0; i < l.size(); ++i) {
        const V2& p = l[i];
        const V2& q = l[(i + 1) % l.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

bool inside(const Loop& l, V2 p) {
    bool in = false;
    for (size_t i = 0, j = l.size() - 1; i < l.size(); j = i++) {
        if ((l[i].y > p.y) != (l[j].y > p.y) &&
            p.x < (l[j].x - l[i].x) * (p.y - l[i].y) / (l[j].y - l[i].y) + l[i].x)
            in = !in;
    }
    return in;
}

double distanceToSegment(V2 p, V2 a, V2 b) {
    V2 ab = b - a;
    double len2 = dot(ab, ab);
    double t = len2 > 0 ? std::clamp(dot(p - a, ab) / len2, 0.0, 1.0) : 0;
    return length(p - (a + ab * t));
}

// Douglas-Peucker on a closed outline: the flattened curves carry far more
// points than a 3D letter needs.
Loop simplified(const Loop& l) {
    size_t n = l.size();
    if (n < 8)
        return l;
    std::vector<bool> keep(n, false);
    // Split the loop at its first point and the point farthest from it.
    size_t far = 0;
    for (size_t i = 1; i < n; ++i) {
        if (length(l[i] - l[0]) > length(l[far] - l[0]))
            far = i;
    }
    keep[0] = keep[far] = true;
    std::vector<std::pair<size_t, size_t>> stack = {{0, far}, {far, n}};
    while (!stack.empty()) {
        auto [a, b] = stack.back();
        stack.pop_back();
        double worst = 0;
        size_t at = a;
        for (size_t i = a + 1; i < b; ++i) {
            double d = distanceToSegment(l[i], l[a], l[b % n]);
            if (d > worst)
                worst = d, at = i;
        }
        if (worst > Simplify) {
            keep[at] = true;
            stack.push_back({a, at});
            stack.push_back({at, b});
        }
    }
    Loop out;
    for (size_t i = 0; i < n; ++i) {
        if (keep[i])
            out.push_back(l[i]);
    }
    return out;
}

// The glyph's outlines, y up with the baseline at 0, each oriented so that
// the solid lies to its left (outer outlines counter-clockwise, holes
// clockwise).
std::vector<Loop> glyphLoops(const text::FontMatch& font, char32_t c, double baseline) {
    text::DrawingPath path;
    path.beginPath();
    if (!text::drawText(font, platform::codePointsToUtf8({c}), path))
        throw std::runtime_error("cannot draw with " + font.file);
    path.endPath();
    if (path.pointCount() == 0)
        return {};
    text::PathPolygon polygon(path);
    std::vector<Loop> loops;
    for (const text::Contour& contour : polygon.contours) {
        Loop l;
        for (const text::PathPoint& p : contour.points) {
            V2 q{double(p.x), baseline - double(p.y)};
            if (l.empty() || length(q - l.back()) > 0)
                l.push_back(q);
        }
        while (l.size() > 1 && length(l.front() - l.back()) == 0)
            l.pop_back();
        l = simplified(l);
        if (l.size() >= 3 && std::fabs(signedArea(l)) > 4)
            loops.push_back(l);
    }
    for (size_t i = 0; i < loops.size(); ++i) {
        int depth = 0;
        for (size_t j = 0; j < loops.size(); ++j) {
            if (i != j && inside(loops[j], loops[i][0]))
                ++depth;
        }
        bool outer = depth % 2 == 0;
        if ((signedArea(loops[i]) > 0) != outer)
            std::reverse(loops[i].begin(), loops[i].end());
    }
    return loops;
}

// Each point moved `by` into the solid, along the mitre of its two edges
// (limited, so that sharp corners do not shoot out), on whole units as the
// tessellated face has them.
Loop inset(const Loop& l, double by) {
    Loop out;
    size_t n = l.size();
    for (size_t i = 0; i < n; ++i) {
        V2 prev = l[(i + n - 1) % n], p = l[i], next = l[(i + 1) % n];
        V2 e1 = normalize(p - prev), e2 = normalize(next - p);
        V2 n1{-e1.y, e1.x}, n2{-e2.y, e2.x};
        double d = 1 + dot(n1, n2);
        V2 m = d > 1e-3 ? (n1 + n2) * (1.0 / d) : n1;
        if (length(m) > 2.0)
            m = normalize(m) * 2.0;
        V2 q = p + m * by;
        out.push_back({std::round(q.x), std::round(q.y)});
    }
    return out;
}

bool crease(const Loop& l, size_t i) {
    size_t n = l.size();
    V2 e1 = normalize(l[i] - l[(i + n - 1) % n]), e2 = normalize(l[(i + 1) % n] - l[i]);
    return dot(e1, e2) < std::cos(radians(CreaseDegrees));
}

// A band round one outline from loop `a` at depth za to loop `b` at zb (equal
// sizes), facing out of the solid; smooth along the outline between creases.
void band(Mesh& mesh, const Loop& a, double za, const Loop& b, double zb, const Loop& shape) {
    size_t n = a.size();
    size_t start = 0;
    bool creased = false;
    for (size_t i = 0; i < n && !creased; ++i) {
        if (crease(shape, i)) {
            start = i;
            creased = true;
        }
    }
    double perimeter = 0;
    uint32_t prevA = 0, prevB = 0, firstA = 0, firstB = 0;
    for (size_t k = 0; k <= n; ++k) {
        size_t i = (start + k) % n;
        if (k > 0)
            perimeter += length(a[i] - a[(i + n - 1) % n]);
        // At a crease the band ends and starts again on fresh vertices.
        bool split = k > 0 && k < n && crease(shape, i);
        uint32_t va, vb;
        if (k == n && !creased) {
            // A smooth outline closes on its first vertices, without a seam.
            va = firstA;
            vb = firstB;
        } else {
            va = mesh.vertex({a[i].x, a[i].y, za}, {perimeter / 1000, 0});
            vb = mesh.vertex({b[i].x, b[i].y, zb}, {perimeter / 1000, 1});
        }
        if (k == 0)
            firstA = va, firstB = vb;
        if (k > 0) {
            // The solid lies left of the outline, so (a_prev, a, b, b_prev) faces out for za < zb.
            if (za < zb)
                mesh.quad(prevA, va, vb, prevB, Smooth);
            else
                mesh.quad(prevB, vb, va, prevA, Smooth);
        }
        if (split) {
            va = mesh.vertex({a[i].x, a[i].y, za}, {perimeter / 1000, 0});
            vb = mesh.vertex({b[i].x, b[i].y, zb}, {perimeter / 1000, 1});
        }
        prevA = va;
        prevB = vb;
    }
}

// The face inside the given loops, tessellated by the text library's
// extruder, at depth z facing +z or -z.
void face(Mesh& mesh, const std::vector<Loop>& loops, double z, bool facingFront) {
    text::DrawingPath path;
    path.beginPath();
    for (const Loop& l : loops) {
        // The extruder takes the drawing's y-down frame and turns it up again.
        path.moveTo(l[0].x, -l[0].y);
        for (size_t i = 1; i < l.size(); ++i)
            path.lineTo(l[i].x, -l[i].y);
        path.closeFigure();
    }
    path.endPath();
    text::PathPolygon polygon(path);
    text::PathExtruder extruder(1.0f, polygon);
    for (int i = extruder.frontOffset; i + 2 < extruder.frontOffset + extruder.frontCount; i += 3) {
        uint32_t ids[3];
        V2 p[3];
        for (int k = 0; k < 3; ++k) {
            const text::ExtrudedVertex& v = extruder.vertices[size_t(extruder.indices[size_t(i + k)])];
            p[k] = {v.x, v.y};
            ids[k] = mesh.vertex({v.x, v.y, z}, {v.x / 1000, v.y / 1000});
        }
        double area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
        if ((area > 0) == facingFront)
            mesh.triangle(ids[0], ids[1], ids[2], Flat);
        else
            mesh.triangle(ids[0], ids[2], ids[1], Flat);
    }
}

Model glyphModel(const text::FontMatch& font, const Metrics& metrics, char32_t c) {
    Model m;
    m.material("back", matte(0.55f, 0.55f, 0.57f, 0.3f, 0.4f));
    m.material("front", glossy(0.94f, 0.94f, 0.94f, 0.6f, 0.7f));
    m.material("sides", glossy(0.70f, 0.71f, 0.73f, 0.6f, 0.6f));
    bool blank = c == 32 || c == 160;
    std::vector<Loop> loops = blank ? std::vector<Loop>{} : glyphLoops(font, c, metrics.baseline);
    if (!loops.empty()) {
        std::vector<Loop> insets;
        for (const Loop& l : loops)
            insets.push_back(inset(l, Chamfer));
        face(m.mesh("front"), insets, Depth, true);
        face(m.mesh("back"), insets, 0, false);
        for (size_t k = 0; k < loops.size(); ++k) {
            band(m.mesh("front"), loops[k], Depth - Chamfer, insets[k], Depth, loops[k]);
            band(m.mesh("sides"), loops[k], Chamfer, loops[k], Depth - Chamfer, loops[k]);
            band(m.mesh("back"), insets[k], 0, loops[k], Chamfer, loops[k]);
        }
    }
    // The advance, as a triangle of no area on the baseline: set side by
    // side, each character's width is then at least its advance.
    double advance = std::max(1.0, metrics.advance(c));
    Mesh& mark = m.mesh("front");
    uint32_t a = mark.vertex({0, 0, Depth / 2}, {0, 0});
    uint32_t b = mark.vertex({advance, 0, Depth / 2}, {advance / 1000, 0});
    uint32_t h = mark.vertex({advance / 2, 0, Depth / 2}, {advance / 2000, 0});
    mark.faces.push_back({a, b, h, Flat});
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else {
            std::fprintf(stderr, "usage: quillon-fontgen --out DIR\n");
            return 1;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "quillon-fontgen: --out DIR is required\n");
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    std::vector<char32_t> codes;
    for (char32_t c = 32; c <= 126; ++c)
        codes.push_back(c);
    for (char32_t c = 160; c <= 255; ++c)
        codes.push_back(c);
    for (const FontSpec& spec : Fonts) {
        std::optional<text::FontMatch> font = text::matchFont(spec.family, spec.weight, false);
        if (!font || font->family != spec.family) {
            std::fprintf(stderr, "quillon-fontgen: the font \"%s\" is not installed (got \"%s\")\n", spec.family,
                         font ? font->family.c_str() : "nothing");
            return 2;
        }
        Metrics metrics;
        if (!metrics.open(*font)) {
            std::fprintf(stderr, "quillon-fontgen: cannot open %s\n", font->file.c_str());
            return 2;
        }
        fs::path folder = fs::path(out) / "models" / "fonts" / spec.folder;
        fs::create_directories(folder);
        size_t triangles = 0;
        for (char32_t c : codes) {
            std::string error;
            try {
                Model glyph = glyphModel(*font, metrics, c);
                for (const Mesh& mesh : glyph.meshes)
                    triangles += mesh.faces.size();
                if (!write3ds(glyph, (folder / (std::to_string(uint32_t(c)) + ".3ds")).string(), &error)) {
                    std::fprintf(stderr, "quillon-fontgen: %s\n", error.c_str());
                    return 2;
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "quillon-fontgen: %s, character %u: %s\n", spec.folder, unsigned(c), e.what());
                return 2;
            }
        }
        std::printf("%-12s %zu characters, %zu triangles (from %s)\n", spec.folder, codes.size(), triangles,
                    fs::path(font->file).filename().c_str());
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("font models written to %s in %.1f s\n", out.c_str(), seconds);
    return 0;
}
