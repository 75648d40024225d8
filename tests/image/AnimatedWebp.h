#pragma once
// An animated WebP of solid frames, made with libwebpmux's encoder.
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdint>
#include <vector>

namespace animated_webp {

// Lossless frames of width x height, one colour each (0xAARRGGBB), 100 ms
// apart; empty when the encoder fails.
inline std::vector<uint8_t> solidFrames(int width, int height, const std::vector<uint32_t>& colours)
{
    std::vector<uint8_t> bytes;
    WebPAnimEncoderOptions options;
    WebPConfig config;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config))
        return bytes;
    config.lossless = 1;
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
    if (!encoder)
        return bytes;
    bool ok = true;
    int timestamp = 0;
    for (uint32_t argb : colours) {
        WebPPicture picture;
        ok = ok && WebPPictureInit(&picture);
        picture.use_argb = 1;
        picture.width = width;
        picture.height = height;
        ok = ok && WebPPictureAlloc(&picture);
        for (int i = 0; ok && i < width * height; ++i)
            picture.argb[i] = argb;
        ok = ok && WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    WebPData file;
    WebPDataInit(&file);
    ok = ok && WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr) && WebPAnimEncoderAssemble(encoder, &file);
    if (ok)
        bytes.assign(file.bytes, file.bytes + file.size);
    WebPDataClear(&file);
    WebPAnimEncoderDelete(encoder);
    return bytes;
}

}  // namespace animated_webp
