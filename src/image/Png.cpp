#include "image/Png.h"

#include "image/DecodedImage.h"
#include "platform/Bounds.h"

#include <png.h>

#include <sys/stat.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace image {
namespace {

const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

void quietWarning(png_structp, png_const_charp) {}

// libpng allocates a chunk's declared length before it reads the chunk: a
// 77-byte file that declared a 1.6 GB text chunk got 1.6 GB. No chunk is
// longer than its file, and nothing else libpng keeps (rows of at most
// MaxImageSide pixels, the inflate state) comes near a mebibyte, so larger
// requests are refused and libpng fails as it does for a damaged file.
constexpr uint64_t AllocationSlack = uint64_t(1) << 20;

png_voidp cappedMalloc(png_structp png, png_alloc_size_t size)
{
    const auto* limit = static_cast<const uint64_t*>(png_get_mem_ptr(png));
    return size <= *limit ? std::malloc(size) : nullptr;
}

void cappedFree(png_structp, png_voidp block) { std::free(block); }

// libpng reports errors through longjmp; nothing with a destructor may live
// between setjmp and the jump, hence the plain arrays owned outside.
struct ReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    uint64_t allocationLimit = 0;   // libpng holds its address

    ReadState() = default;
    ReadState(const ReadState&) = delete;
    ReadState& operator=(const ReadState&) = delete;
    ~ReadState() { png_destroy_read_struct(&png, info ? &info : nullptr, endInfo ? &endInfo : nullptr); }

    bool create(uint64_t fileSize)
    {
        allocationLimit = fileSize + AllocationSlack;
        png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quietWarning, &allocationLimit,
                                       cappedMalloc, cappedFree);
        if (!png)
            return false;
        info = png_create_info_struct(png);
        endInfo = png_create_info_struct(png);
        return info && endInfo;
    }
};

GLenum formatForChannels(int channels)
{
    switch (channels) {
    case 1: return GL_LUMINANCE;
    case 2: return GL_LUMINANCE_ALPHA;
    case 3: return GL_RGB;
    default: return GL_RGBA;
    }
}

// Deflate packs at most 1032 bytes into one, so a header that promises more
// pixel data than the file could hold is refused before the buffer is made.
bool sizeFitsData(png_structp png, png_infop info, uint64_t fileSize)
{
    png_uint_32 w = png_get_image_width(png, info);
    png_uint_32 h = png_get_image_height(png, info);
    if (!imageSizeAllowed(w, h))
        return false;
    uint64_t bitsPerPixel = uint64_t(png_get_bit_depth(png, info)) * png_get_channels(png, info);
    uint64_t rawBytes = (uint64_t(w) * bitsPerPixel + 7) / 8 * h;
    return rawBytes <= fileSize * 1032 + 4096;
}

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (!platform::sectionFits(r->offset, length, 1, r->size))
        png_error(png, "read error in read_data_memory (loadpng)");
    std::memcpy(out, r->data + r->offset, length);
    r->offset += length;
}

struct WriteErrorState {
    std::string message;
};

[[noreturn]] void writeError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<WriteErrorState*>(png_get_error_ptr(png));
    if (state)
        state->message = message ? message : "unknown error";
    png_longjmp(png, 1);
}

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

}  // namespace

bool writePng(FILE* file, const PixelImage& image, std::string* error)
{
    if (!file || image.width < 1 || image.height < 1 || (image.channels != 3 && image.channels != 4) ||
        image.pixels.size() < size_t(image.width) * size_t(image.height) * size_t(image.channels)) {
        setError(error, "no picture to write");
        return false;
    }
    // PNG rows run top to bottom; the buffer holds the bottom row first.
    std::vector<png_bytep> rows(size_t(image.height));
    const size_t stride = size_t(image.width) * size_t(image.channels);
    for (int i = 0; i < image.height; ++i)
        rows[size_t(i)] = const_cast<png_bytep>(image.pixels.data() + size_t(image.height - 1 - i) * stride);

    WriteErrorState state;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, writeError, quietWarning);
    if (!png) {
        setError(error, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        setError(error, "out of memory");
        return false;
    }
    // Nothing with a destructor may be created between here and the end:
    // a library error comes back through longjmp.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        setError(error, state.message);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 image.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Level 4 rather than zlib's 6: a render came out 8 % larger (a noisy
    // photograph 6 %) and was deflated in about half the time, which a
    // one-picture run and every row of a batch wait for.
    png_set_compression_level(png, 4);
    png_set_compression_mem_level(png, 9);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool decodePngFile(FILE* file, DecodedImage& out, int* headerWidth, int* headerHeight, const std::string& name,
                   const DecodeLimits& limits)
{
    out.clear();
    // A pipe or device has no length to measure the header against.
    struct stat st{};
    uint64_t fileSize = fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) ? uint64_t(st.st_size) : uint64_t(1) << 40;
    uint8_t sig[8];
    if (std::fread(sig, 1, 8, file) != 8 || std::memcmp(sig, Signature, 8) != 0)
        return false;

    ReadState s;
    if (!s.create(fileSize))
        return false;
    std::vector<png_bytep> rows;
    std::vector<uint8_t> pixels, row;
    std::optional<RowReducer> reduce;
    std::string refusal;
    if (setjmp(png_jmpbuf(s.png))) {
        out.clear();
        return false;
    }
    png_init_io(s.png, file);
    png_set_sig_bytes(s.png, 8);
    png_read_info(s.png, s.info);
    png_uint_32 w = png_get_image_width(s.png, s.info);
    png_uint_32 h = png_get_image_height(s.png, s.info);
    int depth = png_get_bit_depth(s.png, s.info);
    int colourType = png_get_color_type(s.png, s.info);
    if (headerWidth)
        *headerWidth = static_cast<int>(w);
    if (headerHeight)
        *headerHeight = static_cast<int>(h);
    if (!sizeFitsData(s.png, s.info, fileSize))
        return false;

    if (depth > 8)
        png_set_strip_16(s.png);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(s.png);
    // Grey below 8 bits would otherwise arrive packed, several pixels a byte.
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(s.png);
    // The palette expansion turns a transparency chunk into a fourth
    // component, so the format follows what libpng delivers rather than the
    // colour type: RGB would read those pixels four bytes apart as three.
    png_read_update_info(s.png, s.info);
    size_t rowBytes = png_get_rowbytes(s.png, s.info);
    int channels = png_get_channels(s.png, s.info);

    // Over the texture side or the budget, rows are reduced as they are
    // read; an interlaced picture arrives in passes over the whole of it,
    // so it can only be read whole.
    const bool interlaced = png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE;
    const uint64_t working = interlaced ? 0 : rowBytes;
    const Size fit = fitPicture(w, h, channels, limits, working);
    if (fit.width == 0 || (interlaced && (fit.width != w || fit.height != h))) {
        refusal = overBudgetReason(w, h, channels, working, limits);
        if (interlaced)
            refusal += "; an interlaced PNG cannot be reduced while it is read";
        refusePicture(name, refusal);
        return false;
    }
    if (fit.width == w && fit.height == h) {
        if (!allocate(pixels, rowBytes * h) || !allocate(rows, h))
            return false;
        for (png_uint_32 i = 0; i < h; ++i)
            rows[h - 1 - i] = pixels.data() + i * rowBytes;
        png_read_image(s.png, rows.data());
    } else {
        const size_t stride = size_t(fit.width) * size_t(channels);
        if (!allocate(pixels, stride * fit.height) || !allocate(row, rowBytes))
            return false;
        uint8_t* target = pixels.data();
        reduce.emplace(w, h, fit, channels, [target, stride, &fit](uint32_t y, const uint8_t* reduced) {
            std::memcpy(target + (fit.height - 1 - y) * stride, reduced, stride);
        });
        for (png_uint_32 i = 0; i < h; ++i) {
            png_read_row(s.png, row.data(), nullptr);
            reduce->add(row.data());
        }
        w = fit.width;
        h = fit.height;
    }

    out.width = static_cast<int32_t>(w);
    out.height = static_cast<int32_t>(h);
    out.format = formatForChannels(channels);
    out.unpackAlignment = 1;
    out.pixels = std::move(pixels);
    return true;
}

