/*
 * Saves pictures through a table that pairs each extension with a writer and whether that writer
 * keeps alpha. outputRefusal checks a path against the table and returns a message when the
 * extension or the transparency rules the picture out. writeJpeg drives libjpeg with an error
 * handler that jumps back instead of ending the process. The compressor state lives in writeJpeg's
 * frame while compress holds the jump target, so cleanup runs on success and failure alike.
 */
#include "image/ImageWriters.h"

#include "platform/Paths.h"
#include "platform/Text.h"

#include <cstdio>   // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <iterator>
#include <vector>

namespace image {
namespace {

const ImageWriter Writers[] = {
    {".png", writePng, "PNG", true},    {".jpg", writeJpeg, "JPEG", false}, {".jpeg", writeJpeg, "JPEG", false},
    {".webp", writeWebp, "WebP", true}, {".tif", writeTiff, "TIFF", true},  {".tiff", writeTiff, "TIFF", true},
};

// base has to stay the first member: libjpeg keeps a pointer to it, and jumpOnError casts that to
// the whole struct.
struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jumpOnError(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    // Formatted before the jump, into storage in writeJpeg's frame, which reads it once compress
    // has returned false.
    cinfo->err->format_message(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// Everything libjpeg may leave by longjmp, outside the frame that calls
// setjmp.
struct JpegWrite {
    jpeg_compress_struct cinfo{};
    JpegErrors errors{};
    bool created = false;
    ~JpegWrite()
    {
        if (created)
            jpeg_destroy_compress(&cinfo);
    }
};

bool compress(JpegWrite& w, FILE* file, const PixelImage& image)
{
    if (setjmp(w.errors.jump))
        return false;
    jpeg_create_compress(&w.cinfo);
    // Set only after creation succeeds, so an error inside it does not make the destructor destroy
    // a half-made compressor.
    w.created = true;
    jpeg_stdio_dest(&w.cinfo, file);
    w.cinfo.image_width = JDIMENSION(image.width);
    w.cinfo.image_height = JDIMENSION(image.height);
    w.cinfo.input_components = 3;
    w.cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; they also reset quality and
    // sampling, so those follow.
    jpeg_set_defaults(&w.cinfo);
    jpeg_set_quality(&w.cinfo, 95, TRUE);
    // Full-resolution colour: renders carry coloured type and hard edges
    // that halved chroma would smear.
    for (int c = 0; c < w.cinfo.num_components; ++c)
        w.cinfo.comp_info[c].h_samp_factor = w.cinfo.comp_info[c].v_samp_factor = 1;
    w.cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&w.cinfo, TRUE);
    const size_t stride = size_t(image.width) * 3;
    // With a height of 4, scanlines 0 to 3 come from buffer rows 3 to 0; libjpeg advances
    // next_scanline with each write.
    while (w.cinfo.next_scanline < w.cinfo.image_height) {
        // The buffer holds the bottom row first.
        auto* row = const_cast<JSAMPLE*>(image.pixels.data() + (image.height - 1 - w.cinfo.next_scanline) * stride);
        jpeg_write_scanlines(&w.cinfo, &row, 1);
    }
    jpeg_finish_compress(&w.cinfo);
    return true;
}

}  // namespace

std::span<const ImageWriter> imageWriters() { return Writers; }

const ImageWriter* findImageWriter(const std::string& extension)
{
    const std::string lower = platform::asciiLower(extension);
    auto it = std::find_if(std::begin(Writers), std::end(Writers),
                           [&](const ImageWriter& w) { return lower == w.extension; });
    return it == std::end(Writers) ? nullptr : &*it;
}

std::string imageWriterExtensions()
{
    std::string text;
    const size_t n = std::size(Writers);
    for (size_t i = 0; i < n; ++i)
        text += std::string(i == 0 ? "" : i + 1 == n ? " or " : ", ") + Writers[i].extension;
    return text;
}

std::string outputRefusal(const std::string& path, bool alpha)
{
    const std::string name = platform::fileNameOf(path);
    const size_t dot = name.rfind('.');
    // The last dot counts, so "a.b.png" looks up ".png"; a name without a dot is refused.
    const ImageWriter* writer = dot == std::string::npos ? nullptr : findImageWriter(name.substr(dot));
    if (!writer)
        return "\"" + name + "\" names no picture type that can be written; use " + imageWriterExtensions();
    if (alpha && !writer->keepsAlpha)
        return std::string(writer->label) + " has no transparency: write a transparent render as .png, .webp or .tif";
    return {};
}

bool writeJpeg(FILE* file, const PixelImage& image, std::string* error)
{
    if (image.channels != 3) {
        if (error)
            *error = "JPEG cannot keep transparency";
        return false;
    }
    JpegWrite w;
    w.cinfo.err = jpeg_std_error(&w.errors.base);
    w.errors.base.error_exit = jumpOnError;
    if (!compress(w, file, image)) {
        if (error)
            *error = w.errors.message;
        return false;
    }
    // The stream's error flag is sticky, so this also catches a write that failed earlier on the
    // same file.
    if (std::ferror(file)) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace image
