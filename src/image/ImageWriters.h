#pragma once
// Picture files written by extension: one table names every format a render
// can be saved as and the writer that makes it.

#include "image/Png.h"

#include <cstdio>
#include <span>
#include <string>

namespace image {

using FileWriter = bool (*)(FILE* file, const PixelImage& image, std::string* error);

struct ImageWriter {
    const char* extension;   // lower case, with the dot
    FileWriter write;
    const char* label;       // for file dialogs and messages
    bool keepsAlpha;         // false: an RGBA picture cannot be written
};

// Every writable format, PNG first.
std::span<const ImageWriter> imageWriters();

// The writer of an extension (".png", any case), or null.
const ImageWriter* findImageWriter(const std::string& extension);

// ".png, .jpg, .jpeg, .webp, .tif or .tiff", for messages.
std::string imageWriterExtensions();

// Why a picture with or without alpha cannot be written to `path`: its
// extension names no writer, or the writer would drop the alpha. Empty when
// it can be written.
std::string outputRefusal(const std::string& path, bool alpha);

// The writers behind the table: RGB or RGBA, 8 bits, rows top first in the
// file. JPEG is quality 95 without chroma subsampling and takes RGB only;
// WebP is lossless and keeps the colour under transparent pixels; TIFF is
// deflate-compressed with unassociated alpha.
[[nodiscard]] bool writeJpeg(FILE* file, const PixelImage& image, std::string* error);
[[nodiscard]] bool writeWebp(FILE* file, const PixelImage& image, std::string* error);
[[nodiscard]] bool writeTiff(FILE* file, const PixelImage& image, std::string* error);

}  // namespace image
