// TIFF through libtiff, read from and written to memory: 1- to 16-bit grey,
// palette, RGB and CMYK, with or without alpha, in strips or tiles, planes
// interleaved or separate. CMYK and embedded RGB profiles go through the
// colour management in Colour.cpp.

#include "image/Colour.h"
#include "image/DecodedImage.h"
#include "image/Png.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace image {
namespace {

// ---- memory as a libtiff file ------------------------------------------------

struct MemoryFile {
    // Set for decoding only and never written through; the caller keeps the bytes alive until the
    // TIFF handle is closed. Exactly one of data and out is set by the functions that fill this
    // struct.
    const uint8_t* data = nullptr;   // reading
    std::vector<uint8_t>* out = nullptr;   // writing
    // Bytes that count as the file: fixed to the input length when reading, grown by writeMemory
    // when writing. It bounds readMemory and is the base for seeks from the end.
    uint64_t size = 0;
    uint64_t position = 0;
    std::string error;   // the first thing libtiff complained about
};

// Copies what is left when fewer than count bytes remain, so the caller sees a short count instead
// of a read past the buffer. With size 100 and position 90, a request for 64 returns 10.
tmsize_t readMemory(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* m = static_cast<MemoryFile*>(handle);
    if (count < 0 || m->position >= m->size)
        return 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(count), m->size - m->position);
    // In write mode the address is fetched from the vector on each call, because a resize in
    // writeMemory can move the bytes.
    std::memcpy(buffer, (m->out ? m->out->data() : m->data) + m->position, size_t(n));
    m->position += n;
    return tmsize_t(n);
}

// Overwrites in place where the position lies inside the buffer and grows it only for the part
// beyond. If a seek went past the end, the resize fills the gap with zeros.
tmsize_t writeMemory(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* m = static_cast<MemoryFile*>(handle);
    if (!m->out || count < 0)
        return -1;
    const uint64_t end = m->position + uint64_t(count);
    // An exception must not travel up through libtiff's C code, so running out of memory becomes
    // the -1 that libtiff takes as a failed write.
    try {
        if (end > m->out->size())
            m->out->resize(size_t(end));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::memcpy(m->out->data() + m->position, buffer, size_t(count));
    m->position = end;
    m->size = std::max(m->size, end);
    return count;
}

toff_t seekMemory(thandle_t handle, toff_t offset, int whence)
{
    auto* m = static_cast<MemoryFile*>(handle);
    const uint64_t base = whence == SEEK_CUR ? m->position : whence == SEEK_END ? m->size : 0;
    // libtiff passes backward steps as unsigned numbers; the sum wraps to
    // the right place. A position past the end reads nothing.
    m->position = base + offset;
    return m->position;
}

// There is nothing to release, since the buffers belong to the caller. writeTiff still needs its
// bytes after the close.
int closeMemory(thandle_t) { return 0; }
toff_t sizeOfMemory(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size; }
// Returning 0 says that no mapping is available, so libtiff fetches everything through readMemory.
int noMap(thandle_t, void**, toff_t*) { return 0; }
void noUnmap(thandle_t, void*, toff_t) {}

// Keeps the first message only, cut to 255 characters. Returning 1 marks it as handled, so libtiff
// does not go on to its global error handler. The user pointer is the MemoryFile that openMemory
// registered, and writeTiff treats any text left there as a failure.
int keepError(TIFF*, void* user, const char*, const char* format, va_list args)
{
    auto* m = static_cast<MemoryFile*>(user);
    if (m->error.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        m->error = text;
    }
    return 1;
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Handlers and the allocation limit are attached through the options, so they hold for this one
// handle and no global libtiff state changes. The handle keeps a pointer to m, which therefore has
// to outlive it. Returns null when the options or the handle cannot be made.
TIFF* openMemory(MemoryFile& m, const char* mode, uint64_t maxAllocation)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(maxAllocation));
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepError, &m);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, nullptr);
    TIFF* tif = TIFFClientOpenExt("memory", mode, &m, readMemory, writeMemory, seekMemory, closeMemory, sizeOfMemory,
                                  noMap, noUnmap, options);
    // The options are needed only during the open; the handle has taken over their settings by
    // then, whether or not the open succeeded.
    TIFFOpenOptionsFree(options);
    return tif;
}

