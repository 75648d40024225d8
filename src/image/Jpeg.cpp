// JPEG through libjpeg-turbo, delivered the way the picture road wants it:
// bottom-up BGR rows padded to 4 bytes.

#include "image/Colour.h"
#include "image/DecodedImage.h"

#include <cstdio>   // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <memory>

namespace image {
namespace {

// libjpeg's default error handler ends the process; ours jumps back to the
// decoder, which then fails like it does for any other bad file.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void jumpOnError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Corrupt-data warnings would otherwise go to stderr for every damaged file;
// failures are silent on this road.
void quietMessage(j_common_ptr) {}

// Everything the decode touches lives here, outside the frames that a
// longjmp unwinds without running destructors.
struct JpegState {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> cmykRow;
    JOCTET* profile = nullptr;   // the embedded ICC profile, malloc'd by libjpeg
    unsigned profileSize = 0;
    std::unique_ptr<colour::CmykConverter> cmyk;
    bool created = false;
    ~JpegState()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
        std::free(profile);
    }
};

// The part of the decode that libjpeg may leave by longjmp: no locals with
// destructors.
bool decodeInto(JpegState& s, const uint8_t* data, size_t size, DecodedImage& out, int64_t maxPixels)
{
    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    jpeg_mem_src(&s.cinfo, data, static_cast<unsigned long>(size));
    // A CMYK picture's colours need its profile, which lies in APP2 markers.
    jpeg_save_markers(&s.cinfo, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header(&s.cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    if (!imageSizeAllowed(s.cinfo.image_width, s.cinfo.image_height, maxPixels))
        return false;
    const bool cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
    s.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    if (cmyk) {
        jpeg_read_icc_profile(&s.cinfo, &s.profile, &s.profileSize);
        // Files with the Adobe marker store the inks inverted (255 = no
        // ink), which is how the common editors write them.
        s.cmyk = std::make_unique<colour::CmykConverter>(
            std::span<const uint8_t>(s.profile, s.profileSize),
            s.cinfo.saw_Adobe_marker ? colour::Ink::InvertedCmyk8 : colour::Ink::Cmyk8, colour::Rgb::Bgr8, "JPEG");
    }
    jpeg_start_decompress(&s.cinfo);

    const JDIMENSION width = s.cinfo.output_width;
    const JDIMENSION height = s.cinfo.output_height;
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    if (!allocate(s.pixels, stride * height) || (cmyk && !allocate(s.cmykRow, size_t(width) * 4)))
        return false;
    while (s.cinfo.output_scanline < height) {
        uint8_t* row = s.pixels.data() + (height - 1 - s.cinfo.output_scanline) * stride;
        JSAMPROW target = cmyk ? s.cmykRow.data() : row;
        if (jpeg_read_scanlines(&s.cinfo, &target, 1) != 1)
            return false;
        if (cmyk)
            s.cmyk->convert(s.cmykRow.data(), row, width);
    }
    jpeg_finish_decompress(&s.cinfo);

    out.width = static_cast<int32_t>(width);
    out.height = static_cast<int32_t>(height);
    out.format = GL_BGR;
    out.unpackAlignment = 4;
    out.pixels = std::move(s.pixels);
    return true;
}

}  // namespace

bool decodeJpeg(const uint8_t* data, size_t size, DecodedImage& out, int64_t maxPixels)
{
    out.clear();
    if (!data || size < 2 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    JpegState s;
    s.cinfo.err = jpeg_std_error(&s.err.base);
    s.err.base.error_exit = jumpOnError;
    s.err.base.output_message = quietMessage;
    if (setjmp(s.err.jump)) {
        out.clear();
        return false;
    }
    if (!decodeInto(s, data, size, out, maxPixels)) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace image
