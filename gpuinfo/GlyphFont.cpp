/*
 * Finds a font through fontconfig, renders single glyphs with FreeType and turns them into images
 * for GL. A successful open must come before glyph, which gives coverage with the top row first,
 * in steps up to FullCoverage; glyphImage then makes white RGBA pixels of it, with coverage as
 * alpha and the rows flipped. Fontconfig's choice of file and its wish for synthetic bold are kept
 * from open for each later glyph.
 */
#include "gpuinfo/GlyphFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

namespace gpuinfo {

// A glyph without pixels, such as a space, gives an empty vector. The rows are read by pitch, so
// their padding is not copied.
std::vector<std::uint8_t> glyphImage(const GlyphBitmap& bitmap)
{
    std::vector<std::uint8_t> image;
    if (!bitmap.hasData())
        return image;
    image.resize(static_cast<std::size_t>(bitmap.width) * bitmap.height * 4);
    std::uint8_t* out = image.data();
    // GL's first row is the bottom one.
    for (int row = bitmap.height - 1; row >= 0; --row) {
        const std::uint8_t* in = bitmap.coverage.data() + static_cast<std::size_t>(row) * bitmap.pitch;
        for (int x = 0; x < bitmap.width; ++x) {
            *out++ = 255;
            *out++ = 255;
            *out++ = 255;
            *out++ = static_cast<std::uint8_t>(in[x] * 255 / FullCoverage);
        }
    }
    return image;
}

struct GlyphFont::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool embolden = false;

    // The face goes first, because closing the library also frees the faces it still owns.
    ~Face()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

GlyphFont::GlyphFont() = default;
GlyphFont::~GlyphFont() = default;

// The old font is dropped before the search, so a failed call leaves no font and empty names.
bool GlyphFont::open(const std::string& family, int weight, int pixelHeight)
{
    face_.reset();
    family_.clear();
    style_.clear();
    if (!FcInit())
        return false;

    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Fontconfig has its own weight scale: 400 becomes 80 and 700 becomes 200.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;

    // The strings fetched here belong to match, so it is destroyed only after the names are copied
    // and FreeType has opened the file.
    FcChar8* file = nullptr;
    int index = 0;
    FcBool embolden = FcFalse;
    FcChar8* text = nullptr;
    bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
    if (FcPatternGetString(match, FC_FAMILY, 0, &text) == FcResultMatch)
        family_ = reinterpret_cast<const char*>(text);
    if (FcPatternGetString(match, FC_STYLE, 0, &text) == FcResultMatch)
        style_ = reinterpret_cast<const char*>(text);

    // The chain stops at the first failure, and Face's destructor then releases whatever was
    // opened.
    auto face = std::make_unique<Face>();
    face->embolden = embolden == FcTrue;
    bool opened = found && FT_Init_FreeType(&face->library) == 0
        && FT_New_Face(face->library, reinterpret_cast<const char*>(file), index, &face->face) == 0
        && FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(pixelHeight)) == 0;
    FcPatternDestroy(match);
    if (!opened) {
        family_.clear();
        style_.clear();
        return false;
    }
    face_ = std::move(face);
    return true;
}

// A code the font lacks loads its missing-glyph shape and still counts as success.
bool GlyphFont::glyph(unsigned code, GlyphBitmap& out) const
{
    out = GlyphBitmap{};
    if (!face_)
        return false;
    FT_Face face = face_->face;
    // Outlines only: an embedded bitmap strike could come back one bit deep.
    if (FT_Load_Char(face, code, FT_LOAD_NO_BITMAP) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    // A family that has no bold face gets a synthetic one, as fontconfig asks.
    if (face_->embolden)
        FT_GlyphSlot_Embolden(slot);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return false;

    const FT_Bitmap& bitmap = slot->bitmap;
    out.width = static_cast<int>(bitmap.width);
    out.height = static_cast<int>(bitmap.rows);
    // Rows are padded to 4 bytes: a width of 5 gives a pitch of 8.
    out.pitch = (out.width + 3) & ~3;
    out.originX = slot->bitmap_left;
    out.originY = slot->bitmap_top;
    // Advances are in 64ths of a pixel; adding 32 rounds to nearest, so 608 (9.5 pixels) becomes
    // 10.
    out.advanceX = static_cast<int>((slot->advance.x + 32) >> 6);
    out.advanceY = static_cast<int>((slot->advance.y + 32) >> 6);
    // Still a success: the advance is set and needed for spacing, with coverage left empty.
    if (out.width == 0 || out.height == 0 || !bitmap.buffer)
        return true;

    // FreeType measures 256 levels; the images are built from 65.
    int levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
    out.coverage.assign(static_cast<std::size_t>(out.pitch) * out.height, 0);
    for (int row = 0; row < out.height; ++row) {
        const unsigned char* in = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
        std::uint8_t* dst = out.coverage.data() + static_cast<std::size_t>(row) * out.pitch;
        // Adding half the divisor rounds to nearest, and the top level maps exactly to
        // FullCoverage.
        for (int x = 0; x < out.width; ++x)
            dst[x] = static_cast<std::uint8_t>((in[x] * FullCoverage + levels / 2) / levels);
    }
    return true;
}

}  // namespace gpuinfo