// Closes the handle on every way out, early refusals included. Declare it after the MemoryFile it
// uses, so that it is destroyed first and the callbacks still have a live object during the close.
struct TiffHandle {
    TIFF* tif = nullptr;
    ~TiffHandle()
    {
        if (tif)
            TIFFClose(tif);
    }
};

// ---- reading ---------------------------------------------------------------

bool refuse(const std::string& name, const std::string& reason) { return refusePicture(name, reason); }

struct Layout {
    uint32_t width = 0, height = 0;
    // With planar separate, each sample has its own strips or tiles, and readBand weaves them back
    // together.
    uint16_t samples = 1, bits = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
    // 1 for grey and palette, 3 for RGB, 4 for CMYK. The alpha, if there is one, sits directly
    // after them.
    int colours = 1;            // colour samples before the extras
    int alpha = -1;             // sample index of the alpha, or -1
    bool premultiplied = false;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    bool tiled = false;
    // For strips this is clamped to the picture height; for tiles it is the full tile length,
    // which may exceed the rows that are left.
    uint32_t bandRows = 0;      // rows per strip or tile
    uint32_t tileWidth = 0;
};

// Fills the layout and refuses whatever the later steps cannot handle. readBand, sampleAt and
// Converter rely on these checks instead of repeating them, so loosening one here means revisiting
// all three.
bool readLayout(TIFF* tif, Layout& l, const std::string& name, uint64_t fileSize)
{
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height))
        return refuse(name, "no picture size");
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l.orientation);
    // An orientation outside 1 to 8 counts as top left, so a bad tag does not cost the picture and
    // Orienter's default case is left with ORIENTATION_LEFTBOT alone.
    if (l.orientation < ORIENTATION_TOPLEFT || l.orientation > ORIENTATION_LEFTBOT)
        l.orientation = ORIENTATION_TOPLEFT;
    // Without a photometric tag the sample count decides: three or more are taken as RGB, fewer as
    // grey with 0 as black.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    // Comes before any size arithmetic further down, which works with these dimensions.
    if (!imageSizeAllowed(l.width, l.height))
        return refuse(name, std::to_string(l.width) + " x " + std::to_string(l.height) + " pixels is too large");
    if (sampleFormat != SAMPLEFORMAT_UINT)
        return refuse(name, "only whole-number samples are supported");
    if (l.bits != 1 && l.bits != 2 && l.bits != 4 && l.bits != 8 && l.bits != 16)
        return refuse(name, std::to_string(l.bits) + "-bit samples are not supported");

    switch (l.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_PALETTE: l.colours = 1; break;
    case PHOTOMETRIC_RGB: l.colours = 3; break;
    case PHOTOMETRIC_YCBCR: {
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
        if (compression != COMPRESSION_JPEG)
            return refuse(name, "YCbCr without JPEG compression is not supported");
        // libjpeg does the colour conversion.
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        // From here on the picture is ordinary RGB to the rest of the code, since the JPEG colour
        // mode set above applies to all later strip and tile reads.
        l.photometric = PHOTOMETRIC_RGB;
        l.colours = 3;
        break;
    }
    case PHOTOMETRIC_SEPARATED: {
        uint16_t inkSet = INKSET_CMYK;
        TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
        if (inkSet != INKSET_CMYK)
            return refuse(name, "only CMYK inks are supported");
        l.colours = 4;
        break;
    }
    default: return refuse(name, "photometric interpretation " + std::to_string(l.photometric) + " is not supported");
    }
    // Fewer samples than colours would make Converter read into the next pixel. Extra samples
    // beyond the colours are allowed and, apart from a recognised alpha, skipped.
    if (l.samples < l.colours || l.samples > 16)
        return refuse(name, std::to_string(l.samples) + " samples do not fit the colour model");
    // Packed samples below 8 bits are accepted for single-sample grey and palette only. That is
    // why readBand can move separate planes in whole bytes, and why a colour map never needs more
    // than 256 entries.
    if ((l.bits < 8 && (l.samples != 1 || l.photometric == PHOTOMETRIC_RGB || l.photometric == PHOTOMETRIC_SEPARATED)) ||
        (l.photometric == PHOTOMETRIC_PALETTE && l.bits > 8))
        return refuse(name, std::to_string(l.bits) + "-bit samples are not supported for this colour model");

    uint16_t extraCount = 0;
    uint16_t* extras = nullptr;
    // Only the first extra sample is considered as alpha, and only if the tag names it as
    // associated or unassociated. An RGB file with an unspecified fourth sample is therefore
    // decoded as three channels.
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extras) && extraCount > 0 && extras &&
        l.samples > l.colours && (extras[0] == EXTRASAMPLE_ASSOCALPHA || extras[0] == EXTRASAMPLE_UNASSALPHA)) {
        l.alpha = l.colours;
        l.premultiplied = extras[0] == EXTRASAMPLE_ASSOCALPHA;
    }

    l.tiled = TIFFIsTiled(tif);
    if (l.tiled) {
        uint32_t tileLength = 0;
        // The area limit of 2^26 pixels, for example 8192 x 8192, bounds the tile buffer before it
        // is allocated and keeps the 32-bit product in the byte check below from overflowing.
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &l.tileWidth) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength) ||
            l.tileWidth == 0 || tileLength == 0 || uint64_t(l.tileWidth) * tileLength > (uint64_t(1) << 26))
            return refuse(name, "bad tile size");
        l.bandRows = tileLength;
        // A tile row has to end on a byte boundary, because readBand places each tile in the band
        // with a byte copy. A 1-bit tile 20 pixels wide would leave the next one starting in
        // mid-byte.
        if (l.bits < 8 && l.tileWidth * l.bits % 8 != 0)
            return refuse(name, "bad tile size");
    } else {
        // The default for a missing tag is the largest 32-bit number, meaning one strip for the
        // whole picture; the clamp turns that into the height. The lower bound of 1 keeps
        // decodeInto's band loop moving.
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &l.bandRows);
        l.bandRows = std::clamp<uint32_t>(l.bandRows, 1, l.height);
    }
    // No coding packs more than a few thousand samples into a byte, so a
    // size that the file cannot hold is refused before any buffer exists.
    const uint64_t rawBytes = (uint64_t(l.width) * l.samples * l.bits + 7) / 8 * l.height;
    if (rawBytes > fileSize * 4096 + (uint64_t(1) << 20))
        return refuse(name, "the file is too short for " + std::to_string(l.width) + " x " + std::to_string(l.height) +
                                " pixels");
    return true;
}

