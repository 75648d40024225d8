#pragma once
// Pictures compiled into the programs, found by their resource number, as a
// Windows program finds its "PNG" resources: the 64 x 64 thumbnails of the
// model library (390-398, 400-409, 411-418). They are rendered and embedded
// by the build when the assets are generated; without them every lookup
// finds nothing and the Model page shows names only.

#include "image/Png.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace resources {

struct PngResource {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// The resource's bytes; null data and size 0 when the program has none.
PngResource findPngResource(int id);

// Finds the resource, checks that it has bytes and decodes it into a 32-bit
// bitmap (alpha premultiplied on request). Nothing when the resource is
// missing or does not decode.
std::optional<image::Bitmap32> loadPngResource(int id, bool premultiply);

}  // namespace resources
