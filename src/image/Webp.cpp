// WebP through libwebp: still pictures, lossy or lossless, with or without
// alpha, and their colour profile; of an animation, its first frame.
// Written lossless, so a render keeps every pixel and its alpha.

#include "image/Colour.h"
#include "image/DecodedImage.h"
#include "image/Png.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace image {
namespace {

bool refuse(const std::string& name, const std::string& reason) { return refusePicture(name, reason); }

// WebP rows run top to bottom; the GL wants the bottom row first.
void flipRows(std::vector<uint8_t>& pixels, size_t stride, size_t rows)
{
    std::vector<uint8_t> swap(stride);
    for (size_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
        std::memcpy(swap.data(), pixels.data() + top * stride, stride);
        std::memcpy(pixels.data() + top * stride, pixels.data() + bottom * stride, stride);
        std::memcpy(pixels.data() + bottom * stride, swap.data(), stride);
    }
}

struct Demuxer {
    WebPDemuxer* demux = nullptr;
    ~Demuxer() { WebPDemuxDelete(demux); }
};

// The first frame of an animation as the animation shows it: composed on
// its canvas (a frame may cover only part of it), straight RGBA.
bool decodeFirstFrame(const uint8_t* data, size_t size, std::vector<uint8_t>& pixels, int& width, int& height,
                      const std::string& name)
{
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        return refuse(name, "damaged WebP animation");
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData whole{data, size};
    std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(WebPAnimDecoderNew(&whole, &options),
                                                                           WebPAnimDecoderDelete);
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info))
        return refuse(name, "damaged WebP animation");
    if (!imageSizeAllowed(info.canvas_width, info.canvas_height))
        return refuse(name, std::to_string(info.canvas_width) + " x " + std::to_string(info.canvas_height) +
                                " pixels is too large");
    uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp) || !frame)
        return refuse(name, "the first frame of the animation is cut short or damaged");
    width = int(info.canvas_width);
    height = int(info.canvas_height);
    if (!allocate(pixels, size_t(width) * size_t(height) * 4))
        return refuse(name, "out of memory");
    std::memcpy(pixels.data(), frame, pixels.size());
    if (info.frame_count > 1)
        std::fprintf(stderr, "\"%s\": warning: an animation of %u frames; its first frame is used\n", name.c_str(),
                     info.frame_count);
    return true;
}

}  // namespace

namespace {

// What libwebp keeps besides the picture: a lossless picture is decoded
// whole, four bytes a pixel at full size, whatever the output size; a lossy
// one works through rows, except its alpha plane, which is kept whole.
uint64_t workingBytes(const WebPBitstreamFeatures& f)
{
    const uint64_t pixels = uint64_t(f.width) * uint64_t(f.height);
    if (f.format == 2)   // lossless
        return pixels * 4;
    return f.has_alpha ? pixels * 2 : 0;
}

}  // namespace