// Bytes of one row of `count` pixels of `samples` samples.
size_t rowBytes(uint64_t count, const Layout& l, int samples) { return size_t((count * samples * l.bits + 7) / 8); }

// Reads rows [y0, y0 + rows) into `band`, samples interleaved, each row
// rowBytes(width) long.
bool readBand(TIFF* tif, const Layout& l, uint32_t y0, uint32_t rows, std::vector<uint8_t>& band,
              std::vector<uint8_t>& piece)
{
    // Interleaved data is one plane holding all samples; separate data is one plane per sample,
    // each piece holding a single sample per pixel. y0 must be a multiple of bandRows, as in
    // decodeInto's loop, so that it is the first row of a strip or tile.
    const int planes = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
    const int perPlane = planes == 1 ? l.samples : 1;
    const size_t bytesPerSample = l.bits / 8;   // separate planes are 8 or 16 bits
    const size_t stride = rowBytes(l.width, l, l.samples);
    const uint32_t pieceWidth = l.tiled ? l.tileWidth : l.width;
    const size_t pieceStride = rowBytes(pieceWidth, l, perPlane);
    // Sized for a full strip or tile, even when fewer rows or columns are wanted. decodeInto
    // passes the same vector for every band.
    if (!allocate(piece, pieceStride * l.bandRows))
        return false;
    for (int plane = 0; plane < planes; ++plane) {
        for (uint32_t x0 = 0; x0 < l.width; x0 += pieceWidth) {
            const tmsize_t got =
                l.tiled ? TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x0, y0, 0, uint16_t(plane)), piece.data(),
                                              tmsize_t(piece.size()))
                        : TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y0, uint16_t(plane)), piece.data(),
                                               tmsize_t(piece.size()));
            if (got < 0)
                return false;
            // Tiles at the right edge are stored at full width with padding, so only the columns
            // inside the picture are copied. With width 100 and tiles of 64, the second tile gives
            // 36. Rows below the picture are dropped in the same way through `rows`.
            const uint32_t columns = std::min(pieceWidth, l.width - x0);
            for (uint32_t r = 0; r < rows; ++r) {
                const uint8_t* from = piece.data() + r * pieceStride;
                uint8_t* to = band.data() + r * stride;
                if (planes == 1) {
                    // Tiles are 16 pixels wide at least, so a tile's first
                    // pixel starts on a byte.
                    std::memcpy(to + rowBytes(x0, l, l.samples), from, rowBytes(columns, l, l.samples));
                } else {
                    // Sample `plane` of each pixel goes to its interleaved place. With three 8-bit
                    // samples, plane 1 of pixel 5 lands at byte 16 of the row.
                    for (uint32_t x = 0; x < columns; ++x)
                        std::memcpy(to + ((x0 + x) * l.samples + size_t(plane)) * bytesPerSample,
                                    from + x * bytesPerSample, bytesPerSample);
                }
            }
        }
    }
    return true;
}

