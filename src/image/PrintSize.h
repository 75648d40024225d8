#pragma once
// The pixel size of a picture file and, when the file says so, the size it
// is meant to be printed at: a PNG's pHYs, a JPEG's JFIF density, a TIFF's
// resolution, a PDF's first page, an SVG's width and height in physical
// units. Fit to front picture sizes a shape from it.

#include <string>

namespace image {

struct PrintSize {
    int pixelWidth = 0, pixelHeight = 0;   // 0: not a picture this can read
    double widthMm = 0, heightMm = 0;      // 0: the file carries no print size
};

// Reads only headers; never decodes the picture.
PrintSize readPrintSize(const std::string& path);

}  // namespace image