bool decodePngToBitmap(const uint8_t* data, size_t size, bool premultiply, Bitmap32& bitmap)
{
    bitmap = Bitmap32{};
    if (!data || size < 8 || std::memcmp(data, Signature, 8) != 0)
        return false;
    ReadState s;
    if (!s.create(size))
        return false;
    MemoryReader reader{data, size, 8};
    std::vector<png_bytep> rows;
    std::vector<uint8_t> pixels;
    if (setjmp(png_jmpbuf(s.png))) {
        bitmap = Bitmap32{};
        return false;
    }
    png_set_read_fn(s.png, &reader, readFromMemory);
    png_set_sig_bytes(s.png, 8);
    png_read_info(s.png, s.info);
    png_uint_32 w = png_get_image_width(s.png, s.info);
    png_uint_32 h = png_get_image_height(s.png, s.info);
    int depth = png_get_bit_depth(s.png, s.info);
    int colourType = png_get_color_type(s.png, s.info);
    if (!sizeFitsData(s.png, s.info, size))
        return false;
    int components = 0;
    if (depth > 8)
        png_set_strip_16(s.png);
    switch (colourType) {
    case PNG_COLOR_TYPE_PALETTE:
        png_set_palette_to_rgb(s.png);
        components = 3;
        break;
    case PNG_COLOR_TYPE_RGB: components = 3; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: components = 4; break;
    case PNG_COLOR_TYPE_GRAY:
        png_set_gray_to_rgb(s.png);
        if (depth < 8)
            png_set_expand_gray_1_2_4_to_8(s.png);
        components = 3;
        break;
    default: break;   // grey with alpha: read, then refused below
    }
    png_read_update_info(s.png, s.info);
    size_t rowBytes = png_get_rowbytes(s.png, s.info);
    // Trust what libpng delivers, not what the colour type promised: a
    // palette with a transparency chunk arrives with alpha.
    int delivered = png_get_channels(s.png, s.info);
    if (!allocate(pixels, rowBytes * h) || !allocate(rows, h))
        return false;
    for (png_uint_32 i = 0; i < h; ++i)
        rows[h - 1 - i] = pixels.data() + i * rowBytes;
    png_read_image(s.png, rows.data());
    if (components == 0)
        return false;
    components = delivered;
    if (components != 3 && components != 4)
        return false;

    bitmap.width = static_cast<int>(w);
    bitmap.height = static_cast<int>(h);
    bitmap.bgra.resize(size_t(w) * h * 4);
    uint8_t* dst = bitmap.bgra.data();
    for (png_uint_32 y = 0; y < h; ++y) {
        const uint8_t* src = pixels.data() + y * rowBytes;
        for (png_uint_32 x = 0; x < w; ++x, src += components, dst += 4) {
            unsigned a = components == 4 ? src[3] : 255;
            unsigned r = src[0], g = src[1], b = src[2];
            if (premultiply) {
                r = r * a / 255;
                g = g * a / 255;
                b = b * a / 255;
            }
            dst[0] = static_cast<uint8_t>(b);
            dst[1] = static_cast<uint8_t>(g);
            dst[2] = static_cast<uint8_t>(r);
            dst[3] = static_cast<uint8_t>(a);
        }
    }
    return true;
}

}  // namespace image
