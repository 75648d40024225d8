// The size a picture is meant to be printed at, read from the headers only:
// nothing is decoded, so it costs the same for a poster as for a stamp.

#include "image/PrintSize.h"

#include "platform/Paths.h"
#include "platform/Text.h"

#include <librsvg/rsvg.h>
#include <poppler-document.h>
#include <poppler-page.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace image {

namespace {

// Turns the first bytes of a picture file into pixel counts and, where the format states a
// physical scale, millimetres. readPrintSize picks a parser by extension, loads the bytes it may
// look at into one buffer and hands that buffer to the parser. A parser that meets something it
// cannot use returns early with the remaining fields at their defaults, so failure and "no size
// stated" look alike to the caller. readPrintSize then applies the final rules to whatever came
// back. The only state kept between calls is the table of librsvg functions, filled on the first
// SVG.
constexpr double MmPerInch = 25.4;

// At most `limit` bytes of the file.
std::vector<uint8_t> readStart(const std::string& path, size_t limit)
{
    std::ifstream in(platform::toNativePath(path), std::ios::binary);
    std::vector<uint8_t> bytes;
    if (!in)
        return bytes;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 when the position cannot be told, so this covers that case as well as an
    // empty file.
    if (size <= 0)
        return bytes;
    bytes.resize(size_t(std::min<std::streamoff>(size, std::streamoff(limit))));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    // Keeps only what was really read, so a file that shrank after it was measured leaves no zero
    // bytes for the parsers to take as data.
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

// Each byte is widened to uint32_t before the shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// IHDR for the pixels, pHYs (pixels per metre when its unit is 1) before
// the image data for the size.
PrintSize pngSize(const std::vector<uint8_t>& b)
{
    PrintSize s;
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 33 bytes are the signature (8) and a whole IHDR chunk: length 4, type 4, data 13, checksum
    // 4. With that checked, the fixed offsets 12 to 23 need no further test.
    if (b.size() < 33 || std::memcmp(b.data(), signature, 8) != 0 || std::memcmp(&b[12], "IHDR", 4) != 0)
        return s;
    // The cap keeps the conversion to int positive: 0xFFFFFFFF would otherwise turn into -1.
    s.pixelWidth = int(std::min<uint32_t>(be32(&b[16]), 1u << 30));
    s.pixelHeight = int(std::min<uint32_t>(be32(&b[20]), 1u << 30));
    for (size_t at = 8; at + 12 <= b.size();) {
        const uint32_t length = be32(&b[at]);
        const uint8_t* type = &b[at + 4];
        // A chunk that claims more than the whole buffer ends the walk, which also keeps the sum
        // that advances `at` from wrapping.
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0 || length > b.size())
            break;
        // The nine data bytes are x, y (four each) and the unit, so the last byte read is at + 16.
        if (std::memcmp(type, "pHYs", 4) == 0 && length == 9 && at + 17 <= b.size()) {
            const uint32_t x = be32(&b[at + 8]), y = be32(&b[at + 12]);
            // Any other unit gives only the shape of a pixel, so the millimetres stay unset. With
            // unit 1, 3000 pixels at 11811 per metre come to 3000 * 1000 / 11811, about 254 mm.
            if (b[at + 16] == 1 && x > 0 && y > 0) {
                s.widthMm = s.pixelWidth * 1000.0 / x;
                s.heightMm = s.pixelHeight * 1000.0 / y;
            }
            break;
        }
        // The length counts the data alone; 12 more bytes hold length, type and checksum. IHDR at
        // 8 with length 13 leads to 33.
        at += size_t(length) + 12;
    }
    return s;
}

// The JFIF header's density (units 1: per inch, 2: per centimetre) and the
// frame header's size.
PrintSize jpegSize(const std::vector<uint8_t>& b)
{
    PrintSize s;
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return s;
    int unit = 0, dx = 0, dy = 0;
    for (size_t at = 2; at + 4 <= b.size();) {
        if (b[at] != 0xFF) {
            ++at;
            continue;
        }
        const uint8_t marker = b[at + 1];
        // A marker may be preceded by any number of 0xFF fill bytes; stepping by one leaves the
        // last of them to pair with the marker code.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // These markers stand alone. Reading a length after them would take the next marker for a
        // number and jump astray.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            break;
        const size_t length = be16(&b[at + 2]);
        const uint8_t* p = &b[at + 4];
        const size_t available = b.size() - (at + 4);
        // The density fields end at p[11], hence 12 available bytes. They are only stored here,
        // because the frame header with the pixel counts comes later.
        if (marker == 0xE0 && length >= 16 && available >= 12 && std::memcmp(p, "JFIF\0", 5) == 0) {
            unit = p[7];
            dx = be16(p + 8);
            dy = be16(p + 10);
        }
        // C4, C8 and CC lie in the frame range but are no frame headers: Huffman tables, a
        // reserved code and arithmetic coding conditions.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && available >= 5) {
            // p[0] is the sample precision; the height comes before the width.
            s.pixelHeight = be16(p + 1);
            s.pixelWidth = be16(p + 3);
            break;
        }
        // The length includes its own two bytes but not the marker's two. Even a length of 0 moves
        // on by 2, so the loop ends.
        at += 2 + length;
    }
    // Brings both units to dots per inch: 118 per centimetre is 118 * 2.54 = 299.72, and 1180
    // pixels then give 100 mm. Unit 0 is a mere aspect ratio and yields no size.
    const double perInch = unit == 1 ? 1.0 : unit == 2 ? 2.54 : 0.0;
    if (perInch > 0 && dx > 0 && dy > 0 && s.pixelWidth > 0) {
        s.widthMm = s.pixelWidth * MmPerInch / (dx * perInch);
        s.heightMm = s.pixelHeight * MmPerInch / (dy * perInch);
    }
    return s;
}

