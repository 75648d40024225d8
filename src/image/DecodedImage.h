#pragma once
// What a file reader hands to the texture upload, and the readers that work
// this way.

#include "gl/GL.h"

#include <cstdint>
#include <string>
#include <vector>

namespace image {

struct DecodedImage {
    int32_t width = 0;
    int32_t height = 0;
    GLenum format = 0;             // GL_RGB, GL_RGBA, GL_BGR, GL_LUMINANCE, GL_LUMINANCE_ALPHA
    int32_t unpackAlignment = 0;
    std::vector<uint8_t> pixels;   // empty when the reader produced nothing

    void clear() { *this = DecodedImage{}; }
};

// Largest image the readers accept, per side and in total pixels; sizes from
// files are checked against it (and against the file's length) before any
// buffer is allocated.
constexpr int32_t MaxImageSide = 32768;
constexpr int64_t MaxImagePixels = int64_t(16384) * 16384;

// Each returns false with `out` cleared when the file is not readable;
// diagnostic lines go to stderr.
bool readPsdFile(const std::string& path, DecodedImage& out);
bool readPcxFile(const std::string& path, DecodedImage& out);
bool readTgaFile(const std::string& path, DecodedImage& out);

// In-memory forms of the same readers, for the fuzzers and the tests.
bool decodePsd(const uint8_t* data, size_t size, DecodedImage& out);
bool decodePcx(const uint8_t* data, size_t size, DecodedImage& out);
bool decodeTga(const uint8_t* data, size_t size, DecodedImage& out);

// JPEG and BMP: bottom-up BGR rows padded to 4 bytes (GL_BGR, alignment 4).
bool decodeJpeg(const uint8_t* data, size_t size, DecodedImage& out);
bool decodeBmp(const uint8_t* data, size_t size, DecodedImage& out);

// Reads a whole file; false when it cannot be read or is larger than maxBytes.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, size_t maxBytes = size_t(1) << 31);

}  // namespace image