// The index counts samples, not pixels, from the start of the row. The result is in the sample's
// own range, for instance 0 to 3 at 2 bits.
uint16_t sampleAt(const uint8_t* row, size_t index, int bits)
{
    switch (bits) {
    case 16: {
        uint16_t v;
        // Copied byte by byte because the row has no alignment guarantee for 16-bit access.
        std::memcpy(&v, row + index * 2, 2);   // libtiff delivers native order
        return v;
    }
    case 8: return row[index];
    default: {
        const size_t bit = index * size_t(bits);
        // The leftmost sample sits in the highest bits. At 2 bits, sample 5 starts at bit 10: byte
        // 1, shifted right by 8 - 2 - 2 = 4, masked with 3.
        return uint16_t(row[bit / 8] >> (8 - bits - bit % 8) & ((1 << bits) - 1));
    }
    }
}

// Scales so that the largest input becomes 255. 16 bits round to the nearest, so 128 gives 0 and
// 129 gives 1. Below 8 bits the division is exact: 1 of 3 gives 85, 7 of 15 gives 119.
uint8_t to8(uint16_t v, int bits)
{
    switch (bits) {
    case 16: return uint8_t((uint32_t(v) * 255 + 32767) / 65535);
    case 8: return uint8_t(v);
    default: return uint8_t(v * 255 / ((1 << bits) - 1));
    }
}

// Turns one interleaved row from readBand into 8-bit output pixels. decodeInto sets outChannels
// and, depending on the colour model, the palette or the CMYK members before the first call of
// row().
struct Converter {
    const Layout& l;
    int outChannels;
    std::vector<uint8_t> palette;   // RGB triples
    std::unique_ptr<colour::CmykConverter> cmyk;
    // Scratch for one row, four inks per pixel. inkBytes is the same row narrowed for the 8-bit
    // converter.
    std::vector<uint16_t> inks;
    std::vector<uint8_t> inkBytes;

    void row(const uint8_t* in, uint8_t* out)
    {
        const int bits = l.bits;
        // 8-bit grey or RGB with nothing to undo is delivered as stored.
        if (bits == 8 && l.samples == outChannels && !l.premultiplied &&
            (l.photometric == PHOTOMETRIC_RGB || l.photometric == PHOTOMETRIC_MINISBLACK)) {
            std::memcpy(out, in, size_t(l.width) * size_t(outChannels));
            return;
        }
        if (cmyk) {
            // Gathers the four inks and steps over any extra samples, since the converter takes
            // tightly packed CMYK.
            for (uint32_t x = 0; x < l.width; ++x)
                for (int k = 0; k < 4; ++k)
                    inks[x * 4 + size_t(k)] = sampleAt(in, size_t(x) * l.samples + size_t(k), bits);
            if (bits == 16)
                cmyk->convert(inks.data(), out, l.width);
            else {
                for (size_t i = 0; i < inks.size(); ++i)
                    inkBytes[i] = uint8_t(inks[i]);
                cmyk->convert(inkBytes.data(), out, l.width);
            }
            if (outChannels == 4) {
                // Spread the RGB triples to make room for alpha, from the end.
                for (uint32_t x = l.width; x-- > 0;) {
                    std::memmove(out + x * 4, out + x * 3, 3);
                    out[x * 4 + 3] = to8(sampleAt(in, size_t(x) * l.samples + size_t(l.alpha), bits), bits);
                }
            }
            return;
        }
        for (uint32_t x = 0; x < l.width; ++x) {
            const size_t first = size_t(x) * l.samples;
            uint8_t* px = out + size_t(x) * size_t(outChannels);
            if (l.photometric == PHOTOMETRIC_PALETTE) {
                // Keeps the lookup inside the colour map whatever the sample value.
                const size_t index = std::min<size_t>(sampleAt(in, first, bits), palette.size() / 3 - 1);
                std::memcpy(px, palette.data() + index * 3, 3);
                continue;
            }
            for (int c = 0; c < l.colours; ++c) {
                uint8_t v = to8(sampleAt(in, first + size_t(c), bits), bits);
                px[c] = l.photometric == PHOTOMETRIC_MINISWHITE ? uint8_t(255 - v) : v;
            }
            if (l.alpha >= 0) {
                const uint8_t a = to8(sampleAt(in, first + size_t(l.alpha), bits), bits);
                px[l.colours] = a;
                if (l.premultiplied)
                    for (int c = 0; c < l.colours; ++c)
                        px[c] = a == 0 ? 0 : uint8_t(std::min(255, px[c] * 255 / a));
            }
        }
    }
};