// The first directory: width, length, X/Y resolution and their unit
// (2: inch, 3: centimetre).
PrintSize tiffSize(const std::vector<uint8_t>& b)
{
    PrintSize s;
    if (b.size() < 8)
        return s;
    const bool little = b[0] == 'I' && b[1] == 'I';
    if (!little && !(b[0] == 'M' && b[1] == 'M'))
        return s;
    // Both readers return 0 beyond the end of the buffer, so offsets taken from the file can be
    // followed without a check at each use. A directory offset outside the file gives a count of 0
    // and skips the loop.
    auto u16 = [&](size_t at) -> uint32_t {
        return at + 2 > b.size() ? 0 : little ? uint32_t(b[at] | b[at + 1] << 8) : be16(&b[at]);
    };
    auto u32 = [&](size_t at) -> uint32_t {
        return at + 4 > b.size() ? 0 : little ? uint32_t(u16(at) | u16(at + 2) << 16) : be32(&b[at]);
    };
    // 42 marks classic TIFF. BigTIFF has 43 and wider offsets, which the 12-byte entries below
    // would misread.
    if (u16(2) != 42)
        return s;
    const size_t ifd = u32(4);
    const uint32_t count = u16(ifd);
    double xRes = 0, yRes = 0;
    // Inches apply when the file has no unit tag.
    uint32_t unit = 2;
    for (uint32_t i = 0; i < count && ifd + 2 + 12 * (i + 1) <= b.size(); ++i) {
        const size_t e = ifd + 2 + 12 * i;
        const uint32_t tag = u16(e), type = u16(e + 2);
        // A SHORT (type 3) fills the first two bytes of the four-byte value field. In big-endian
        // order 01 2C 00 00 is 300 as 16 bits but 19660800 as 32.
        const uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
        // A rational does not fit in the entry, so `value` is the offset of numerator and
        // denominator. A zero denominator counts as no resolution.
        auto rational = [&]() {
            const uint32_t d = u32(value + 4);
            return d == 0 ? 0.0 : double(u32(value)) / d;
        };
        if (tag == 256)
            s.pixelWidth = int(std::min<uint32_t>(value, 1u << 30));
        else if (tag == 257)
            s.pixelHeight = int(std::min<uint32_t>(value, 1u << 30));
        else if (tag == 282 && type == 5)
            xRes = rational();
        else if (tag == 283 && type == 5)
            yRes = rational();
        else if (tag == 296)
            unit = value;
    }
    const double perInch = unit == 2 ? 1.0 : unit == 3 ? 2.54 : 0.0;
    // Worked out after the loop because the unit and the pixel counts may come from entries on
    // either side of the resolutions. Unit 1 (none) leaves the millimetres unset.
    if (perInch > 0 && xRes > 0 && yRes > 0) {
        s.widthMm = s.pixelWidth * MmPerInch / (xRes * perInch);
        s.heightMm = s.pixelHeight * MmPerInch / (yRes * perInch);
    }
    return s;
}

