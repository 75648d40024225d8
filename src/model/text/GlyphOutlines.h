#pragma once
// Text as glyph outlines: the installed font that fontconfig picks for a face
// name, weight and italic flag, drawn with FreeType into a DrawingPath the way
// a device context draws text at (0, 0) into its path.

#include "model/text/DrawingPath.h"

#include <optional>
#include <string>

namespace text {

// Em height of the drawn text, in logical units.
constexpr int CharacterHeight = 1000;

struct FontMatch {
    std::string file;
    int index = 0;            // face in a collection file
    std::string family;       // what fontconfig chose; differs from the request when it substituted
    std::string style;
    bool embolden = false;    // fontconfig asks for synthetic bold
    // fontconfig's FC_MATRIX (synthetic oblique), y upwards: x' = xx x + xy y, y' = yx x + yy y.
    double xx = 1, xy = 0, yx = 0, yy = 1;
};

// The font fontconfig matches for the request. A face name it does not know
// gives its substitute, as a font mapper does. Weight is 1..1000 (400 normal,
// 700 bold; 0 counts as normal). Nothing only when no scalable font is
// installed at all.
std::optional<FontMatch> matchFont(const std::string& faceName, int weight, bool italic);

// Draws the UTF-8 text with its top-left at (0, 0) into the open path: glyph
// by glyph with the font's advances (rounded to whole units) and its kerning
// pairs, the baseline at the font's ascent, y downwards, one figure per glyph
// contour with curves kept as Bezier segments. Outer contours run clockwise
// in y-up font space whatever the font's own convention. Characters the font
// lacks draw its missing-glyph shape. False when the font cannot be opened.
// A text whose glyphs together have more than MaxTextContours contours or
// MaxTextPoints outline points throws std::runtime_error before they are
// drawn: a font's own glyphs can be heavy, and the path keeps every point.
constexpr long MaxTextContours = 50000;
constexpr long MaxTextPoints = 500000;
[[nodiscard]] bool drawText(const FontMatch& font, const std::string& text, DrawingPath& path);

}  // namespace text
