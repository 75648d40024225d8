/*
 * Finds a font file through fontconfig and draws a string's glyph outlines from it into a
 * DrawingPath. matchFont returns the file together with any synthetic bold or matrix that
 * fontconfig asks for; drawText opens that file with FreeType and applies them. For each character
 * it advances a pen and lets FreeType feed the outline to the callbacks, which map font units to
 * logical units through a shared GlyphPlacement.
 */
#include "model/text/GlyphOutlines.h"

#include "platform/Text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

namespace text {

// Fontconfig picks the nearest font it has, so the family returned may differ from the one asked
// for. An empty result means that fontconfig could not start, or gave no match or no file.
std::optional<FontMatch> matchFont(const std::string& faceName, int weight, bool italic)
{
    if (!FcInit())
        return std::nullopt;
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
    if (!pattern)
        return std::nullopt;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(faceName.c_str()));
    // A weight of 0 or less counts as regular. Fontconfig has its own scale, on which 400 becomes
    // 80 and 700 becomes 200.
    int openTypeWeight = weight <= 0 ? 400 : std::min(weight, 1000);
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(openTypeWeight));
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Outlines are what gets extruded: bitmap-only fonts are no use.
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    // Both substitutions must come before FcFontMatch, which expects a pattern with the configured
    // aliases and defaults filled in.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());

    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(FcFontMatch(nullptr, pattern.get(), &result),
                                                                  FcPatternDestroy);
    if (!match)
        return std::nullopt;
    // The strings and the matrix read below belong to the match and are valid only while it lives.
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file)
        return std::nullopt;

    FontMatch font;
    font.file = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &font.index);
    FcChar8* s = nullptr;
    if (FcPatternGetString(match.get(), FC_FAMILY, 0, &s) == FcResultMatch && s)
        font.family = reinterpret_cast<const char*>(s);
    if (FcPatternGetString(match.get(), FC_STYLE, 0, &s) == FcResultMatch && s)
        font.style = reinterpret_cast<const char*>(s);
    // Fontconfig sets these when the chosen font lacks the requested style, for instance a slant
    // matrix for a family without an italic.
    FcBool embolden = FcFalse;
    if (FcPatternGetBool(match.get(), FC_EMBOLDEN, 0, &embolden) == FcResultMatch)
        font.embolden = embolden == FcTrue;
    FcMatrix* matrix = nullptr;
    if (FcPatternGetMatrix(match.get(), FC_MATRIX, 0, &matrix) == FcResultMatch && matrix) {
        font.xx = matrix->xx;
        font.xy = matrix->xy;
        font.yx = matrix->yx;
        font.yy = matrix->yy;
    }
    return font;
}

namespace {

// Font units (y up, relative to the glyph origin) to logical units (y down).
struct GlyphPlacement {
    // Borrowed from the arguments of drawText, so a placement must not outlive that call.
    DrawingPath* path;
    const FontMatch* font;
    double scale;       // logical units per font unit
    double originX;     // pen position
    double baseline;    // y of the baseline
    // True once the current glyph has begun a contour that is still to be closed.
    bool figureOpen = false;

    void map(const FT_Vector* v, double& x, double& y) const
    {
        // With an identity matrix, scale 0.5, pen 100 and baseline 80, font point (200, 60) lands
        // at x = 200, y = 50.
        double fx = double(v->x), fy = double(v->y);
        x = originX + scale * (font->xx * fx + font->xy * fy);
        y = baseline - scale * (font->yx * fx + font->yy * fy);
    }
};

GlyphPlacement& placement(void* user)
{
    return *static_cast<GlyphPlacement*>(user);
}

// FreeType has no callback for the end of a contour, so each move-to closes the contour before it;
// drawText closes the glyph's last one. In all four callbacks a non-zero return would stop the
// decomposition.
int moveTo(const FT_Vector* to, void* user)
{
    GlyphPlacement& g = placement(user);
    if (g.figureOpen)
        g.path->closeFigure();
    double x, y;
    g.map(to, x, y);
    g.path->moveTo(x, y);
    g.figureOpen = true;
    return 0;
}

int lineTo(const FT_Vector* to, void* user)
{
    GlyphPlacement& g = placement(user);
    double x, y;
    g.map(to, x, y);
    g.path->lineTo(x, y);
    return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    GlyphPlacement& g = placement(user);
    double cx, cy, x, y;
    g.map(control, cx, cy);
    g.map(to, x, y);
    g.path->conicTo(cx, cy, x, y);
    return 0;
}

int cubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
{
    GlyphPlacement& g = placement(user);
    double x1, y1, x2, y2, x, y;
    g.map(control1, x1, y1);
    g.map(control2, x2, y2);
    g.map(to, x, y);
    g.path->bezierTo(x1, y1, x2, y2, x, y);
    return 0;
}

// The top of the character cell lies the font's Windows ascent above the
// baseline, where the font has one.
double ascentUnits(FT_Face face)
{
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks a missing OS/2 table with version 0xFFFF.
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent > 0)
        return os2->usWinAscent;
    return face->ascender;
}

}  // namespace