bool decodeWebp(const uint8_t* data, size_t size, DecodedImage& out, const std::string& name, const DecodeLimits& limits)
{
    out.clear();
    WebPDecoderConfig config;
    if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0)
        return refuse(name, "not a WebP file");
    if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(data, size, &config.input) != VP8_STATUS_OK)
        return refuse(name, "damaged WebP header");
    WebPBitstreamFeatures& features = config.input;
    // Of an animation, this is the canvas: checked before the decoder sets
    // aside two of them.
    if (!imageSizeAllowed(features.width, features.height))
        return refuse(name, std::to_string(features.width) + " x " + std::to_string(features.height) +
                                " pixels is too large");

    std::vector<uint8_t> pixels;
    Size fit{uint32_t(features.width), uint32_t(features.height)};
    int channels = features.has_alpha ? 4 : 3;
    if (features.has_animation) {
        // The animation decoder cannot read smaller: it keeps two canvases
        // of four bytes a pixel, so the whole canvas must fit the budget.
        channels = 4;
        const uint64_t canvas = uint64_t(features.width) * uint64_t(features.height) * 4;
        const Size animationFit =
            readingSize(name, uint64_t(features.width), uint64_t(features.height), channels, limits, canvas * 2);
        if (animationFit.width == 0)
            return false;
        if (!(animationFit == fit))
            return refuse(name, overBudgetReason(uint64_t(features.width), uint64_t(features.height), channels,
                                                 canvas * 2, limits));
        int width = 0, height = 0;
        if (!decodeFirstFrame(data, size, pixels, width, height, name))
            return false;
        features.has_alpha = 1;
    } else {
        // Checked before libwebp allocates: 38 bytes of lossless WebP can
        // declare 16383 x 16383 pixels of one colour.
        const uint64_t working = workingBytes(features);
        fit = readingSize(name, uint64_t(features.width), uint64_t(features.height), channels, limits, working);
        if (fit.width == 0)
            return false;
        const size_t rowBytes = size_t(fit.width) * size_t(channels);
        if (!allocate(pixels, rowBytes * size_t(fit.height)))
            return refuse(name, "out of memory");
        // libwebp scales while it decodes, row by row.
        if (fit.width != uint32_t(features.width) || fit.height != uint32_t(features.height)) {
            config.options.use_scaling = 1;
            config.options.scaled_width = int(fit.width);
            config.options.scaled_height = int(fit.height);
        }
        config.output.colorspace = features.has_alpha ? MODE_RGBA : MODE_RGB;
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = pixels.data();
        config.output.u.RGBA.stride = int(rowBytes);
        config.output.u.RGBA.size = pixels.size();
        const VP8StatusCode status = WebPDecode(data, size, &config);
        WebPFreeDecBuffer(&config.output);
        if (status == VP8_STATUS_OUT_OF_MEMORY)
            return refuse(name, "out of memory");
        if (status != VP8_STATUS_OK)
            return refuse(name, "the picture data is cut short or damaged");
    }

    const size_t stride = size_t(fit.width) * size_t(channels);

    // The colour profile sits in its own chunk of the extended format.
    WebPData whole{data, size};
    Demuxer d;
    d.demux = WebPDemux(&whole);
    WebPChunkIterator chunk;
    if (d.demux && (WebPDemuxGetI(d.demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) &&
        WebPDemuxGetChunk(d.demux, "ICCP", 1, &chunk)) {
        colour::rgbToSrgb({chunk.chunk.bytes, chunk.chunk.size}, pixels.data(), size_t(fit.width) * size_t(fit.height),
                          channels, name);
        WebPDemuxReleaseChunkIterator(&chunk);
    }

    flipRows(pixels, stride, size_t(fit.height));
    out.width = int32_t(fit.width);
    out.height = int32_t(fit.height);
    out.format = features.has_alpha ? GL_RGBA : GL_RGB;
    out.unpackAlignment = 1;
    out.pixels = std::move(pixels);
    return true;
}

bool readWebpFile(const std::string& nativePath, DecodedImage& out, const DecodeLimits& limits)
{
    out.clear();
    std::vector<uint8_t> bytes;
    if (!readWholeFile(nativePath, bytes))
        return refuse(nativePath, "cannot read the file");
    return decodeWebp(bytes.data(), bytes.size(), out, nativePath, limits);
}

bool writeWebp(FILE* file, const PixelImage& image, std::string* error)
{
    auto fail = [&](const char* reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (image.width > WEBP_MAX_DIMENSION || image.height > WEBP_MAX_DIMENSION)
        return fail("WebP pictures are at most 16383 pixels a side");
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture))
        return fail("the WebP library does not match its headers");
    config.lossless = 1;
    config.quality = 75;   // in lossless mode: effort, not loss
    config.method = 4;
    // Keep the colour under fully transparent pixels, so the file decodes to
    // exactly what was rendered.
    config.exact = 1;
    picture.use_argb = 1;
    picture.width = image.width;
    picture.height = image.height;

    // The encoder takes the top row first; the buffer holds the bottom row
    // first.
    const int stride = image.width * image.channels;
    std::vector<uint8_t> topDown(image.pixels.size());
    for (int y = 0; y < image.height; ++y)
        std::memcpy(topDown.data() + size_t(y) * size_t(stride),
                    image.pixels.data() + size_t(image.height - 1 - y) * size_t(stride), size_t(stride));
    const int imported = image.channels == 4 ? WebPPictureImportRGBA(&picture, topDown.data(), stride)
                                             : WebPPictureImportRGB(&picture, topDown.data(), stride);
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const bool encoded = imported && WebPEncode(&config, &picture);
    WebPPictureFree(&picture);
    bool ok = encoded && std::fwrite(writer.mem, 1, writer.size, file) == writer.size;
    const int saved = errno;
    WebPMemoryWriterClear(&writer);
    if (!ok) {
        if (error)
            *error = !encoded ? "the WebP encoder failed" : std::strerror(saved);
        return false;
    }
    return true;
}

}  // namespace image
