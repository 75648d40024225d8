#pragma once
// Picture files by extension: one table names every format a picture can be
// loaded from and the reader that decodes it. Decoding never touches the GL,
// so pictures can be read (and tested) without a context; Texture uploads
// what comes out.

#include "image/DecodedImage.h"

#include <span>
#include <string>

namespace image {

// Reads the file at a native path into `out`, within `limits`. On failure
// `out.pixels` is empty; the size may still be set when the header was
// readable.
using FileReader = bool (*)(const std::string& nativePath, DecodedImage& out, const DecodeLimits& limits);

// Draws vector artwork from a native path with its longer side at `side`.
using VectorReader = bool (*)(const std::string& nativePath, int side, DecodedImage& out);

struct ImageFormat {
    const char* extension;   // lower case, with the dot
    FileReader read;         // vector formats: drawn at VectorRasterSide
    const char* label;       // for file dialogs and messages, e.g. "PNG"
    VectorReader rasterise = nullptr;   // vector formats only
};

// Every format, in the order file dialogs list them.
std::span<const ImageFormat> imageFormats();

// The format of an extension (".png", any case), or null.
const ImageFormat* findImageFormat(const std::string& extension);

// Decodes the file a stored or native path names, choosing the reader by
// its extension. Vector artwork is drawn with its longer side at
// `vectorSide`; raster pictures keep to `textureSide` and the memory
// budget. False (nothing decoded) for an unknown extension or a file the
// reader refuses; `why`, when given, then receives the reader's reason (or
// is left empty when it gave none).
bool decodeImageFile(const std::string& path, DecodedImage& out, int vectorSide = VectorRasterSide,
                     int textureSide = TextureSide, std::string* why = nullptr);

// The longer side Texture::loadFromFile draws vector artwork at when its
// caller names none: VectorRasterSide until a program that knows the size it
// renders at sets less (quillon-render: the supersampled output).
int defaultVectorSide();
void setDefaultVectorSide(int side);

// Why the last decodeImageFile on this thread failed, when the reader said
// (vector artwork: the limit it hit and what to do); else empty.
std::string decodeFailure();

// The readers behind the table.
bool readPngFile(const std::string& nativePath, DecodedImage& out, const DecodeLimits& limits = DecodeLimits::current());
// JPEG or BMP, told apart by content as the picture loader always did: a
// JPEG saved as .bmp still loads.
bool readPictureFile(const std::string& nativePath, DecodedImage& out,
                     const DecodeLimits& limits = DecodeLimits::current());
bool readTiffFile(const std::string& nativePath, DecodedImage& out, const DecodeLimits& limits = DecodeLimits::current());
bool readWebpFile(const std::string& nativePath, DecodedImage& out, const DecodeLimits& limits = DecodeLimits::current());
// Vector artwork drawn in this process; the table's readers draw it in the
// helper process instead (ArtworkProcess.h), which calls these.
bool rasteriseSvgFile(const std::string& nativePath, int side, DecodedImage& out);
bool rasterisePdfFile(const std::string& nativePath, int side, DecodedImage& out);

// "PNG, JPEG, BMP, ... or PDF": the labels of the table, for messages.
std::string imageFormatList();

// What a message says of a picture that did not load: the reader's reason
// when it gave one, else that it is not a readable image of the table's
// formats.
std::string unreadablePictureText(const std::string& readerReason);

}  // namespace image
