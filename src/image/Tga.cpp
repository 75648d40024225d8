// TGA: colour-mapped (1, 9), true-colour (2, 10) and grey (3, 11), plain or
// run-length coded. Rows come out bottom first whichever way the file stores
// them.

#include "image/Bytes.h"
#include "image/DecodedImage.h"
#include "platform/Bounds.h"

#include <algorithm>
#include <cstdio>

namespace image {
namespace {

using bytes::le16;

constexpr size_t HeaderSize = 18;

void damaged() { std::fprintf(stderr, "error: TGA file is cut short or damaged!\n"); }

// 5 bits a component in a 16-bit little-endian value; the top bit (alpha or
// an overlay flag) is not used.
void from16(const uint8_t* src, uint8_t* dst)
{
    const unsigned v = le16(src);
    dst[0] = static_cast<uint8_t>((v >> 7) & 0xF8);
    dst[1] = static_cast<uint8_t>((v >> 2) & 0xF8);
    dst[2] = static_cast<uint8_t>((v << 3) & 0xFF);
}

// One stored pixel (colour-map entry or true-colour value) of `bits` bits to
// RGB or RGBA.
void convertColour(const uint8_t* src, unsigned bits, uint8_t* dst)
{
    if (bits <= 16) {
        from16(src, dst);
        return;
    }
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    if (bits == 32)
        dst[3] = src[3];
}

struct Layout {
    unsigned type = 0;
    unsigned depth = 0;        // bits a stored pixel
    unsigned inBytes = 0;      // bytes a stored pixel
    unsigned outBytes = 0;     // bytes a delivered pixel
    GLenum format = 0;
    const uint8_t* map = nullptr;
    size_t mapEntries = 0;
    unsigned mapBits = 0;
};

// One stored pixel to its delivered form.
void convertPixel(const Layout& l, const uint8_t* src, uint8_t* dst)
{
    switch (l.type) {
    case 1:
        if (*src < l.mapEntries)
            convertColour(l.map + size_t(*src) * ((l.mapBits + 7) / 8), l.mapBits, dst);
        else
            std::fill_n(dst, l.outBytes, 0);   // no such entry
        break;
    case 2: convertColour(src, l.depth, dst); break;
    default: std::copy_n(src, l.outBytes, dst); break;
    }
}

}  // namespace

bool decodeTga(const uint8_t* data, size_t size, DecodedImage& out, const std::string& name, const DecodeLimits& limits)
{
    out.clear();
    if (!data || size < HeaderSize) {
        damaged();
        return false;
    }
    const unsigned idLength = data[0];
    const unsigned mapType = data[1];
    const unsigned type = data[2];
    const int mapLength = static_cast<int16_t>(le16(data + 5));
    const unsigned mapBits = data[7];
    const int width = static_cast<int16_t>(le16(data + 12));
    const int height = static_cast<int16_t>(le16(data + 14));
    const unsigned depth = data[16];
    const bool topFirst = (data[17] & 0x20) != 0;

    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) {
        std::fprintf(stderr, "error: unknown TGA image type %i!\n", int(type));
        return false;
    }
    Layout l;
    l.type = type & 7;   // the run-length types are the plain ones plus 8
    l.depth = depth;
    l.inBytes = (depth + 7) / 8;
    switch (l.type) {
    case 1:
        // A map of 15/16-bit entries gives RGB like 16-bit pixels do; one of
        // 32-bit entries keeps its alpha.
        if (depth != 8 || mapType == 0 || mapLength <= 0 || (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)) {
            damaged();
            return false;
        }
        l.outBytes = mapBits == 32 ? 4 : 3;
        break;
    case 2:
        // 15-bit true colour is the 16-bit layout without its top bit.
        if (depth != 15 && depth != 16 && depth != 24 && depth != 32) {
            damaged();
            return false;
        }
        l.outBytes = depth == 32 ? 4 : 3;
        break;
    default:
        if (depth != 8 && depth != 16) {
            damaged();
            return false;
        }
        l.outBytes = depth / 8;
        break;
    }
    static const GLenum formats[] = {0, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    l.format = formats[l.outBytes];

    // The colour map sits between the image id and the pixels.
    uint64_t at = HeaderSize + idLength;
    if (mapType != 0) {
        const unsigned entryBytes = (mapBits + 7) / 8;
        l.mapEntries = size_t(std::max(mapLength, 0));
        if (!platform::sectionFits(at, l.mapEntries, entryBytes, size)) {
            damaged();
            return false;
        }
        l.map = data + at;
        l.mapBits = mapBits;
        at += l.mapEntries * entryBytes;
    }

    // Plain data must be all there; run-length data needs at least one packet
    // header and one value for every 128 pixels.
    const bool runLength = type >= 9;
    const uint64_t pixelCount = uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0);
    const uint64_t entries = runLength ? (pixelCount + 127) / 128 : pixelCount;
    const unsigned entryBytes = runLength ? 1 + l.inBytes : l.inBytes;
    if (!imageSizeAllowed(width, height) || !platform::sectionFits(at, entries, entryBytes, size)) {
        damaged();
        return false;
    }
    // Over the texture side or the budget, rows are reduced as they are
    // unpacked. Texture rows go bottom first; a file stored top first is
    // turned over so that it shows upright.
    const size_t rowBytes = size_t(width) * l.outBytes;
    const Size fit = readingSize(name, uint64_t(width), uint64_t(height), int(l.outBytes), limits, rowBytes);
    if (fit.width == 0)
        return false;
    std::vector<uint8_t> converted;
    if (!allocate(out.pixels, size_t(fit.width) * fit.height * l.outBytes) || !allocate(converted, rowBytes)) {
        out.clear();
        return false;
    }
    const size_t stride = size_t(fit.width) * l.outBytes;
    RowReducer reduce(uint32_t(width), uint32_t(height), fit, int(l.outBytes), [&](uint32_t y, const uint8_t* row) {
        std::copy_n(row, stride, out.pixels.data() + (topFirst ? fit.height - 1 - y : y) * stride);
    });
    uint8_t* dst = converted.data();
    // The pixel just written ends its row: the row goes on to the reduction.
    auto next = [&] {
        dst += l.outBytes;
        if (dst == converted.data() + rowBytes) {
            reduce.add(converted.data());
            dst = converted.data();
        }
    };

