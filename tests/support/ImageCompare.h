#pragma once
// Baseline comparison for rendering tests.
//
// A rendering test compares its picture with tests/baselines/<name>.png. The
// tolerance has two limits: the share of pixels whose largest channel
// difference exceeds `channel`, and the mean absolute channel difference
// over the whole image. On failure the actual picture and a difference image
// are written to the test output folder (build/test-output).
//
// To accept new pictures after looking at them:
//   QUILLON_UPDATE_BASELINES=1 ctest -R <test>
// writes the actual pictures over the baselines.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;   // top row first

    const uint8_t* at(int x, int y) const { return rgba.data() + (size_t(y) * width + x) * 4; }
};

bool loadPng(const std::string& path, RgbaImage& image);
bool savePng(const std::string& path, const RgbaImage& image);

struct Tolerance {
    int channel = 8;             // differences up to this are noise
    double maxShare = 0.002;     // share of pixels allowed past `channel`
    double maxMean = 1.0;        // mean absolute difference per channel
};

struct ImageDifference {
    int maxChannel = 0;
    double shareOver = 0;
    double mean = 0;
};
ImageDifference compareImages(const RgbaImage& a, const RgbaImage& b, int channel);

::testing::AssertionResult matchesBaseline(const RgbaImage& actual, const std::string& name,
                                           Tolerance tolerance = {});

}  // namespace testing_support
