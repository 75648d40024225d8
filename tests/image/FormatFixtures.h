#pragma once
// TIFF, WebP and colour-profile files made in the test through the same
// libraries the program reads them with (libtiff, libwebp, lcms2).

#include "Fixtures.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

struct TiffLayout {
    int width = 3;
    int height = 2;
    int samples = 3;
    int bits = 8;
    int photometric = 2;     // PHOTOMETRIC_RGB
    int extraSample = -1;    // EXTRASAMPLE_* of the one extra sample, or none
    int compression = 1;     // COMPRESSION_NONE
    int planar = 1;          // PLANARCONFIG_CONTIG
    int tileSide = 0;        // 0: strips
    int rowsPerStrip = 1;
    int orientation = 1;     // ORIENTATION_TOPLEFT
    int sampleFormat = 1;    // SAMPLEFORMAT_UINT
    int inkSet = 0;          // 0: tag left out
    std::vector<uint16_t> colourMap = {};   // all red, then green, then blue entries
    Bytes profile = {};                     // ICC, if any
};

// A TIFF of `values`, one number per sample, pixels interleaved, rows top
// first (in file order; the orientation tag only labels them).
Bytes makeTiff(const TiffLayout& layout, const std::vector<uint16_t>& values);

// A WebP of interleaved RGB or RGBA pixels, rows top first; lossy at
// quality 90 unless lossless; with an ICC chunk when `profile` is given.
Bytes makeWebp(int width, int height, int channels, const Bytes& pixels, bool lossless, const Bytes& profile = {});

// A JPEG with `profile` inserted as its APP2 ICC marker (one marker, so the
// profile must stay under 64 KB).
Bytes withIccMarker(const Bytes& jpeg, const Bytes& profile);

// Small ICC profiles: a CMYK one whose inks mix by the plain formula (so it
// differs from the shipped one), and a wide-gamut RGB one.
Bytes plainCmykProfile();
Bytes wideRgbProfile();

}  // namespace fixtures