// The first page's crop box, in points.
PrintSize pdfSize(const std::vector<uint8_t>& b)
{
    PrintSize s;
    if (b.size() < 5 || std::memcmp(b.data(), "%PDF-", 5) != 0)
        return s;
    // poppler reads from the caller's buffer without copying it, so `b` must outlive `doc`. The
    // size fits an int because readPrintSize caps the read at 256 MiB.
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(reinterpret_cast<const char*>(b.data()), int(b.size())));
    if (!doc || doc->is_locked() || doc->pages() < 1)
        return s;
    // Declared after `doc`, so the page is destroyed before the document it belongs to.
    std::unique_ptr<poppler::page> page(doc->create_page(0));
    if (!page)
        return s;
    poppler::rectf box = page->page_rect(poppler::crop_box);
    double w = box.width(), h = box.height();
    // The box is that of the unturned page; a quarter turn either way exchanges its sides.
    if (page->orientation() == poppler::page::landscape || page->orientation() == poppler::page::seascape)
        std::swap(w, h);
    s.widthMm = w * MmPerInch / 72;
    s.heightMm = h * MmPerInch / 72;
    // A page has no pixels of its own, so one point counts as one: a page 612 points wide reports
    // 612 pixels and 215.9 mm.
    s.pixelWidth = int(std::lround(w));
    s.pixelHeight = int(std::lround(h));
    return s;
}

// Millimetres in one unit of an SVG length; 0 for units that say nothing
// about paper (px, em, percent).
double svgUnit(RsvgUnit unit)
{
    switch (unit) {
    case RSVG_UNIT_MM:
        return 1;
    case RSVG_UNIT_CM:
        return 10;
    case RSVG_UNIT_IN:
        return MmPerInch;
    case RSVG_UNIT_PT:
        return MmPerInch / 72;
    case RSVG_UNIT_PC:
        return MmPerInch / 6;
    default:
        return 0;
    }
}

// librsvg is opened when an SVG's size is first asked for: linked, it and
// the graphics stack it brings (cairo, pango, GdkPixbuf, about forty
// libraries) cost every start of every program some 17 ms, and the
// programs draw SVG in the artwork helper anyway. Null members: the library
// is missing, and an SVG then tells no size.
struct SvgCalls {
    // decltype does not evaluate its operand, so these members take the exact signatures from the
    // headers without making the program link to the functions.
    decltype(&g_memory_input_stream_new_from_data) streamFromData = nullptr;
    decltype(&g_object_unref) unref = nullptr;
    decltype(&rsvg_handle_new_from_stream_sync) handleFromStream = nullptr;
    decltype(&rsvg_handle_set_dpi) setDpi = nullptr;
    decltype(&rsvg_handle_get_intrinsic_size_in_pixels) sizeInPixels = nullptr;
    decltype(&rsvg_handle_get_intrinsic_dimensions) dimensions = nullptr;
    bool complete() const
    {
        return streamFromData && unref && handleFromStream && setDpi && sizeInPixels && dimensions;
    }
};

const SvgCalls& svgCalls()
{
    static SvgCalls calls;
    static std::once_flag opened;
    std::call_once(opened, [] {
        // The handle is never closed, which keeps the function pointers valid for the rest of the
        // run. A failed open is not tried again, since call_once counts it as done.
        void* library = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return;
        // The GLib calls come from librsvg's own dependencies.
        auto find = [library](auto& call, const char* name) {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(library, name));
        };
        find(calls.streamFromData, "g_memory_input_stream_new_from_data");
        find(calls.unref, "g_object_unref");
        find(calls.handleFromStream, "rsvg_handle_new_from_stream_sync");
        find(calls.setDpi, "rsvg_handle_set_dpi");
        find(calls.sizeInPixels, "rsvg_handle_get_intrinsic_size_in_pixels");
        find(calls.dimensions, "rsvg_handle_get_intrinsic_dimensions");
        // All or nothing: one missing function clears the whole table, so no caller meets a
        // half-filled one.
        if (!calls.complete())
            calls = SvgCalls{};
    });
    return calls;
}