// The path must already be open, as drawing outside beginPath/endPath is ignored, and ending it is
// left to the caller. False means that the font could not be opened or has no scalable outlines.
// Too large a text throws, with the earlier glyphs already in the path.
bool drawText(const FontMatch& font, const std::string& text, DrawingPath& path)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    std::unique_ptr<FT_LibraryRec_, decltype(&FT_Done_FreeType)> libraryOwner(library, FT_Done_FreeType);
    FT_Face face = nullptr;
    if (FT_New_Face(library, font.file.c_str(), font.index, &face) != 0)
        return false;
    // Declared after the library's owner and so destroyed first: a face must be released before
    // its library.
    std::unique_ptr<FT_FaceRec_, decltype(&FT_Done_Face)> faceOwner(face, FT_Done_Face);
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0)
        return false;
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);

    GlyphPlacement g{&path, &font, double(CharacterHeight) / face->units_per_EM, 0.0, 0.0};
    g.baseline = std::round(g.scale * ascentUnits(face));
    // As strong as FreeType's own synthetic bold: a 24th of the em.
    FT_Pos emboldenStrength = font.embolden ? FT_Pos(face->units_per_EM / 24) : 0;
    // The two zeros are shift and delta, so the callbacks receive plain font units.
    const FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};

    // The pen stays in whole logical units because each advance and kern is rounded separately.
    long pen = 0;
    long contours = 0, points = 0;
    FT_UInt previous = 0;
    for (char32_t c : platform::utf8ToCodePoints(text)) {
        FT_UInt glyph = FT_Get_Char_Index(face, c);
        // Glyph 0 stands for a character the font lacks, so no kerning is applied after one, nor
        // before the first character.
        if (previous && FT_HAS_KERNING(face)) {
            FT_Vector kern{0, 0};
            if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNSCALED, &kern) == 0)
                pen += std::lround(g.scale * font.xx * double(kern.x));
        }
        previous = glyph;
        // A glyph that fails to load draws nothing and does not move the pen, yet it remains the
        // left partner for the next kerning.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            continue;
        FT_GlyphSlot slot = face->glyph;
        FT_Pos advance = slot->advance.x;
        // A space has no points, but its advance still counts below.
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0) {
            FT_Outline* outline = &slot->outline;
            // The totals run over the whole text and are checked before this glyph is drawn, which
            // bounds the size of the path.
            contours += outline->n_contours;
            points += outline->n_points;
            if (contours > MaxTextContours || points > MaxTextPoints)
                throw std::runtime_error("the text's outlines have more than " +
                                         std::to_string(contours > MaxTextContours ? MaxTextContours : MaxTextPoints) +
                                         (contours > MaxTextContours ? " contours" : " points") +
                                         "; a shorter text or a simpler font is needed");
            if (emboldenStrength > 0)
                FT_Outline_EmboldenXY(outline, emboldenStrength, emboldenStrength);
            // Side-wall normals take their outward direction from the contour
            // direction, so every font is drawn in the TrueType convention.
            if (FT_Outline_Get_Orientation(outline) == FT_ORIENTATION_POSTSCRIPT)
                FT_Outline_Reverse(outline);
            g.originX = double(pen);
            g.figureOpen = false;
            // Closes the last contour, which has no following move-to to do it.
            if (FT_Outline_Decompose(outline, &funcs, &g) == 0 && g.figureOpen)
                path.closeFigure();
        }
        // Emboldening widens the outline, so the advance grows as much: 85 units at 2048 per em.
        // Zero-width marks stay at zero and keep their place over the base character.
        if (emboldenStrength > 0 && advance != 0)
            advance += emboldenStrength;
        pen += std::lround(g.scale * font.xx * double(advance));
    }
    return true;
}

}  // namespace text
