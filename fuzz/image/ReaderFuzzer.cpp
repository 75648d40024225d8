// libFuzzer entry for one image reader, chosen when compiling
// (FUZZ_READER_png, _jpeg, _bmp, _psd, _pcx, _tga, _tiff, _webp, _svg, _pdf,
// _artwork, _reply). Every reader must stay inside its input and its output
// whatever the bytes say; the sanitizers report any step outside. Run with
// -close_fd_mask=2 to keep the readers' diagnostics out of the fuzzer's
// report.
//
// artwork: the road of vector artwork through the helper process, both
// ends in one process: the first byte chooses SVG (even) or PDF (odd), the
// second the size of the pieces the reply arrives in; the rest is the
// document. What the helper draws goes out as it writes it and must come
// back through the caller's parser unchanged.
// reply: the caller's parser alone, on whatever a helper (or something in
// its place) might send: the first byte is the side asked for, the second
// the size of the pieces.

#include "image/ArtworkProcess.h"
#include "image/DecodedImage.h"
#include "image/Png.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

// Feeds `bytes` to the parser in pieces of `piece`; false once it refuses.
[[maybe_unused]] bool feedInPieces(image::ArtworkReply& reply, const uint8_t* bytes, size_t size, size_t piece)
{
    for (size_t at = 0; at < size; at += piece)
        if (!reply.feed(bytes + at, std::min(piece, size - at)))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
#if defined(FUZZ_READER_artwork)
    if (size < 2)
        return 0;
    constexpr int Side = 64;
    const size_t piece = size_t(data[1]) + 1;
    image::DecodedImage drawn;
    const bool ok = data[0] % 2 == 0 ? image::rasteriseSvg(data + 2, size - 2, Side, drawn, "fuzz", "/nonexistent")
                                     : image::rasterisePdf(data + 2, size - 2, Side, drawn, "fuzz");
    checkShape(drawn, ok);
    if (!ok)
        return 0;
    const std::string header = image::ArtworkReply::header(drawn.width, drawn.height);
    image::ArtworkReply reply(Side);
    if (!feedInPieces(reply, reinterpret_cast<const uint8_t*>(header.data()), header.size(), piece) ||
        !feedInPieces(reply, drawn.pixels.data(), drawn.pixels.size(), piece) || !reply.complete())
        std::abort();
    const image::DecodedImage back = reply.take();
    if (back.width != drawn.width || back.height != drawn.height || back.format != drawn.format ||
        back.pixels != drawn.pixels)
        std::abort();
#elif defined(FUZZ_READER_reply)
    if (size < 2)
        return 0;
    const int side = int(data[0]) + 1;
    image::ArtworkReply reply(side);
    const bool accepted = feedInPieces(reply, data + 2, size - 2, size_t(data[1]) + 1);
    if (!accepted && reply.complete())
        std::abort();
    const bool complete = reply.complete();
    const image::DecodedImage img = reply.take();
    if (complete) {
        if (img.width < 1 || img.height < 1 || img.width > side || img.height > side ||
            img.pixels.size() != size_t(img.width) * size_t(img.height) * 4 || size - 2 != 12 + img.pixels.size())
            std::abort();
    } else if (!img.pixels.empty()) {
        std::abort();
    }
#elif defined(FUZZ_READER_png)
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
