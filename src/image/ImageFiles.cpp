/*
 * Picks a reader for a picture from one table of extensions and turns its outcome into pixels or a
 * failure reason. decodeImageFile looks the format up, converts the path, then runs either the
 * vector drawing function at the requested side or the raster reader under the limits. The reason
 * of a failed decode is kept per thread for decodeFailure and also handed to the caller, while the
 * default vector side is one atomic value shared by all threads. The message helpers build their
 * format list from the same table.
 */
#include "image/ImageFiles.h"

#include "image/ArtworkProcess.h"
#include "image/Png.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace image {
namespace {

// Vector artwork is drawn by the helper process, within the artwork limits.
bool drawSvgFile(const std::string& nativePath, int side, DecodedImage& out)
{
    return drawVectorFile(VectorKind::Svg, nativePath, side, out);
}

bool drawPdfFile(const std::string& nativePath, int side, DecodedImage& out)
{
    return drawVectorFile(VectorKind::Pdf, nativePath, side, out);
}

// Draws at VectorRasterSide and takes no account of the limits. decodeImageFile prefers the
// table's rasterise entry, which receives the side its caller asked for.
bool readSvgFile(const std::string& nativePath, DecodedImage& out, const DecodeLimits&)
{
    return drawSvgFile(nativePath, VectorRasterSide, out);
}

bool readPdfFile(const std::string& nativePath, DecodedImage& out, const DecodeLimits&)
{
    return drawPdfFile(nativePath, VectorRasterSide, out);
}

std::atomic<int> vectorSideDefault{VectorRasterSide};
thread_local std::string lastFailure;

const ImageFormat Formats[] = {
    {".png", readPngFile, "PNG"},   {".jpg", readPictureFile, "JPEG"}, {".jpeg", readPictureFile, "JPEG"},
    {".bmp", readPictureFile, "BMP"}, {".psd", readPsdFile, "PSD"},    {".pcx", readPcxFile, "PCX"},
    {".tga", readTgaFile, "TGA"},     {".webp", readWebpFile, "WebP"}, {".tif", readTiffFile, "TIFF"},
    {".tiff", readTiffFile, "TIFF"},  {".svg", readSvgFile, "SVG", drawSvgFile},
    {".pdf", readPdfFile, "PDF", drawPdfFile},
};

}  // namespace

std::span<const ImageFormat> imageFormats() { return Formats; }

const ImageFormat* findImageFormat(const std::string& extension)
{
    const std::string lower = platform::asciiLower(extension);
    auto it = std::find_if(std::begin(Formats), std::end(Formats),
                           [&](const ImageFormat& f) { return lower == f.extension; });
    return it == std::end(Formats) ? nullptr : &*it;
}

int defaultVectorSide() { return vectorSideDefault.load(); }

// Zero or a negative side becomes 1. decodeImageFile does not read this value, so a caller has to
// pass it as vectorSide.
void setDefaultVectorSide(int side) { vectorSideDefault = std::clamp(side, 1, VectorRasterSide); }

std::string decodeFailure() { return lastFailure; }

bool decodeImageFile(const std::string& path, DecodedImage& out, int vectorSide, int textureSide, std::string* why)
{
    out.clear();
    lastFailure.clear();
    if (why)
        why->clear();
    const ImageFormat* format = findImageFormat(platform::extensionOf(path));
    if (!format)
        return false;
    const std::string native = platform::toNativePath(path);
    // Discards a reason left by an earlier decode, so that the one taken after the reader returns
    // belongs to this file.
    takeDecodeFailure();
    const bool ok = format->rasterise ? format->rasterise(native, vectorSide, out)
                                      : format->read(native, out, DecodeLimits::current(textureSide));
    std::string reason = takeDecodeFailure();
    // A reader that reports success but delivers no pixels counts as failed too. Only the pixels
    // are cleared below, so a size read from the header survives.
    if (!ok || out.pixels.empty()) {
        if (format->rasterise)
            reason = artworkFailure();
        lastFailure = reason;
        out.pixels.clear();
        if (why)
            *why = reason;
        return false;
    }
    return true;
}

bool readPngFile(const std::string& nativePath, DecodedImage& out, const DecodeLimits& limits)
{
    out.clear();
    FILE* f = std::fopen(nativePath.c_str(), "rb");
    if (!f)
        return false;
    int w = 0, h = 0;
    const bool ok = decodePngFile(f, out, &w, &h, nativePath, limits);
    std::fclose(f);
    if (!ok) {
        // The header's size is still worth knowing (the texture reports it).
        out.width = w;
        out.height = h;
    }
    return ok;
}

bool readPictureFile(const std::string& nativePath, DecodedImage& out, const DecodeLimits& limits)
{
    out.clear();
    std::vector<uint8_t> bytes;
    if (!readWholeFile(nativePath, bytes))
        return false;
    // Anything that does not start with BM goes to the JPEG decoder, which checks for its own
    // signature.
    const bool isBmp = bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
    return isBmp ? decodeBmp(bytes.data(), bytes.size(), out, nativePath, limits)
                 : decodeJpeg(bytes.data(), bytes.size(), out, nativePath, limits);
}

std::string imageFormatList()
{
    std::vector<std::string> labels;
    // Formats with two extensions repeat their label, as .jpg and .jpeg do, so each label is kept
    // once, in table order.
    for (const ImageFormat& f : Formats)
        if (std::find(labels.begin(), labels.end(), f.label) == labels.end())
            labels.push_back(f.label);
    std::string text;
    for (size_t i = 0; i < labels.size(); ++i)
        text += (i == 0 ? "" : i + 1 == labels.size() ? " or " : ", ") + labels[i];
    return text;
}

std::string unreadablePictureText(const std::string& readerReason)
{
    return readerReason.empty() ? "not a readable image (" + imageFormatList() + ")" : readerReason;
}

}  // namespace image
