#pragma once
// PNG decoding through libpng.

#include "image/Budget.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace image {

struct DecodedImage;

// 32-bit BGRA pixels, bottom row first, for drawing with per-pixel alpha.
struct Bitmap32 {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
};

// 8-bit pixels with 3 (RGB) or 4 (RGBA) components, bottom row first: what
// the final render produces and the writers take.
struct PixelImage {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<uint8_t> pixels;
};

// Writes `image` as an 8-bit PNG (colour type 2 for RGB, 6 for RGBA), rows
// top row first, zlib level 6 and memory level 9, no other chunks. False
// with the library's or the system's reason in *error.
[[nodiscard]] bool writePng(FILE* file, const PixelImage& image, std::string* error);

// Decodes an open PNG file (positioned at its start) to 8 bits per component,
// rows bottom first; the format follows the channels libpng delivers, so
// palette images with transparency arrive as GL_RGBA and grey of 1, 2 or 4
// bits is widened. The header size is reported even when a later step fails.
// A picture over `limits` is reduced row by row as it is read; an
// interlaced one that would have to be reduced is refused, naming `name`.
// The caller closes the file.
bool decodePngFile(FILE* file, DecodedImage& out, int* headerWidth = nullptr, int* headerHeight = nullptr,
                   const std::string& name = "memory", const DecodeLimits& limits = DecodeLimits::current());

// PNG data in memory to a 32-bit bitmap, alpha premultiplied on request.
// Grey with alpha is not taken.
bool decodePngToBitmap(const uint8_t* data, size_t size, bool premultiply, Bitmap32& bitmap);

}  // namespace image
