#pragma once
// Colours as the control panel and the preset files hold them: one 32-bit
// word with red in bits 0-7, green in bits 8-15, blue in bits 16-23 and the
// top byte zero. The one value with a non-zero top byte, COLOUR_AUTOMATIC,
// means "no colour of its own: use the default colour".

#include <QColor>
#include <QtGlobal>

using ColourRef = quint32;

inline constexpr ColourRef COLOUR_AUTOMATIC = 0xFF000000u;

constexpr ColourRef colourFromRgb(int red, int green, int blue)
{
    return ColourRef(red & 0xFF) | (ColourRef(green & 0xFF) << 8) | (ColourRef(blue & 0xFF) << 16);
}

constexpr int redOf(ColourRef colour) { return int(colour & 0xFF); }
constexpr int greenOf(ColourRef colour) { return int((colour >> 8) & 0xFF); }
constexpr int blueOf(ColourRef colour) { return int((colour >> 16) & 0xFF); }

// COLOUR_AUTOMATIC has no colour of its own and becomes an invalid QColor;
// resolve it against the button's automatic colour first where a real colour
// is needed.
inline QColor colourToQColor(ColourRef colour)
{
    if (colour == COLOUR_AUTOMATIC)
        return {};
    return QColor(redOf(colour), greenOf(colour), blueOf(colour));
}

// Alpha is dropped; an invalid QColor becomes COLOUR_AUTOMATIC, so the two
// conversions round-trip.
inline ColourRef colourFromQColor(const QColor& colour)
{
    if (!colour.isValid())
        return COLOUR_AUTOMATIC;
    const QColor rgb = colour.toRgb();
    return colourFromRgb(rgb.red(), rgb.green(), rgb.blue());
}
