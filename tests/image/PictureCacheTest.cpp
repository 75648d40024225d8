// The decoded-picture cache: a settled file decodes once, a changed or
// freshly written one afresh, the budget evicts the least recently used but
// never what someone still holds, and a cancelled drawing stops its helper.

#include "image/ArtworkProcess.h"
#include "image/PictureCache.h"
#include "support/GlTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// An uncompressed 24-bit TGA of one grey level in `folder`.
std::string writeTga(const std::string& folder, const std::string& name, int side, uint8_t grey, bool settled = true)
{
    const std::string path = folder + "/" + name;
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = uint8_t(side);
    bytes[13] = uint8_t(side >> 8);
    bytes[14] = uint8_t(side);
    bytes[15] = uint8_t(side >> 8);
    bytes[16] = 24;
    bytes.resize(bytes.size() + size_t(side) * side * 3, grey);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (settled)
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
    return path;
}

class PictureCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        image::clearPictureCache();
        image::setPictureCacheBudget(image::DefaultPictureCacheBytes);
    }
    void TearDown() override
    {
        image::clearPictureCache();
        image::setPictureCacheBudget(0);
    }
    // Decodes and says whether that took a decode.
    static bool decoded(const std::string& path, int vectorSide = 512)
    {
        const uint64_t before = image::pictureDecodeCount();
        EXPECT_TRUE(image::decodePicture(path, vectorSide, 4096));
        return image::pictureDecodeCount() != before;
    }
};

TEST_F(PictureCache, ASettledFileDecodesOnceAndAChangedOneAfresh)
{
    const std::string folder = testing_support::makeTempDir("cache");
    const std::string path = writeTga(folder, "a.tga", 16, 40);
    EXPECT_TRUE(decoded(path));
    EXPECT_FALSE(decoded(path));
    EXPECT_FALSE(decoded(path, 2048));   // a raster picture does not depend on the vector side
    EXPECT_EQ(image::pictureCacheBytes(), size_t(16 * 16 * 3));

    writeTga(folder, "a.tga", 16, 200);   // same length, another time
    EXPECT_TRUE(decoded(path));
    EXPECT_EQ(image::decodePicture(path, 512, 4096)->pixels[0], 200);

    // Written just now, its time may not change with the next write.
    const std::string fresh = writeTga(folder, "fresh.tga", 16, 90, false);
    EXPECT_TRUE(decoded(fresh));
    EXPECT_TRUE(decoded(fresh));
}

TEST_F(PictureCache, TheBudgetEvictsTheLeastRecentlyUsedButNotWhatIsHeld)
{
    const std::string folder = testing_support::makeTempDir("cache");
    const std::string a = writeTga(folder, "a.tga", 32, 1), b = writeTga(folder, "b.tga", 32, 2),
                      c = writeTga(folder, "c.tga", 32, 3);
    image::setPictureCacheBudget(2 * 32 * 32 * 3);
    EXPECT_TRUE(decoded(a));
    EXPECT_TRUE(decoded(b));
    EXPECT_FALSE(decoded(a));   // a is now the more recent
    EXPECT_TRUE(decoded(c));    // b goes
    EXPECT_FALSE(decoded(a));
    EXPECT_TRUE(decoded(b));

    // A picture larger than the budget is still kept until the next one.
    image::setPictureCacheBudget(100);
    EXPECT_EQ(image::pictureCacheBytes(), size_t(0));
    EXPECT_TRUE(decoded(b));
    EXPECT_FALSE(decoded(b));
    const image::SharedPicture held = image::decodePicture(c, 512, 4096);
    EXPECT_TRUE(decoded(a));    // evicts c, which is held
    EXPECT_FALSE(decoded(c));

    // No budget, nothing kept: the command line decodes every time.
    image::setPictureCacheBudget(0);
    EXPECT_EQ(image::pictureCacheBytes(), size_t(0));
    EXPECT_TRUE(decoded(b));
    EXPECT_TRUE(decoded(b));
}

TEST(ArtworkCancel, ASetFlagStopsTheDrawing)
{
    const std::string path = testing_support::makeTempDir("cancel") + "/a.svg";
    std::ofstream(path) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10"/></svg>)";
    std::atomic<bool> cancelled{true};
    image::setArtworkCancelFlag(&cancelled);
    image::DecodedImage out;
    EXPECT_FALSE(image::drawVectorFile(image::VectorKind::Svg, path, 64, out));
    EXPECT_EQ(image::artworkFailure(), "cancelled");
    cancelled = false;
    EXPECT_TRUE(image::drawVectorFile(image::VectorKind::Svg, path, 64, out));
    image::setArtworkCancelFlag(nullptr);
    EXPECT_EQ(out.width, 64);
}

}  // namespace
