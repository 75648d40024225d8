// Photoshop documents: the flattened composite only, raw or PackBits coded,
// channels 0-3 interleaved into RGBA (the fourth becomes alpha), bottom row
// first. Layers, masks and resources are skipped by their lengths.

#include "image/Bytes.h"
#include "image/DecodedImage.h"
#include "platform/Bounds.h"

#include <algorithm>
#include <cstdio>

namespace image {
namespace {

using bytes::be16;
using bytes::be32;
using platform::sectionFits;

// The run-length path can complain once per row of a damaged file; a handful
// of lines tell the story, thousands would bury it.
constexpr int MaxWarnings = 10;
int warningCount = 0;

void warn(const char* text)
{
    if (warningCount < MaxWarnings)
        std::fprintf(stderr, "#   warning: %s\n", text);
    else if (warningCount == MaxWarnings)
        std::fprintf(stderr, "#   (further warnings suppressed)\n");
    if (warningCount <= MaxWarnings)
        ++warningCount;
}

enum Compression { Raw = 0, PackBits = 1, Zip = 2, ZipPredicted = 3 };

// Unpacks one row; the caller pads what is left unwritten. Returns the bytes
// written. After a run that overflows the row the row is full, and the rest
// of its coded bytes is ignored.
size_t unpackBits(const uint8_t* in, size_t inSize, uint8_t* row, size_t rowSize)
{
    size_t i = 0, o = 0;
    while (inSize - i >= 2 && o < rowSize) {
        const unsigned n = in[i++];
        if (n == 128)
            continue;
        if (n < 128) {
            size_t count = n + 1;
            if (inSize - i < count)
                break;
            if (count > rowSize - o) {
                warn("unpacked RLE data would overflow row (copy)");
                count = rowSize - o;
            }
            std::copy_n(in + i, count, row + o);
            i += n + 1;
            o += count;
        } else {
            size_t count = 257 - n;
            if (count > rowSize - o) {
                warn("unpacked RLE data would overflow row (run)");
                count = rowSize - o;
            }
            std::fill_n(row + o, count, in[i++]);
            o += count;
        }
    }
    if (o < rowSize)
        warn("not enough RLE data for row");
    return o;
}

bool endsEarly(const std::string& name)
{
    std::fprintf(stderr, "# \"%s\": file ends before the image data\n", name.c_str());
    return false;
}

struct Document {
    const uint8_t* data;
    size_t size;
    const std::string& name;
    unsigned channels = 0;
    uint32_t rows = 0;
    uint32_t columns = 0;
    unsigned depth = 0;
};

// The header and the three sections before the composite; on success `at`
// is just past the composite's compression field.
bool readHeader(Document& d, size_t& at, unsigned& compression)
{
    const uint8_t* p = d.data;
    if (d.size < 26 || be32(p) != 0x38425053 /* "8BPS" */) {
        std::fprintf(stderr, "# \"%s\": couldn't read header, or is not a PSD/PSB\n", d.name.c_str());
        return false;
    }
    const unsigned version = be16(p + 4);
    if (version != 1) {
        std::fprintf(stderr, "# \"%s\": version %d not supported\n", d.name.c_str(), int(version));
        return false;
    }
    d.channels = be16(p + 12);
    d.rows = be32(p + 14);
    d.columns = be32(p + 18);
    d.depth = be16(p + 22);
    const auto mode = static_cast<int16_t>(be16(p + 24));
    if (d.channels < 1 || d.channels > 64 || d.rows == 0 || d.columns == 0 || d.depth < 1 || d.depth > 32 || mode < 0) {
        std::fprintf(stderr, "### something isn't right about that header, giving up now.\n");
        return false;
    }
    // Colour mode data, image resources, layer and mask information.
    at = 26;
    for (int section = 0; section < 3; ++section) {
        if (!sectionFits(at, 4, 1, d.size))
            return endsEarly(d.name);
        const uint64_t length = be32(d.data + at);
        if (!sectionFits(at + 4, length, 1, d.size))
            return endsEarly(d.name);
        at += 4 + length;
    }
    if (!sectionFits(at, 2, 1, d.size))
        return endsEarly(d.name);
    compression = be16(d.data + at);
    at += 2;
    return true;
}

// Where each stored channel's rows are; for run-length data also how long.
struct Channel {
    std::vector<uint64_t> positions;   // run-length: rows + 1 positions
    uint64_t firstRow = 0;             // raw
};

}  // namespace

void resetPsdWarnings() { warningCount = 0; }

bool decodePsd(const uint8_t* data, size_t size, DecodedImage& out, const std::string& name, const DecodeLimits& limits)
{
    out.clear();
    Document d{data, data ? size : 0, name};
    size_t at = 0;
    unsigned compression = 0;
    if (!readHeader(d, at, compression))
        return false;
    // Greyscale, indexed, bitmap and duotone documents have fewer channels.
    if (d.channels < 3)
        return false;
    // One byte a sample is what the composite step stores; 16-bit samples
    // give their high byte, 1- and 32-bit documents are not taken.
    if (d.depth != 8 && d.depth != 16) {
        std::fprintf(stderr, "# \"%s\": depth %d not supported\n", name.c_str(), int(d.depth));
        return false;
    }
    if (!imageSizeAllowed(d.columns, d.rows)) {
        std::fprintf(stderr, "### something isn't right about that header, giving up now.\n");
        return false;
    }
    const unsigned sampleBytes = d.depth / 8;
    const size_t rows = d.rows;
    const size_t columns = d.columns;
    const size_t rowBytes = columns * sampleBytes;
    const unsigned stored = std::min(d.channels, 4u);
    const uint64_t dataBytes = size - at;

    // A file may be cut short inside the composite and still show (short rows
    // are padded), but it must hold at least what a complete first channel
    // needs, so a few bytes cannot ask for a giant buffer.
    uint64_t firstChannelMinimum = 0;
    switch (compression) {
    case Raw: firstChannelMinimum = uint64_t(rows) * rowBytes; break;
    case PackBits: firstChannelMinimum = uint64_t(rows) * (2 * d.channels + 2 * ((rowBytes + 127) / 128)); break;
    case Zip:
    case ZipPredicted: firstChannelMinimum = uint64_t(rows) * rowBytes * d.channels / 1032; break;
    default: firstChannelMinimum = uint64_t(rows) * rowBytes; break;
    }
    if (compression == PackBits && !sectionFits(at, uint64_t(d.channels) * rows, 2, size)) {
        std::fprintf(stderr, "# couldn't read RLE counts\n");
        return false;
    }
    if (dataBytes < firstChannelMinimum)
        return endsEarly(name);

    std::vector<Channel> channels(stored);
    if (compression == Raw) {
        for (unsigned k = 0; k < stored; ++k)
            channels[k].firstRow = at + uint64_t(k) * rows * rowBytes;
    } else if (compression == PackBits) {
        // A count outside 2..2*rowBytes cannot be a coded row; the row then
        // takes the last count that could.
        uint64_t position = at + uint64_t(d.channels) * rows * 2;
        const uint8_t* table = data + at;
        for (unsigned k = 0; k < stored; ++k) {
            if (!allocate(channels[k].positions, rows + 1))
                return false;
            uint64_t last = rowBytes;
            for (size_t r = 0; r < rows; ++r) {
                const unsigned count = be16(table + 2 * (k * rows + r));
                if (count >= 2 && count <= 2 * rowBytes)
                    last = count;
                channels[k].positions[r] = position;
                position += last;
            }
            channels[k].positions[rows] = position;
        }
    } else {
        for (unsigned k = 0; k < d.channels; ++k) {
            if (compression == Zip || compression == ZipPredicted)
                std::fprintf(stderr, "## can't process ZIP outside layer\n");
            else
                std::fprintf(stderr, "## bad compression type: %d; skipping channel\n", int(compression));
        }
    }

    // Over the texture side or the budget, each channel's rows are reduced
    // as they are unpacked.
    const uint64_t working = rowBytes + columns + uint64_t(stored) * (rows + 1) * 8;
    const Size fit = readingSize(name, columns, rows, 4, limits, working);
    if (fit.width == 0)
        return false;
    std::vector<uint8_t> row, samples;
    if (!allocate(out.pixels, size_t(fit.width) * fit.height * 4) || !allocate(row, rowBytes) ||
        !allocate(samples, columns)) {
        out.clear();
        return false;
    }
    for (size_t i = 3; i < out.pixels.size(); i += 4)
        out.pixels[i] = 255;

    for (unsigned k = 0; k < stored; ++k) {
        RowReducer reduce(uint32_t(columns), uint32_t(rows), fit, 1, [&](uint32_t y, const uint8_t* reduced) {
            uint8_t* dst = out.pixels.data() + (size_t(fit.height) - 1 - y) * fit.width * 4 + k;
            for (size_t c = 0; c < fit.width; ++c)
                dst[c * 4] = reduced[c];
        });
        for (size_t r = 0; r < rows; ++r) {
            size_t got = rowBytes;
            if (compression == Raw) {
                const uint64_t from = channels[k].firstRow + uint64_t(r) * rowBytes;
                got = from < size ? std::min<uint64_t>(rowBytes, size - from) : 0;
                if (got > 0)
                    std::copy_n(data + from, got, row.data());
                if (got < rowBytes)
                    warn("not enough data for row");
            } else if (compression == PackBits) {
                const uint64_t from = channels[k].positions[r];
                const uint64_t length = channels[k].positions[r + 1] - from;
                const size_t available = from < size ? std::min<uint64_t>(length, size - from) : 0;
                got = unpackBits(available > 0 ? data + from : nullptr, available, row.data(), rowBytes);
            } else {
                std::fill(row.begin(), row.end(), compression == Zip || compression == ZipPredicted ? 0 : 255);
            }
            std::fill(row.begin() + got, row.end(), 255);

            for (size_t c = 0; c < columns; ++c)
                samples[c] = row[c * sampleBytes];   // big-endian: the high byte first
            reduce.add(samples.data());
        }
    }
    out.width = static_cast<int32_t>(fit.width);
    out.height = static_cast<int32_t>(fit.height);
    out.format = GL_RGBA;
    out.unpackAlignment = 1;
    return true;
}

bool readPsdFile(const std::string& path, DecodedImage& out, const DecodeLimits& limits)
{
    out.clear();
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes))
        return false;
    return decodePsd(bytes.data(), bytes.size(), out, path, limits);
}

}  // namespace image
