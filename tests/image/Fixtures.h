#pragma once
// Small image files made in the test, byte by byte or through libpng and
// libjpeg, and a way to read a texture back.

#include "gl/GL.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// Appends numbers in either byte order.
struct Writer {
    Bytes bytes;
    Writer& u8(unsigned v);
    Writer& le16(unsigned v);
    Writer& le32(uint32_t v);
    Writer& be16(unsigned v);
    Writer& be32(uint32_t v);
    Writer& append(const Bytes& more);
    Writer& fill(size_t count, uint8_t value);
};

// A PNG through libpng. `rows` holds the packed rows top first, as PNG stores
// them; `palette` is RGB triples and `transparency` the tRNS chunk, if any.
Bytes makePng(int width, int height, int colourType, int bitDepth, const std::vector<Bytes>& rows,
              const Bytes& palette = {}, const Bytes& transparency = {});

// A JPEG through libjpeg of interleaved pixels, top row first, in
// `colourSpace` (JCS_RGB, JCS_GRAYSCALE, JCS_CMYK). CMYK files carry the
// Adobe marker unless told otherwise.
Bytes makeJpeg(int width, int height, int colourSpace, const Bytes& pixels, bool progressive = false,
               bool adobeMarker = true);

// RGBA texels of a texture's level 0, bottom row first as the GL holds them.
Bytes readTexture(GLuint texture, int width, int height);

// The RGBA texel at (x, y) of such a read-back, y counted from the bottom.
Bytes texel(const Bytes& texels, int width, int x, int y);

// PackBits coding of one row (the PSD run-length rows).
Bytes packBits(const Bytes& row);

// PCX run-length coding of a whole stream, runs free to cross lines.
Bytes pcxRuns(const Bytes& stream);

struct BmpSpec {
    int infoSize = 40;
    int width = 3;
    int height = 2;
    int bitCount = 24;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    std::vector<uint32_t> headerMasks = {};   // inside headers of 52 bytes and more
    Bytes afterHeader = {};              // masks of the 40-byte header, palette
};

// A BMP; `rows` in file order, unpadded (each is padded to 4 bytes here).
Bytes makeBmp(const BmpSpec& spec, const std::vector<Bytes>& rows);

struct PsdSpec {
    unsigned version = 1;
    unsigned channels = 3;
    uint32_t rows = 2;
    uint32_t columns = 3;
    unsigned depth = 8;
    unsigned mode = 3;   // RGB
    unsigned compression = 0;
};

// Header, three sections (each with a little content to skip), the
// compression field and `imageData` as given.
Bytes psdFile(const PsdSpec& spec, const Bytes& imageData);
// Channel planes (rows top first) raw or PackBits coded, with the count table.
Bytes psdPlanes(const PsdSpec& spec, const std::vector<Bytes>& planes);

struct PcxSpec {
    uint8_t manufacturer = 10;
    unsigned bitsPerPlane = 8;
    unsigned xmin = 0, ymin = 0, xmax = 2, ymax = 1;   // 3 x 2
    unsigned planes = 1;
    unsigned lineBytes = 4;
};

// Header (the 16-colour palette entry i is (16i, 255-16i, i)), data, tail.
Bytes pcxFile(const PcxSpec& spec, const Bytes& data, const Bytes& tail = {});

struct TgaSpec {
    unsigned idLength = 0;
    unsigned mapType = 0;
    unsigned type = 2;
    int mapLength = 0;
    unsigned mapBits = 0;
    int width = 2;
    int height = 2;
    unsigned depth = 24;
    unsigned descriptor = 0;
};

Bytes tgaFile(const TgaSpec& spec, const Bytes& map, const Bytes& data);

}  // namespace fixtures
