// BMP, our own reader: palette images of 1, 4 and 8 bits, 16/24/32-bit
// pixels plain or with bit-field masks, rows stored either way up. The
// run-length kinds are refused. Alpha is dropped: the picture road delivers
// opaque BGR.

#include "image/Bytes.h"
#include "image/DecodedImage.h"
#include "platform/Bounds.h"

#include <bit>
#include <cstring>

namespace image {
namespace {

using bytes::le16;
using bytes::le32;

enum Compression : uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6 };

// One colour component cut out of a packed pixel and widened to 8 bits.
struct MaskChannel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit MaskChannel(uint32_t m = 0) : mask(m)
    {
        if (m != 0) {
            shift = std::countr_zero(m);
            bits = 32 - std::countl_zero(m) - shift;
        }
    }

    uint8_t operator()(uint32_t pixel) const
    {
        if (bits == 0)
            return 0;
        uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8)
            return static_cast<uint8_t>(v >> (bits - 8));
        return static_cast<uint8_t>(v * 255 / ((1u << bits) - 1));
    }
};

struct Header {
    int64_t width = 0;
    int64_t height = 0;   // negative: top row first
    unsigned bitCount = 0;
    uint32_t compression = Rgb;
    uint32_t coloursUsed = 0;
    size_t paletteOffset = 0;
    unsigned paletteEntrySize = 4;
    uint32_t masks[3] = {0, 0, 0};   // red, green, blue
};

bool readHeader(const uint8_t* data, size_t size, Header& h)
{
    if (!platform::sectionFits(0, 18, 1, size))
        return false;
    const uint32_t infoSize = le32(data + 14);
    if (!platform::sectionFits(14, infoSize, 1, size))
        return false;
    const uint8_t* info = data + 14;
    if (infoSize == 12) {   // the oldest header: 16-bit sizes, 3-byte palette entries
        h.width = le16(info + 4);
        h.height = le16(info + 6);
        h.bitCount = le16(info + 10);
        h.paletteEntrySize = 3;
        h.paletteOffset = 14 + infoSize;
        return true;
    }
    if (infoSize < 40)
        return false;
    h.width = static_cast<int32_t>(le32(info + 4));
    h.height = static_cast<int32_t>(le32(info + 8));
    h.bitCount = le16(info + 14);
    h.compression = le32(info + 16);
    h.coloursUsed = le32(info + 32);
    h.paletteOffset = 14 + size_t(infoSize);
    // The 64-byte variant numbers its compressions differently (3 is a fax
    // code there), so bit fields are only taken from the others.
    if ((h.compression == BitFields || h.compression == AlphaBitFields) && infoSize != 64) {
        // The 40-byte header keeps its masks after itself, the later ones inside.
        size_t masksAt = infoSize >= 52 ? 14 + 40 : h.paletteOffset;
        if (!platform::sectionFits(masksAt, 3, 4, size))
            return false;
        for (int i = 0; i < 3; ++i)
            h.masks[i] = le32(data + masksAt + 4 * i);
        if (infoSize == 40)
            h.paletteOffset += h.compression == AlphaBitFields ? 16 : 12;
    } else if (h.compression != Rgb) {
        return false;
    }
    return true;
}

}  // namespace

bool decodeBmp(const uint8_t* data, size_t size, DecodedImage& out, const std::string& name, const DecodeLimits& limits)
{
    out.clear();
    if (!data || size < 2 || data[0] != 'B' || data[1] != 'M')
        return false;
    Header h;
    if (!readHeader(data, size, h))
        return false;
    const bool topDown = h.height < 0;
    const int64_t width = h.width;
    const int64_t height = topDown ? -h.height : h.height;
    if (!imageSizeAllowed(width, height))
        return false;
    const unsigned bpp = h.bitCount;
    const bool paletted = bpp == 1 || bpp == 4 || bpp == 8;
    if (!paletted && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    if (h.compression != Rgb && bpp != 16 && bpp != 32)
        return false;

    // Rows are padded to 4 bytes in the file; the last one may lack its padding.
    const uint64_t fileStride = (uint64_t(width) * bpp + 31) / 32 * 4;
    const uint64_t lastRowBytes = (uint64_t(width) * bpp + 7) / 8;
    const uint64_t pixelsAt = le32(data + 10);
    if (!platform::sectionFits(pixelsAt, height - 1, fileStride, size) ||
        !platform::sectionFits(pixelsAt + fileStride * (height - 1), lastRowBytes, 1, size))
        return false;

    // Entries beyond the file or the declared count read as black.
    uint8_t palette[256][3] = {};
    if (paletted) {
        uint64_t entries = uint64_t(1) << bpp;
        if (h.coloursUsed != 0 && h.coloursUsed < entries)
            entries = h.coloursUsed;
        for (uint64_t i = 0; i < entries; ++i) {
            const uint64_t at = h.paletteOffset + i * h.paletteEntrySize;
            if (!platform::sectionFits(at, 3, 1, size))
                break;
            const uint8_t* e = data + at;
            palette[i][0] = e[0];
            palette[i][1] = e[1];
            palette[i][2] = e[2];
        }
    }
    MaskChannel red, green, blue;
    if (h.compression != Rgb) {
        red = MaskChannel(h.masks[0]);
        green = MaskChannel(h.masks[1]);
        blue = MaskChannel(h.masks[2]);
    } else if (bpp == 16) {
        red = MaskChannel(0x7C00);
        green = MaskChannel(0x03E0);
        blue = MaskChannel(0x001F);
    } else {
        red = MaskChannel(0xFF0000);
        green = MaskChannel(0x00FF00);
        blue = MaskChannel(0x0000FF);
    }

    // Over the texture side or the budget, rows are reduced as they are
    // converted.
    const Size fit = readingSize(name, uint64_t(width), uint64_t(height), 3, limits, uint64_t(width) * 3);
    if (fit.width == 0)
        return false;
    const size_t stride = (size_t(fit.width) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> converted;
    if (!allocate(out.pixels, stride * size_t(fit.height)) || !allocate(converted, size_t(width) * 3)) {
        out.clear();
        return false;
    }
    RowReducer reduce(uint32_t(width), uint32_t(height), fit, 3, [&](uint32_t y, const uint8_t* row) {
        std::memcpy(out.pixels.data() + (topDown ? fit.height - 1 - y : y) * stride, row, size_t(fit.width) * 3);
    });
    for (int64_t row = 0; row < height; ++row) {
        const uint8_t* src = data + pixelsAt + row * fileStride;
        uint8_t* dst = converted.data();
        for (int64_t x = 0; x < width; ++x, dst += 3) {
            if (paletted) {
                const unsigned perByte = 8 / bpp;
                const unsigned shift = 8 - bpp * (1 + x % perByte);
                const unsigned index = (src[x / perByte] >> shift) & ((1u << bpp) - 1);
                dst[0] = palette[index][0];
                dst[1] = palette[index][1];
                dst[2] = palette[index][2];
            } else if (bpp == 24) {
                dst[0] = src[x * 3];
                dst[1] = src[x * 3 + 1];
                dst[2] = src[x * 3 + 2];
            } else {
                const uint32_t pixel = bpp == 16 ? le16(src + x * 2) : le32(src + x * 4);
                dst[0] = blue(pixel);
                dst[1] = green(pixel);
                dst[2] = red(pixel);
            }
        }
        reduce.add(converted.data());
    }
    out.width = static_cast<int32_t>(fit.width);
    out.height = static_cast<int32_t>(fit.height);
    out.format = GL_BGR;
    out.unpackAlignment = 4;
    return true;
}

}  // namespace image