PrintSize svgSize(const std::vector<uint8_t>& b)
{
    PrintSize s;
    const SvgCalls& rsvg = svgCalls();
    if (!rsvg.complete())
        return s;
    // The stream borrows the bytes (no destroy function is passed), so `b` must stay alive until
    // the handle has been read from it.
    GInputStream* stream = rsvg.streamFromData(b.data(), gssize(b.size()), nullptr);
    RsvgHandle* handle = rsvg.handleFromStream(stream, nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, nullptr);
    // Parsing has finished by now, so the stream is released here once for both success and
    // failure.
    rsvg.unref(stream);
    if (!handle)
        return s;
    // Must precede the size query, which converts physical units with it: at 96, a width of 210 mm
    // becomes 794 pixels.
    rsvg.setDpi(handle, 96);
    double w = 0, h = 0;
    if (rsvg.sizeInPixels(handle, &w, &h)) {
        s.pixelWidth = int(std::lround(w));
        s.pixelHeight = int(std::lround(h));
    }
    gboolean hasWidth = false, hasHeight = false, hasViewBox = false;
    RsvgLength lw{}, lh{};
    RsvgRectangle viewBox{};
    rsvg.dimensions(handle, &hasWidth, &lw, &hasHeight, &lh, &hasViewBox, &viewBox);
    // Without a usable pixel size, as with percentages, the viewBox supplies the numbers.
    if (s.pixelWidth <= 0 && hasViewBox) {
        s.pixelWidth = int(std::lround(viewBox.width));
        s.pixelHeight = int(std::lround(viewBox.height));
    }
    // Taken from the stated lengths rather than the rounded pixels. Each side has its own unit, so
    // 21 cm by 297 mm works; one side in px or percent drops both.
    if (hasWidth && hasHeight && svgUnit(lw.unit) > 0 && svgUnit(lh.unit) > 0) {
        s.widthMm = lw.length * svgUnit(lw.unit);
        s.heightMm = lh.length * svgUnit(lh.unit);
    }
    rsvg.unref(handle);
    return s;
}

}  // namespace

PrintSize readPrintSize(const std::string& path)
{
    const std::string extension = platform::asciiLower(platform::extensionOf(platform::fileNameOf(path)));
    // Header fields sit near the start, except a TIFF's directory and
    // anything of a PDF or SVG, which are read whole (within a cap).
    const bool whole = extension == ".tif" || extension == ".tiff" || extension == ".pdf" || extension == ".svg";
    // 1 MiB suffices for PNG and JPEG unless long metadata pushes the needed fields past it; the
    // picture then lacks whatever was not reached.
    const std::vector<uint8_t> bytes = readStart(path, whole ? size_t(256) << 20 : size_t(1) << 20);
    PrintSize s;
    if (extension == ".png")
        s = pngSize(bytes);
    else if (extension == ".jpg" || extension == ".jpeg")
        s = jpegSize(bytes);
    else if (extension == ".tif" || extension == ".tiff")
        s = tiffSize(bytes);
    else if (extension == ".pdf")
        s = pdfSize(bytes);
    else if (extension == ".svg")
        s = svgSize(bytes);
    // Without both pixel counts the result is emptied, even if millimetres were found.
    if (s.pixelWidth <= 0 || s.pixelHeight <= 0)
        s = PrintSize{};
    // Written as a negated test so that NaN, which fails every comparison, is dropped too. The
    // sides are cleared together while the pixel counts stay.
    if (!(s.widthMm > 0 && s.heightMm > 0 && std::isfinite(s.widthMm) && std::isfinite(s.heightMm)))
        s.widthMm = s.heightMm = 0;
    return s;
}

}  // namespace image
