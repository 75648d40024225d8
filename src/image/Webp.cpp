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

bool refuse(const std::string& name, const std::string& reason)
{
    std::fprintf(stderr, "\"%s\": %s\n", name.c_str(), reason.c_str());
    return false;
}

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
                      const std::string& name, int64_t maxPixels)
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
    if (!imageSizeAllowed(info.canvas_width, info.canvas_height, maxPixels))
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

bool decodeWebp(const uint8_t* data, size_t size, DecodedImage& out, const std::string& name, int64_t maxPixels)
{
    out.clear();
    WebPBitstreamFeatures features;
    if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0)
        return refuse(name, "not a WebP file");
    if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK)
        return refuse(name, "damaged WebP header");
    // Of an animation, this is the canvas: checked before the decoder sets
    // aside two of them.
    if (!imageSizeAllowed(features.width, features.height, maxPixels))
        return refuse(name, std::to_string(features.width) + " x " + std::to_string(features.height) +
                                " pixels is too large");
    std::vector<uint8_t> pixels;
    if (features.has_animation) {
        if (!decodeFirstFrame(data, size, pixels, features.width, features.height, name, maxPixels))
            return false;
        features.has_alpha = 1;
    }

    const int channels = features.has_alpha ? 4 : 3;
    const size_t stride = size_t(features.width) * size_t(channels);
    if (!features.has_animation) {
        if (!allocate(pixels, stride * size_t(features.height)))
            return refuse(name, "out of memory");
        const uint8_t* done = features.has_alpha
                                  ? WebPDecodeRGBAInto(data, size, pixels.data(), pixels.size(), int(stride))
                                  : WebPDecodeRGBInto(data, size, pixels.data(), pixels.size(), int(stride));
        if (!done)
            return refuse(name, "the picture data is cut short or damaged");
    }

    // The colour profile sits in its own chunk of the extended format.
    WebPData whole{data, size};
    Demuxer d;
    d.demux = WebPDemux(&whole);
    WebPChunkIterator chunk;
    if (d.demux && (WebPDemuxGetI(d.demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) &&
        WebPDemuxGetChunk(d.demux, "ICCP", 1, &chunk)) {
        colour::rgbToSrgb({chunk.chunk.bytes, chunk.chunk.size}, pixels.data(),
                          size_t(features.width) * size_t(features.height), channels, name);
        WebPDemuxReleaseChunkIterator(&chunk);
    }

    flipRows(pixels, stride, size_t(features.height));
    out.width = features.width;
    out.height = features.height;
    out.format = features.has_alpha ? GL_RGBA : GL_RGB;
    out.unpackAlignment = 1;
    out.pixels = std::move(pixels);
    return true;
}

bool readWebpFile(const std::string& nativePath, DecodedImage& out)
{
    out.clear();
    std::vector<uint8_t> bytes;
    if (!readWholeFile(nativePath, bytes))
        return refuse(nativePath, "cannot read the file");
    return decodeWebp(bytes.data(), bytes.size(), out, nativePath);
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
