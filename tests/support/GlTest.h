#pragma once
// One headless GL context for the whole test program, made on first use and
// kept until the program ends. Tests that draw derive from GlTest.

#include "gl/HeadlessContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// The shared context; a failed creation fails the test that asked.
gl::HeadlessContext* sharedContext();

class GlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Resizes the view target and clears the GL error flag.
    void useViewTarget(int width, int height);
    // RGBA at (x, y), y counted from the top.
    std::vector<uint8_t> pixelAt(int x, int y) const;

    gl::HeadlessContext* context = nullptr;
};

// Folder for files a test writes (actual images, temporary files).
std::string outputDir();
// A fresh, empty temporary folder for one test.
std::string makeTempDir(const std::string& name);
// Removes every folder makeTempDir made in this process (the test main does
// so when every test passed, unless QUILLON_KEEP_TEST_FILES is set).
void removeTempDirs();
// tests/ in the source tree.
std::string sourceDir();
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
void writeFile(const std::string& path, const std::string& text);
std::string readTextFile(const std::string& path);

}  // namespace testing_support