// The colour map as 8-bit RGB. Some writers store 8-bit values in the
// 16-bit entries; a map with nothing above 255 is taken as such.
bool readPalette(TIFF* tif, int bits, std::vector<uint8_t>& palette)
{
    // The three arrays belong to libtiff and hold 2^bits entries each, so bits has to be the
    // file's own sample depth.
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b)
        return false;
    const size_t entries = size_t(1) << bits;
    // Decided over the whole map, since a single small entry proves nothing: a 16-bit map also has
    // a 0 for black. One value of 256 or more anywhere makes all entries 16-bit.
    bool eightBit = true;
    for (size_t i = 0; i < entries; ++i)
        eightBit = eightBit && r[i] < 256 && g[i] < 256 && b[i] < 256;
    palette.resize(entries * 3);
    for (size_t i = 0; i < entries; ++i) {
        palette[i * 3] = uint8_t(eightBit ? r[i] : r[i] >> 8);
        palette[i * 3 + 1] = uint8_t(eightBit ? g[i] : g[i] >> 8);
        palette[i * 3 + 2] = uint8_t(eightBit ? b[i] : b[i] >> 8);
    }
    return true;
}

// Puts the rows of a picture stored as the Orientation tag says, in file
// order, where they show upright: bottom row first, as the GL wants.
struct Orienter {
    uint16_t orientation;
    Size stored;
    int channels;
    // Borrowed from the vector in decodeInto, which must not be resized while rows are still being
    // placed.
    uint8_t* pixels;
    uint32_t width, height;   // as shown

    // Orientations from ORIENTATION_LEFTTOP upwards swap rows and columns, so the shown picture
    // has the stored height as its width. A stored 300 x 200 shows as 200 x 300.
    Orienter(uint16_t o, Size s, int c, uint8_t* p)
        : orientation(o), stored(s), channels(c), pixels(p),
          width(o >= ORIENTATION_LEFTTOP ? s.height : s.width), height(o >= ORIENTATION_LEFTTOP ? s.width : s.height)
    {
    }

    // Stored row y (from the top of the file's order) of stored.width pixels.
    void place(uint32_t y, const uint8_t* row)
    {
        const size_t c = size_t(channels);
        const uint32_t w = stored.width, h = stored.height;
        // Plain rows, the way up or the other, are copied whole.
        if (orientation == ORIENTATION_TOPLEFT || orientation == ORIENTATION_BOTLEFT) {
            const uint32_t shownRow = orientation == ORIENTATION_TOPLEFT ? y : h - 1 - y;
            std::memcpy(at(0, shownRow), row, size_t(w) * c);
            return;
        }
        // Each pixel is sent to its shown place. For ORIENTATION_RIGHTTOP and a stored 3 x 2
        // picture, shown as 2 x 3, the first pixel of row 0 goes to column 1, row 0: the top right
        // corner.
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t sx = 0, sy = 0;   // where the pixel shows, from the top left
            switch (orientation) {
            case ORIENTATION_TOPRIGHT: sx = w - 1 - x, sy = y; break;
            case ORIENTATION_BOTRIGHT: sx = w - 1 - x, sy = h - 1 - y; break;
            case ORIENTATION_LEFTTOP: sx = y, sy = x; break;
            case ORIENTATION_RIGHTTOP: sx = h - 1 - y, sy = x; break;
            case ORIENTATION_RIGHTBOT: sx = h - 1 - y, sy = w - 1 - x; break;
            default: sx = y, sy = w - 1 - x; break;   // ORIENTATION_LEFTBOT
            }
            std::memcpy(at(sx, sy), row + x * c, c);
        }
    }

    // The only place that flips to bottom-up order. In a picture 3 rows high, shown row 0 starts
    // at buffer row 2.
    uint8_t* at(uint32_t x, uint32_t shownRow)
    {
        return pixels + (size_t(height - 1 - shownRow) * width + x) * size_t(channels);
    }
};