    const uint8_t* src = data + at;
    const uint8_t* end = data + size;
    if (!runLength) {
        for (uint64_t i = 0; i < pixelCount; ++i, src += l.inBytes) {
            convertPixel(l, src, dst);
            next();
        }
    } else {
        // Packets stop at the last pixel; a file that ends before it fails.
        uint64_t done = 0;
        while (done < pixelCount) {
            if (src == end) {
                damaged();
                out.clear();
                return false;
            }
            const unsigned header = *src++;
            const uint64_t count = std::min<uint64_t>((header & 0x7F) + 1, pixelCount - done);
            const bool repeat = (header & 0x80) != 0;
            const uint64_t valueBytes = (repeat ? 1 : count) * l.inBytes;
            if (uint64_t(end - src) < valueBytes) {
                damaged();
                out.clear();
                return false;
            }
            for (uint64_t i = 0; i < count; ++i) {
                convertPixel(l, repeat ? src : src + i * l.inBytes, dst);
                next();
            }
            src += valueBytes;
            done += count;
        }
    }
    out.width = int32_t(fit.width);
    out.height = int32_t(fit.height);
    out.format = l.format;
    out.unpackAlignment = 1;
    return true;
}

bool readTgaFile(const std::string& path, DecodedImage& out, const DecodeLimits& limits)
{
    out.clear();
    std::vector<uint8_t> bytes;
    bool opened = false;
    if (!readWholeFile(path, bytes, size_t(1) << 31, &opened)) {
        if (opened)
            std::fprintf(stderr, "Error: memory allocation failed for \"%s\"\n", path.c_str());
        else
            std::fprintf(stderr, "error: couldn't open \"%s\"!\n", path.c_str());
        return false;
    }
    return decodeTga(bytes.data(), bytes.size(), out, path, limits);
}

}  // namespace image
