#pragma once
// Small files that declare huge pictures, made in the test: the kind a
// hostile or careless copy of artwork is, a few hundred bytes or a few
// hundred kilobytes that a reader would turn into gigabytes.

#include "Fixtures.h"

namespace fixtures {

// A 64 x 64 JPEG of one colour with its frame header changed to declare
// width x height, as a two-word edit of a real file does. The scans still
// hold 64 x 64 pixels' worth of data.
Bytes jpegDeclaring(int width, int height, bool progressive);

// A lossless WebP of one colour (with alpha when asked) declaring width x
// height: one colour costs no bits a pixel, so any size takes ~40 bytes and
// decodes in full.
Bytes losslessWebpDeclaring(int width, int height, bool alpha);

// A deflate-compressed RGB TIFF of width x height pixels of one colour,
// `rowsPerStrip` rows a strip, every strip the same compressed bytes (so
// the file is made without the pixels ever existing). Rows carry a darker
// band down the left tenth, so a picture shown the wrong way round shows.
Bytes deflateTiff(int width, int height, int rowsPerStrip, int orientation = 1);

// The picture a file of the functions above holds at (x, y) from the top
// left, as RGB.
void deflateTiffColour(int width, int x, uint8_t rgb[3]);

}  // namespace fixtures