bool decodeInto(TIFF* tif, const Layout& l, DecodedImage& out, const std::string& name, const DecodeLimits& limits)
{
    Converter convert{l, 0, {}, {}, {}, {}};
    std::span<const uint8_t> profile;
    uint32_t profileSize = 0;
    void* profileData = nullptr;
    // The span points into memory owned by libtiff, so it is good only while the handle is open.
    // decodeTiff keeps it open until this function has returned.
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &profileSize, &profileData) && profileData)
        profile = {static_cast<const uint8_t*>(profileData), profileSize};

    GLenum format = GL_RGB;
    switch (l.photometric) {
    case PHOTOMETRIC_PALETTE:
        if (!readPalette(tif, l.bits, convert.palette))
            return refuse(name, "palette picture without a colour map");
        convert.outChannels = 3;
        break;
    case PHOTOMETRIC_SEPARATED:
        convert.cmyk = std::make_unique<colour::CmykConverter>(
            profile, l.bits == 16 ? colour::Ink::Cmyk16 : colour::Ink::Cmyk8, colour::Rgb::Rgb8, name);
        // readLayout lets only 8 and 16 bits through for CMYK, so narrowing a sample into inkBytes
        // loses nothing when that path is taken.
        convert.inks.resize(size_t(l.width) * 4);
        convert.inkBytes.resize(size_t(l.width) * 4);
        convert.outChannels = l.alpha >= 0 ? 4 : 3;
        break;
    default: convert.outChannels = l.colours + (l.alpha >= 0 ? 1 : 0); break;
    }
    const GLenum formats[] = {GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    // Indexed by channel count, 1 to 4. An alpha adds one to grey or RGB, which gives 2 or 4.
    format = formats[convert.outChannels - 1];

    // Strips or tiles are read a band at a time and each row goes through
    // the reduction as it is converted, so the full-size picture never
    // exists; the budget covers the bands and the result.
    const int channels = convert.outChannels;
    // bandBytes is the interleaved band and pieceBytes one decoded strip or tile; for separate
    // planes the latter is an overestimate, as a piece then holds one sample per pixel. The 12
    // bytes per column cover the CMYK scratch: 8 in inks and 4 in inkBytes.
    const size_t bandBytes = rowBytes(l.width, l, l.samples) * l.bandRows;
    const size_t pieceBytes = rowBytes(l.tiled ? l.tileWidth : l.width, l, l.samples) * l.bandRows;
    const uint64_t working =
        bandBytes + pieceBytes + uint64_t(l.width) * uint64_t(channels + 12);
    // The size is still in stored orientation, because the reduction runs before Orienter turns
    // the rows. A width of 0 means that no size was granted.
    const Size fit = readingSize(name, l.width, l.height, channels, limits, working);
    if (fit.width == 0)
        return false;
    std::vector<uint8_t> pixels, band, piece, converted;
    if (!allocate(pixels, size_t(fit.width) * fit.height * size_t(channels)) || !allocate(band, bandBytes) ||
        !allocate(converted, size_t(l.width) * size_t(channels)))
        return refuse(name, "out of memory");
    Orienter orient(l.orientation, fit, channels, pixels.data());
    // Control runs row by row: add() takes a converted full-width row, and finished rows of the
    // reduced picture come back through the callback to be placed upright.
    RowReducer reduce(l.width, l.height, fit, channels, [&](uint32_t y, const uint8_t* row) { orient.place(y, row); });
    for (uint32_t y0 = 0; y0 < l.height; y0 += l.bandRows) {
        // The last band may be shorter: height 100 with 32 rows per strip reads 32, 32, 32 and 4.
        const uint32_t rows = std::min(l.bandRows, l.height - y0);
        if (!readBand(tif, l, y0, rows, band, piece))
            return refuse(name, "the picture data is cut short or damaged");
        for (uint32_t r = 0; r < rows; ++r) {
            // The same output row is reused for each input row, so the reducer must have taken
            // what it needs by the time add() returns.
            convert.row(band.data() + r * rowBytes(l.width, l, l.samples), converted.data());
            reduce.add(converted.data());
        }
    }
    // RGB profiles are applied after the reduction, on fewer pixels. CMYK cannot wait, as its rows
    // must be RGB before they are reduced. The pixel count is the same whichever way the picture
    // was turned.
    if (l.photometric == PHOTOMETRIC_RGB)
        colour::rgbToSrgb(profile, pixels.data(), size_t(fit.width) * fit.height, channels, name);

    out.width = int32_t(orient.width);
    out.height = int32_t(orient.height);
    out.format = format;
    // Rows are packed without padding. A 5-pixel RGB row is 15 bytes, where GL's default alignment
    // of 4 would expect 16.
    out.unpackAlignment = 1;
    out.pixels = std::move(pixels);
    return true;
}

}  // namespace

