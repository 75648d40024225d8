#pragma once
// Colour management for the readers, through lcms2: CMYK pictures become
// RGB through their own ICC profile or the CMYK profile shipped beside the
// program, and RGB pictures with a profile of their own become sRGB, the
// space the renderer draws in.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace image::colour {

// Where the shipped CMYK profile lives, below the program folder.
constexpr const char* ShippedCmykProfile = "profiles/coated-cmyk.icc";

enum class Ink {
    Cmyk8,           // 0 = no ink, 255 = full ink
    Cmyk16,          // the same in 16 bits, native byte order
    InvertedCmyk8,   // 255 = no ink: the Adobe JPEG convention
};

enum class Rgb { Rgb8, Bgr8 };

// Turns CMYK rows into 8-bit RGB or BGR. Made once per picture.
class CmykConverter {
public:
    // `embedded` is the picture's own profile (may be empty). A profile that
    // is unusable or not CMYK is passed over for the shipped one, with a
    // line on stderr naming `name`; without the shipped profile the inks
    // are mixed by the plain formula, also with a warning.
    CmykConverter(std::span<const uint8_t> embedded, Ink ink, Rgb out, const std::string& name);
    ~CmykConverter();
    CmykConverter(const CmykConverter&) = delete;
    CmykConverter& operator=(const CmykConverter&) = delete;

    // `count` pixels of 4 components to 3 bytes each.
    void convert(const void* cmyk, uint8_t* rgb, size_t count) const;
    // True when a profile (embedded or shipped) does the conversion.
    bool managed() const { return transform_ != nullptr; }

private:
    void* transform_ = nullptr;   // made for this picture's own profile
    void* shared_ = nullptr;      // the shipped profile's, kept for the run
    Ink ink_;
    Rgb out_;
};

// Converts 8-bit RGB or RGBA pixels in place from the colour space of an
// embedded profile to sRGB. Does nothing for an empty profile; a profile
// that is unusable or not RGB is ignored with a line on stderr.
void rgbToSrgb(std::span<const uint8_t> embedded, uint8_t* pixels, size_t count, int channels,
               const std::string& name);

}  // namespace image::colour
