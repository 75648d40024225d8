/*
 * Builds image files in memory whose headers declare large dimensions while the work of making
 * them stays small. The JPEG and WebP builders encode a tiny flat picture and then overwrite the
 * size fields, so the compressed data still describes only the tiny one. The TIFF builder instead
 * produces real data for every row, by compressing one strip and storing it repeatedly.
 */
#include "HugeFixtures.h"

#include "FormatFixtures.h"

#include <jpeglib.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fixtures {

Bytes jpegDeclaring(int width, int height, bool progressive)
{
    Bytes pixels;
    for (int i = 0; i < 64 * 64; ++i)
        pixels.insert(pixels.end(), {200, 120, 40});
    Bytes file = makeJpeg(64, 64, JCS_RGB, pixels, progressive);
    // The frame header: FF C0 (baseline) or FF C2 (progressive), its length,
    // the precision, then the height and the width, big-endian.
    for (size_t i = 0; i + 9 < file.size(); ++i)
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
            // Each field holds 16 bits, so 40000 (0x9C40) is stored as 9C 40 and anything above
            // 65535 loses its upper bits.
            file[i + 5] = uint8_t(height >> 8);
            file[i + 6] = uint8_t(height);
            file[i + 7] = uint8_t(width >> 8);
            file[i + 8] = uint8_t(width);
            break;
        }
    return file;
}

Bytes losslessWebpDeclaring(int width, int height, bool alpha)
{
    const int channels = alpha ? 4 : 3;
    Bytes pixels;
    for (int i = 0; i < 16 * 16; ++i) {
        pixels.insert(pixels.end(), {30, 90, 160});
        if (alpha)
            pixels.push_back(128);
    }
    Bytes file = makeWebp(16, 16, channels, pixels, true);
    // The lossless header follows the chunk's name and length and its
    // signature byte: 14 bits of width - 1, 14 of height - 1, then flags.
    for (size_t i = 12; i + 13 < file.size(); ++i)
        if (std::memcmp(file.data() + i, "VP8L", 4) == 0) {
            // Skips four bytes of name, four of length and one of signature.
            uint8_t* h = file.data() + i + 9;
            uint32_t bits = uint32_t(h[0]) | uint32_t(h[1]) << 8 | uint32_t(h[2]) << 16 | uint32_t(h[3]) << 24;
            // The mask clears the two 14-bit sizes and keeps the top four flag bits. Both sizes
            // must lie in 1 to 16384, or they spill into neighbouring bits.
            bits = (bits & ~uint32_t(0x0FFFFFFF)) | uint32_t(width - 1) | uint32_t(height - 1) << 14;
            for (int k = 0; k < 4; ++k)
                h[k] = uint8_t(bits >> (8 * k));
            break;
        }
    return file;
}

void deflateTiffColour(int width, int x, uint8_t rgb[3])
{
    // At width 1000 the band is columns 0 to 99; below width 10 it is empty.
    const bool band = x < width / 10;
    rgb[0] = band ? 20 : 220;
    rgb[1] = band ? 40 : 160;
    rgb[2] = band ? 60 : 90;
}

Bytes deflateTiff(int width, int height, int rowsPerStrip, int orientation)
{
    char path[] = "/tmp/quillon-huge-tiff-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return {};
    // Only the reserved name is needed, since TIFFOpen reopens the file by path.
    close(fd);
    Bytes strip;
    for (int y = 0; y < rowsPerStrip; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t rgb[3];
            deflateTiffColour(width, x, rgb);
            strip.insert(strip.end(), rgb, rgb + 3);
        }
    uLongf packedSize = compressBound(uLong(strip.size()));
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, strip.data(), uLong(strip.size()), 9);
    // compress2 has replaced the upper bound in packedSize with the actual length.
    packed.resize(packedSize);

    TIFF* tif = TIFFOpen(path, "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(rowsPerStrip));
    // The last strip is shorter; its data still inflates to a whole strip,
    // of which the reader takes the rows it needs.
    const uint32_t strips = uint32_t((height + rowsPerStrip - 1) / rowsPerStrip);
    // Raw writes bypass libtiff's encoder, so the bytes must already match the compression tag.
    // Height 1000 with 300 rows per strip gives 4 strips.
    for (uint32_t s = 0; s < strips; ++s)
        TIFFWriteRawStrip(tif, s, packed.data(), tmsize_t(packed.size()));
    // Closing writes out the directory, so it must precede reading the file back.
    TIFFClose(tif);
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path);
    return bytes;
}

}  // namespace fixtures
