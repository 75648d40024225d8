#pragma once
// What a file reader hands to the texture upload, and the readers that work
// this way.

#include "gl/GL.h"
#include "image/Budget.h"

#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace image {

struct DecodedImage {
    int32_t width = 0;
    int32_t height = 0;
    GLenum format = 0;             // GL_RGB, GL_RGBA, GL_BGR, GL_LUMINANCE, GL_LUMINANCE_ALPHA
    int32_t unpackAlignment = 0;
    std::vector<uint8_t> pixels;   // empty when the reader produced nothing

    void clear() { *this = DecodedImage{}; }
};

// Largest image the readers accept, per side and in total pixels; sizes from
// files are checked against it (and against the file's length) before any
// buffer is allocated. What a picture may then cost is the memory budget's
// affair (Budget.h): larger pictures are reduced while they are read.
constexpr int32_t MaxImageSide = 32768;
constexpr int64_t MaxImagePixels = int64_t(MaxImageSide) * MaxImageSide;

// Both sides positive and within the limits above.
inline bool imageSizeAllowed(int64_t width, int64_t height, int64_t maxPixels = MaxImagePixels)
{
    return width > 0 && height > 0 && width <= MaxImageSide && height <= MaxImageSide && width * height <= maxPixels;
}

// Resizes a buffer for a reader; false instead of an exception when the
// memory is not there, so a reader can fail like it does for a bad file.
template <typename T>
bool allocate(std::vector<T>& buffer, size_t count, T fill = T())
{
    try {
        buffer.assign(count, fill);
        return true;
    } catch (const std::bad_alloc&) {
        buffer.clear();
        return false;
    }
}

// Each returns false with `out` cleared when the file is not readable;
// diagnostic lines go to stderr. Every reader keeps to `limits`: a picture
// over the texture side or the memory budget is reduced while it is read,
// or refused (noteDecodeFailure says why) when even that would not fit.
bool readPsdFile(const std::string& path, DecodedImage& out, const DecodeLimits& limits = DecodeLimits::current());
bool readPcxFile(const std::string& path, DecodedImage& out, const DecodeLimits& limits = DecodeLimits::current());
bool readTgaFile(const std::string& path, DecodedImage& out, const DecodeLimits& limits = DecodeLimits::current());

// In-memory forms of the same readers; the file readers call them. `name`
// stands for the file in messages.
bool decodePsd(const uint8_t* data, size_t size, DecodedImage& out, const std::string& name = "memory",
               const DecodeLimits& limits = DecodeLimits::current());
bool decodePcx(const uint8_t* data, size_t size, DecodedImage& out, const std::string& name = "memory",
               const DecodeLimits& limits = DecodeLimits::current());
bool decodeTga(const uint8_t* data, size_t size, DecodedImage& out, const std::string& name = "memory",
               const DecodeLimits& limits = DecodeLimits::current());

// The PSD reader's run-length warnings fall silent after ten for the rest of
// the program's run; this starts the count again (tests).
void resetPsdWarnings();

// JPEG and BMP: bottom-up BGR rows padded to 4 bytes (GL_BGR, alignment 4),
// no alpha. A few hundred bytes of JPEG can describe a huge picture: it is
// read at the largest eighth of its size that fits, and a progressive one
// whose coefficients alone would be over the budget is refused.
bool decodeJpeg(const uint8_t* data, size_t size, DecodedImage& out, const std::string& name = "memory",
                const DecodeLimits& limits = DecodeLimits::current());
bool decodeBmp(const uint8_t* data, size_t size, DecodedImage& out, const std::string& name = "memory",
               const DecodeLimits& limits = DecodeLimits::current());

// TIFF: 1- to 16-bit grey (GL_LUMINANCE, _ALPHA), palette (GL_RGB), RGB and
// CMYK (GL_RGB, GL_RGBA), bottom row first, alignment 1. 16-bit samples are
// rounded to 8 bits; CMYK goes through the file's profile or the shipped
// one, RGB with a profile of its own is converted to sRGB; the Orientation
// tag is applied, so the picture comes out upright. WebP: GL_RGB or GL_RGBA
// the same way; of an animation, its first frame as GL_RGBA, with a
// warning. Refusals are one line on stderr naming `name`.
bool decodeTiff(const uint8_t* data, size_t size, DecodedImage& out, const std::string& name = "memory",
                const DecodeLimits& limits = DecodeLimits::current());
bool decodeWebp(const uint8_t* data, size_t size, DecodedImage& out, const std::string& name = "memory",
                const DecodeLimits& limits = DecodeLimits::current());

// The longer side vector artwork is drawn at when nothing smaller is asked
// for: the largest texture the readers and every supported GL take.
constexpr int VectorRasterSide = 8192;

// SVG and the first page of a PDF drawn as straight-alpha GL_RGBA, bottom
// row first, the longer side `side` pixels, the aspect kept, transparent
// where the document paints nothing. An SVG's external pictures are looked
// up in `folder`. Fonts and files the document names but this computer
// lacks are left out with a warning on stderr.
bool rasteriseSvg(const uint8_t* data, size_t size, int side, DecodedImage& out, const std::string& name = "memory",
                  const std::string& folder = "");
bool rasterisePdf(const uint8_t* data, size_t size, int side, DecodedImage& out, const std::string& name = "memory");

// How many characters the entity references of an SVG would expand to,
// counted from its DOCTYPE's declarations without expanding anything;
// UINT64_MAX for an entity that refers to itself. rasteriseSvg refuses a
// file above MaxSvgEntityExpansion. A drawing program's small namespace
// entities come to a few hundred characters.
uint64_t svgEntityExpansion(const uint8_t* data, size_t size);
constexpr uint64_t MaxSvgEntityExpansion = uint64_t(4) << 20;

// Reads a whole file; false when it cannot be read or is larger than
// maxBytes. `opened` tells a file that could not be opened from one that
// could not be read in full.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, size_t maxBytes = size_t(1) << 31,
                   bool* opened = nullptr);

}  // namespace image
