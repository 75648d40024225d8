// JPEG through libjpeg-turbo, delivered the way the picture road wants it:
// bottom-up BGR rows padded to 4 bytes.

#include "image/ArtworkLimits.h"
#include "image/Colour.h"
#include "image/DecodedImage.h"

#include <cstdio>   // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <climits>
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
    std::string refusal;   // why the picture cannot be read within the limits
    bool created = false;
    ~JpegState()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
        std::free(profile);
    }
};

// What libjpeg keeps besides the picture: a progressive or multi-scan file
// holds every coefficient of every component (two bytes each, at full size
// whatever the output scale) until its last scan; a single scan needs a few
// rows of blocks.
uint64_t workingBytes(jpeg_decompress_struct& cinfo)
{
    uint64_t bytes = 0;
    if (cinfo.progressive_mode || jpeg_has_multiple_scans(&cinfo))
        for (int c = 0; c < cinfo.num_components; ++c) {
            const jpeg_component_info& comp = cinfo.comp_info[c];
            bytes += (uint64_t(comp.width_in_blocks) + comp.h_samp_factor) *
                     (uint64_t(comp.height_in_blocks) + comp.v_samp_factor) * sizeof(JBLOCK);
        }
    return bytes;
}

// Picks the largest of libjpeg's scales (eighths) whose output fits the
// texture side and, with the working memory, the budget; false when even an
// eighth does not.
bool chooseScale(jpeg_decompress_struct& cinfo, const DecodeLimits& limits, uint64_t working)
{
    for (unsigned eighths = 8; eighths >= 1; --eighths) {
        cinfo.scale_num = eighths;
        cinfo.scale_denom = 8;
        jpeg_calc_output_dimensions(&cinfo);
        if (cinfo.output_width <= unsigned(limits.maxSide) && cinfo.output_height <= unsigned(limits.maxSide) &&
            ReaderSlack + working + pictureBytes(cinfo.output_width, cinfo.output_height, 3) <= limits.memoryBytes)
            return true;
    }
    return false;
}

// The part of the decode that libjpeg may leave by longjmp: no locals with
// destructors.
bool decodeInto(JpegState& s, const uint8_t* data, size_t size, DecodedImage& out, const DecodeLimits& limits)
{
    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    jpeg_mem_src(&s.cinfo, data, static_cast<unsigned long>(size));
    // A CMYK picture's colours need its profile, which lies in APP2 markers.
    jpeg_save_markers(&s.cinfo, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header(&s.cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    if (!imageSizeAllowed(s.cinfo.image_width, s.cinfo.image_height))
        return false;
    const bool cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
    s.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    // Checked before libjpeg sets aside anything large: a 300-byte file
    // can declare a picture whose coefficients take gigabytes.
    const uint64_t working = workingBytes(s.cinfo);
    if (!chooseScale(s.cinfo, limits, working)) {
        s.refusal = overBudgetReason(s.cinfo.image_width, s.cinfo.image_height, 3, working, limits);
        return false;
    }
    // libjpeg's own allocations stay within the budget too.
    s.cinfo.mem->max_memory_to_use = long(std::min<uint64_t>(limits.memoryBytes, uint64_t(LONG_MAX)));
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

bool decodeJpeg(const uint8_t* data, size_t size, DecodedImage& out, const std::string& name,
                const DecodeLimits& limits)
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
        const int code = s.err.base.msg_code;
        if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE)
            return refusePicture(name, "reading it would take more than the " + memoryText(limits.memoryBytes) +
                                           " a picture may take (--max-artwork-memory raises it)");
        return false;
    }
    if (!decodeInto(s, data, size, out, limits)) {
        out.clear();
        return s.refusal.empty() ? false : refusePicture(name, s.refusal);
    }
    return true;
}

}  // namespace image
