/*
 * Compares a picture with a stored PNG baseline and explains a mismatch. matchesBaseline loads the
 * baseline, checks the sizes, measures the difference with compareImages and holds it against the
 * tolerance. On a failed comparison it leaves the actual picture in the output folder, with a
 * difference picture if the sizes agree. When QUILLON_UPDATE_BASELINES is set it writes the
 * baseline instead and compares nothing. Pictures are held as 8-bit RGBA, four bytes a pixel with
 * no padding between rows.
 */
#include "support/ImageCompare.h"

#include "support/GlTest.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace testing_support {

bool loadPng(const std::string& path, RgbaImage& image)
{
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str()))
        return false;
    // Must be set before PNG_IMAGE_SIZE, which works out the buffer from it, here width * height *
    // 4. libpng converts files in other formats to it.
    img.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(img.width);
    image.height = static_cast<int>(img.height);
    image.rgba.resize(PNG_IMAGE_SIZE(img));
    // A row stride of 0 means tightly packed rows. If decoding fails, image already has its new
    // size but no usable pixels.
    if (!png_image_finish_read(&img, nullptr, image.rgba.data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    return true;
}

bool savePng(const std::string& path, const RgbaImage& image)
{
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(image.width);
    img.height = static_cast<png_uint_32>(image.height);
    img.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&img, path.c_str(), 0, image.rgba.data(), 0, nullptr) != 0;
}

ImageDifference compareImages(const RgbaImage& a, const RgbaImage& b, int channel)
{
    ImageDifference d;
    size_t pixels = size_t(a.width) * a.height;
    // An empty picture would divide by zero below.
    if (pixels == 0)
        return d;
    size_t over = 0;
    double sum = 0;
    for (size_t i = 0; i < pixels; ++i) {
        int worst = 0;
        for (int c = 0; c < 4; ++c) {
            int diff = std::abs(int(a.rgba[i * 4 + c]) - int(b.rgba[i * 4 + c]));
            worst = std::max(worst, diff);
            sum += diff;
        }
        d.maxChannel = std::max(d.maxChannel, worst);
        // A pixel counts once, by its worst channel, and a difference equal to the limit is still
        // accepted.
        if (worst > channel)
            ++over;
    }
    d.shareOver = double(over) / double(pixels);
    d.mean = sum / double(pixels * 4);
    return d;
}

::testing::AssertionResult matchesBaseline(const RgbaImage& actual, const std::string& name, Tolerance tolerance)
{
    std::string baselinePath = sourceDir() + "/baselines/" + name + ".png";
    const char* update = std::getenv("QUILLON_UPDATE_BASELINES");
    // Unset, empty and "0" all mean compare.
    if (update && *update && std::string(update) != "0") {
        std::filesystem::create_directories(sourceDir() + "/baselines");
        if (!savePng(baselinePath, actual))
            return ::testing::AssertionFailure() << "could not write baseline " << baselinePath;
        return ::testing::AssertionSuccess() << "baseline " << baselinePath << " written";
    }
    std::string actualPath = outputDir() + "/" + name + ".actual.png";
    RgbaImage baseline;
    if (!loadPng(baselinePath, baseline)) {
        savePng(actualPath, actual);
        return ::testing::AssertionFailure() << "no baseline " << baselinePath << " (actual picture: " << actualPath
                                             << "; QUILLON_UPDATE_BASELINES=1 accepts it)";
    }
    // Has to come before compareImages, which would read past the end of a smaller baseline.
    if (baseline.width != actual.width || baseline.height != actual.height) {
        savePng(actualPath, actual);
        return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << ", baseline "
                                             << baseline.width << "x" << baseline.height << " (actual: " << actualPath
                                             << ")";
    }
    ImageDifference d = compareImages(actual, baseline, tolerance.channel);
    // Both limits must hold: the share catches a few strongly wrong pixels, the mean a slight
    // shift over the whole picture.
    if (d.shareOver <= tolerance.maxShare && d.mean <= tolerance.maxMean)
        return ::testing::AssertionSuccess();

    savePng(actualPath, actual);
    RgbaImage diff = actual;
    for (size_t i = 0; i < diff.rgba.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 4; ++c)
            worst = std::max(worst, std::abs(int(actual.rgba[i + c]) - int(baseline.rgba[i + c])));
        // Four times brighter so that small differences can be seen: 10 becomes 40, and from 64 up
        // it is capped at 255.
        uint8_t v = static_cast<uint8_t>(std::min(255, worst * 4));
        diff.rgba[i] = v;
        // Pixels over the limit keep only red; those within it come out grey.
        diff.rgba[i + 1] = worst > tolerance.channel ? 0 : v;
        diff.rgba[i + 2] = worst > tolerance.channel ? 0 : v;
        // Opaque, so differences show even where the actual picture is transparent.
        diff.rgba[i + 3] = 255;
    }
    std::string diffPath = outputDir() + "/" + name + ".diff.png";
    savePng(diffPath, diff);
    std::ostringstream s;
    s << name << ": " << d.shareOver * 100 << "% of pixels differ by more than " << tolerance.channel
      << " (allowed " << tolerance.maxShare * 100 << "%), mean difference " << d.mean << " (allowed "
      << tolerance.maxMean << "), largest " << d.maxChannel << "; actual " << actualPath << ", difference "
      << diffPath;
    return ::testing::AssertionFailure() << s.str();
}

}  // namespace testing_support
