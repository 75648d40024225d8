// PCX: 1-bit, four 1-bit planes, 4-bit packed, 8-bit with the 256-colour
// palette at the end, and three 8-bit planes; always delivered as RGB, bottom
// row first.

#include "image/Bytes.h"
#include "image/DecodedImage.h"
#include "platform/Bounds.h"

#include <algorithm>
#include <cstdio>

namespace image {
namespace {

using bytes::le16;

constexpr size_t HeaderSize = 128;
constexpr size_t PaletteSize = 769;   // marker byte and 256 RGB entries

// The run-length stream. A run may continue from one line (or plane) into the
// next, so the state lives across calls.
class RunDecoder {
public:
    // Borrows the bytes: they have to outlive the decoder.
    RunDecoder(const uint8_t* begin, const uint8_t* end) : at(begin), end(end) {}

    // Fills `count` bytes; false when the data ends first.
    bool decode(uint8_t* out, size_t count)
    {
        while (count > 0) {
            if (remaining == 0) {
                if (at == end)
                    return false;
                const uint8_t b = *at++;
                // 0xC5 0x07 stands for five bytes of 7, while a byte below 0xC0 stands for itself.
                // A literal of 0xC0 or more therefore has to be stored as a run of one.
                if (b >= 0xC0) {
                    if (at == end)
                        return false;
                    remaining = b - 0xC0;   // 0xC0 is a run of nothing
                    value = *at++;
                    continue;
                }
                remaining = 1;
                value = b;
            }
            // A run longer than the request is split: with 10 left and 4 wanted, 6 stay in
            // remaining for the next call.
            const size_t n = std::min<size_t>(remaining, count);
            std::fill_n(out, n, value);
            out += n;
            count -= n;
            remaining -= n;
        }
        return true;
    }

private:
    const uint8_t* at;
    const uint8_t* end;
    size_t remaining = 0;
    uint8_t value = 0;
};

void truncated() { std::fprintf(stderr, "error: pcx file is cut short or damaged!\n"); }

}  // namespace

bool decodePcx(const uint8_t* data, size_t size, DecodedImage& out, const std::string& name, const DecodeLimits& limits)
{
    out.clear();
    if (!data || size < HeaderSize) {
        // A short file with a wrong first byte is reported as a bad version; null, empty or merely
        // short data is reported as cut short.
        if (data && size > 0 && data[0] != 10)
            std::fprintf(stderr, "error: bad version number! (%i)\n", int(data[0]));
        else
            truncated();
        return false;
    }
    if (data[0] != 10) {
        std::fprintf(stderr, "error: bad version number! (%i)\n", int(data[0]));
        return false;
    }
    const unsigned bitsPerPlane = data[3];
    // The header's bounds are inclusive, so 0 to 319 is 320 pixels. Signed 64-bit arithmetic lets
    // reversed bounds come out as zero or negative instead of wrapping.
    const int64_t width = int64_t(le16(data + 8)) - le16(data + 4) + 1;
    const int64_t height = int64_t(le16(data + 10)) - le16(data + 6) + 1;
    const uint8_t* headerPalette = data + 16;
    const unsigned planes = data[65];
    const size_t lineBytes = le16(data + 66);
    const unsigned bitCount = bitsPerPlane * planes;

    // Bits and planes are matched separately because their product is ambiguous: FourPlanes and
    // Packed4 both have 4 bits a pixel but lay them out differently. Past this chain bitsPerPlane
    // is 1, 4 or 8, so dividing by it below is sound.
    enum Kind { Mono, FourPlanes, Packed4, Indexed, TrueColour } kind;
    if (bitsPerPlane == 1 && planes == 1)
        kind = Mono;
    else if (bitsPerPlane == 1 && planes == 4)
        kind = FourPlanes;
    else if (bitsPerPlane == 4 && planes == 1)
        kind = Packed4;
    else if (bitsPerPlane == 8 && planes == 1)
        kind = Indexed;
    else if (bitsPerPlane == 8 && planes == 3)
        kind = TrueColour;
    else {
        std::fprintf(stderr, "error: unknown %i bitcount pcx files\n", int(bitCount));
        return false;
    }

    // Each run of up to 63 bytes takes two bytes of the file: a header that
    // asks for more than the file could hold is refused before allocating,
    // as is a line too short for the width.
    const uint64_t decodedBytes = uint64_t(height > 0 ? height : 0) * planes * lineBytes;
    const uint64_t paletteBytes = kind == Indexed ? PaletteSize : 0;
    // Falls to 0 when the file has no room for the palette, since the unsigned subtraction would
    // otherwise wrap.
    const uint64_t dataBytes = size - HeaderSize >= paletteBytes ? size - HeaderSize - paletteBytes : 0;
    const uint64_t pixelsPerLine = uint64_t(lineBytes) * 8 / bitsPerPlane;
    // 101 data bytes can yield at most 50 * 63 + 1 = 3151 decoded bytes, the odd last byte
    // counting as one literal.
    if (!imageSizeAllowed(width, height) || pixelsPerLine < uint64_t(width) ||
        decodedBytes > (dataBytes / 2) * 63 + (dataBytes % 2)) {
        truncated();
        return false;
    }

    // The 16 header colours serve every kind below 8 bits, whose indices stay under 16; Indexed
    // replaces all 256 entries from the end of the file.
    uint8_t palette[256][3] = {};
    for (int i = 0; i < 16; ++i)
        std::copy_n(headerPalette + 3 * i, 3, palette[i]);
    if (kind == Indexed) {
        if (!platform::sectionFits(HeaderSize, 1, PaletteSize, size)) {
            truncated();
            return false;
        }
        const uint8_t* tail = data + size - PaletteSize;
        if (tail[0] != 12) {
            std::fprintf(stderr, "error: colormap's first byte must be 0x0c! (%#x)\n", unsigned(tail[0]));
            return false;
        }
        std::copy_n(tail + 1, 768, &palette[0][0]);
    }

    // Over the texture side or the budget, lines are reduced as they are
    // unpacked.
    const uint64_t working = lineBytes + pixelsPerLine + uint64_t(width) * 3;
    const Size fit = readingSize(name, uint64_t(width), uint64_t(height), 3, limits, working);
    if (fit.width == 0)
        return false;
    std::vector<uint8_t> line, indices, converted;
    if (!allocate(out.pixels, size_t(fit.width) * size_t(fit.height) * 3) || !allocate(line, lineBytes) ||
        !allocate(indices, size_t(pixelsPerLine)) || !allocate(converted, size_t(width) * 3)) {
        out.clear();
        return false;
    }
    const size_t stride = size_t(fit.width) * 3;
    // Reduced row 0 is the top of the picture and is stored last, which gives the bottom-up order.
    RowReducer reduce(uint32_t(width), uint32_t(height), fit, 3, [&](uint32_t y, const uint8_t* row) {
        std::copy_n(row, stride, out.pixels.data() + (fit.height - 1 - y) * stride);
    });
    // The decoder's end excludes the trailing palette, so a damaged stream cannot take colours for
    // pixels.
    RunDecoder runs(data + HeaderSize, data + HeaderSize + dataBytes);
    for (int64_t y = 0; y < height; ++y) {
        uint8_t* dst = converted.data();
        bool ok = true;
        if (kind == TrueColour) {
            // Each line stores its red bytes, then green, then blue, and plane picks the channel.
            // Whole lines are decoded so the stream stays in step, but bytes past the width are
            // ignored.
            for (unsigned plane = 0; plane < 3 && ok; ++plane) {
                ok = runs.decode(line.data(), lineBytes);
                for (int64_t x = 0; x < width && ok; ++x)
                    dst[x * 3 + plane] = line[x];
            }
        } else {
            // Every other kind becomes one palette index a pixel first.
            std::fill(indices.begin(), indices.end(), 0);
            // FourPlanes ORs one bit per plane into indices, which is why they are zeroed for each
            // line.
            const unsigned decodePlanes = kind == FourPlanes ? 4 : 1;
            for (unsigned plane = 0; plane < decodePlanes && ok; ++plane) {
                ok = runs.decode(line.data(), lineBytes);
                for (size_t x = 0; x < pixelsPerLine && ok; ++x) {
                    switch (kind) {
                    // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
                    case Mono: indices[x] = (line[x / 8] >> (7 - x % 8)) & 1; break;
                    // Plane 0 supplies the lowest bit, so bits 1, 0, 1, 0 from planes 0 to 3 make
                    // index 5.
                    case FourPlanes: indices[x] |= ((line[x / 8] >> (7 - x % 8)) & 1) << plane; break;
                    // The high half comes first: 0x3A gives 3, then 10.
                    case Packed4: indices[x] = (line[x / 2] >> (x % 2 ? 0 : 4)) & 15; break;
                    default: indices[x] = line[x]; break;
                    }
                }
            }
            for (int64_t x = 0; x < width && ok; ++x)
                std::copy_n(palette[indices[x]], 3, dst + x * 3);
        }
        // Lines already stored are dropped as well, so a damaged file leaves no partial picture.
        if (!ok) {
            truncated();
            out.clear();
            return false;
        }
        reduce.add(converted.data());
    }
    out.width = static_cast<int32_t>(fit.width);
    out.height = static_cast<int32_t>(fit.height);
    out.format = GL_RGB;
    // Rows are packed at width * 3 bytes without padding.
    out.unpackAlignment = 1;
    return true;
}

bool readPcxFile(const std::string& path, DecodedImage& out, const DecodeLimits& limits)
{
    out.clear();
    std::vector<uint8_t> bytes;
    bool opened = false;
    // Only a failed open is reported here; a file over 2 GiB or a failed read returns false
    // without a message.
    if (!readWholeFile(path, bytes, size_t(1) << 31, &opened)) {
        if (!opened)
            std::fprintf(stderr, "error: couldn't open \"%s\"!\n", path.c_str());
        return false;
    }
    return decodePcx(bytes.data(), bytes.size(), out, path, limits);
}

}  // namespace image