bool decodeTiff(const uint8_t* data, size_t size, DecodedImage& out, const std::string& name, const DecodeLimits& limits)
{
    out.clear();
    // Little and big endian, with 42 for classic TIFF and 43 for BigTIFF. Anything else is turned
    // away before libtiff is involved.
    static const uint8_t Little[4] = {'I', 'I', 42, 0}, Big[4] = {'M', 'M', 0, 42};
    static const uint8_t LittleBig[4] = {'I', 'I', 43, 0}, BigBig[4] = {'M', 'M', 0, 43};
    if (!data || size < 8 ||
        (std::memcmp(data, Little, 4) != 0 && std::memcmp(data, Big, 4) != 0 && std::memcmp(data, LittleBig, 4) != 0 &&
         std::memcmp(data, BigBig, 4) != 0))
        return refuse(name, "not a TIFF file");
    MemoryFile m;
    m.data = data;
    m.size = size;
    TiffHandle h;
    // No allocation inside libtiff is larger than the budget.
    h.tif = openMemory(m, "rm", std::max<uint64_t>(limits.memoryBytes, uint64_t(1) << 20));
    if (!h.tif)
        return refuse(name, "damaged TIFF header");
    Layout layout;
    // A failure part way leaves `out` empty, so callers never see a half-filled picture.
    if (!readLayout(h.tif, layout, name, size) || !decodeInto(h.tif, layout, out, name, limits)) {
        out.clear();
        return false;
    }
    return true;
}

// The whole file is held in memory for the length of the decode, and the path doubles as the name
// in messages.
bool readTiffFile(const std::string& nativePath, DecodedImage& out, const DecodeLimits& limits)
{
    out.clear();
    std::vector<uint8_t> bytes;
    if (!readWholeFile(nativePath, bytes))
        return refuse(nativePath, "cannot read the file");
    return decodeTiff(bytes.data(), bytes.size(), out, nativePath, limits);
}

// ---- writing ---------------------------------------------------------------

bool writeTiff(FILE* file, const PixelImage& image, std::string* error)
{
    // The TIFF is built completely in memory and goes to `file` only once it is finished, so a
    // failed encode writes nothing there.
    std::vector<uint8_t> bytes;
    MemoryFile m;
    m.out = &bytes;
    bool ok = false;
    {
        TiffHandle h;
        h.tif = openMemory(m, "w", uint64_t(1) << 32);
        if (h.tif) {
            TIFF* tif = h.tif;
            const uint16_t unassociated = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            // Three or four channels are expected, as the picture is always tagged RGB and gets an
            // alpha tag only for four.
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, image.channels);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
            TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
            if (image.channels == 4)
                TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &unassociated);
            // Asked for after the size, depth and channel fields are set, because libtiff works
            // the default out from the length of a scanline.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
            // TIFF rows run top to bottom; the buffer holds the bottom row first.
            const size_t stride = size_t(image.width) * size_t(image.channels);
            std::vector<uint8_t> row(stride);
            ok = true;
            for (int y = 0; ok && y < image.height; ++y) {
                // Output row 0 takes the last row of the buffer: with height 10, y = 0 reads row
                // 9.
                std::memcpy(row.data(), image.pixels.data() + size_t(image.height - 1 - y) * stride, stride);
                ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
            }
        }
    }   // closing the handle writes the directory
    // Has to come after the block above, since the close can still fail while flushing the last
    // strip and the directory, and that shows only in the kept error text.
    ok = ok && m.error.empty();
    if (!ok) {
        if (error)
            *error = m.error.empty() ? "cannot make the TIFF" : m.error;
        return false;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace image
