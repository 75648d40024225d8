// The library's thumbnails compiled into the programs: every row's resource
// number finds a 64 x 64 picture of its model on a transparent background,
// premultiplied on request; numbers without a picture find nothing.

#include "render/ModelLibrary.h"
#include "resources/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

TEST(Thumbnails, EveryLibraryRowFindsItsPictureOnATransparentBackground) {
    for (const render::LibraryEntry& row : render::ModelLibrary::entries()) {
        SCOPED_TRACE(std::string(row.name));
        std::optional<image::Bitmap32> thumb = resources::loadPngResource(row.thumbnailId, true);
        ASSERT_TRUE(thumb.has_value());
        ASSERT_EQ(thumb->width, 64);
        ASSERT_EQ(thumb->height, 64);
        ASSERT_EQ(thumb->bgra.size(), size_t(64 * 64 * 4));
        int opaque = 0, clear = 0;
        bool premultiplied = true;
        for (size_t i = 0; i < thumb->bgra.size(); i += 4) {
            uint8_t a = thumb->bgra[i + 3];
            opaque += a >= 200;   // a clear sleeve over a cover leaves a little less than full
            clear += a == 0;
            premultiplied = premultiplied && std::max({thumb->bgra[i], thumb->bgra[i + 1], thumb->bgra[i + 2]}) <= a;
        }
        EXPECT_TRUE(premultiplied);
        // The model fills a good part of the square; the rest shows through.
        EXPECT_GT(opaque, 64 * 64 / 8);
        EXPECT_GT(clear, 64 * 64 / 8);
        // The corners show the background: the model is framed with room round it.
        for (size_t corner : {size_t(0), size_t(63), size_t(63 * 64), size_t(64 * 64 - 1)})
            EXPECT_LT(thumb->bgra[corner * 4 + 3], 16) << "corner " << corner;
    }
}

TEST(Thumbnails, WithoutPremultiplyingTheColoursStayWhole) {
    std::optional<image::Bitmap32> straight = resources::loadPngResource(390, false);
    std::optional<image::Bitmap32> premultiplied = resources::loadPngResource(390, true);
    ASSERT_TRUE(straight && premultiplied);
    bool brighter = false;
    for (size_t i = 0; i < straight->bgra.size(); i += 4) {
        if (straight->bgra[i + 3] > 0 && straight->bgra[i + 3] < 200)
            brighter = brighter || straight->bgra[i + 2] > premultiplied->bgra[i + 2] + 8;
    }
    EXPECT_TRUE(brighter) << "half-transparent edges should keep their full colour";
}

TEST(Thumbnails, NumbersWithoutAPictureFindNothing) {
    for (int id : {0, 389, 399, 410, 419, -1}) {
        EXPECT_FALSE(resources::loadPngResource(id, true).has_value()) << id;
        EXPECT_EQ(resources::findPngResource(id).size, 0u) << id;
    }
}

}  // namespace
