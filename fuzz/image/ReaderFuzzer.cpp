// libFuzzer entry for one image reader, chosen when compiling
// (FUZZ_READER_png, _jpeg, _bmp, _psd, _pcx, _tga, _tiff, _webp, _svg, _pdf). Every reader must stay
// inside its input and its output whatever the bytes say; the sanitizers
// report any step outside. Run with -close_fd_mask=2 to keep the readers'
// diagnostics out of the fuzzer's report.

#include "image/DecodedImage.h"
#include "image/Png.h"

#include <cstdlib>

namespace {

// What a successful decode promises its caller: a buffer of exactly the size
// the format and the alignment give.
[[maybe_unused]] void checkShape(const image::DecodedImage& img, bool ok)
{
    if (!ok) {
        if (!img.pixels.empty())
            std::abort();
        return;
    }
    size_t components = 0;
    switch (img.format) {
    case GL_LUMINANCE: components = 1; break;
    case GL_LUMINANCE_ALPHA: components = 2; break;
    case GL_RGB:
    case GL_BGR: components = 3; break;
    case GL_RGBA: components = 4; break;
    default: std::abort();
    }
    const size_t align = size_t(img.unpackAlignment);
    if (img.width <= 0 || img.height <= 0 || (align != 1 && align != 4))
        std::abort();
    const size_t stride = (size_t(img.width) * components + align - 1) / align * align;
    if (img.pixels.size() != stride * size_t(img.height))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
#if defined(FUZZ_READER_png)
    image::Bitmap32 bitmap;
    if (image::decodePngToBitmap(data, size, true, bitmap) &&
        bitmap.bgra.size() != size_t(bitmap.width) * size_t(bitmap.height) * 4)
        std::abort();
#else
    image::DecodedImage img;
    // A few hundred bytes can describe a picture of a gigapixel; a small
    // budget keeps each run short without hiding anything from the
    // decoders (larger pictures go through the reduction instead).
    const image::DecodeLimits limits{1024, std::size_t(64) << 20};
#if defined(FUZZ_READER_jpeg)
    bool ok = image::decodeJpeg(data, size, img, "fuzz", limits);
#elif defined(FUZZ_READER_bmp)
    bool ok = image::decodeBmp(data, size, img, "fuzz", limits);
#elif defined(FUZZ_READER_psd)
    bool ok = image::decodePsd(data, size, img, "fuzz", limits);
#elif defined(FUZZ_READER_pcx)
    bool ok = image::decodePcx(data, size, img, "fuzz", limits);
#elif defined(FUZZ_READER_tga)
    bool ok = image::decodeTga(data, size, img, "fuzz", limits);
#elif defined(FUZZ_READER_tiff)
    bool ok = image::decodeTiff(data, size, img, "fuzz", limits);
#elif defined(FUZZ_READER_webp)
    bool ok = image::decodeWebp(data, size, img, "fuzz", limits);
#elif defined(FUZZ_READER_svg)
    // A small side keeps each run short; external files are looked up in a
    // folder that does not exist.
    bool ok = image::rasteriseSvg(data, size, 128, img, "fuzz", "/nonexistent");
#elif defined(FUZZ_READER_pdf)
    bool ok = image::rasterisePdf(data, size, 128, img, "fuzz");
#else
#error "choose a reader with FUZZ_READER_<name>"
#endif
    checkShape(img, ok);
#endif
    return 0;
}
