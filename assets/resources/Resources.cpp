/*
 * Looks pictures up by number with a linear scan of the embedded table and decodes them on each
 * call.
 */
#include "resources/Resources.h"

#include "resources/PngTable.h"

namespace resources {

// The first entry wins if an id occurs twice; an empty table's null pointer is never read.
PngResource findPngResource(int id) {
    for (size_t i = 0; i < detail::PngTableSize; ++i) {
        if (detail::PngTable[i].id == id)
            return {detail::PngTable[i].data, detail::PngTable[i].size};
    }
    return {};
}

std::optional<image::Bitmap32> loadPngResource(int id, bool premultiply) {
    PngResource r = findPngResource(id);
    if (!r.data || r.size == 0)
        return std::nullopt;
    image::Bitmap32 bitmap;
    if (!image::decodePngToBitmap(r.data, r.size, premultiply, bitmap))
        return std::nullopt;
    return bitmap;
}

}  // namespace resources
