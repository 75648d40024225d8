/*
 * Supplies what the drawing and file tests share: a GL context, a fixture that prepares it and
 * reads pixels back, and helpers for folders and files. SetUp makes the context current with a
 * 64x64 target and no pending error, so an error found in TearDown belongs to the test just run.
 * Temporary folders are noted in one process-wide list, which removeTempDirs works through and
 * empties.
 */
#include "support/GlTest.h"

#include "gl/ViewTarget.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

gl::HeadlessContext* sharedContext()
{
    // Never destroyed: tearing the context down at exit unloads the driver,
    // and LeakSanitizer could then no longer tell the driver's own leaks
    // (suppressed) from ours.
    static std::string error;
    static gl::HeadlessContext* context = gl::HeadlessContext::create(&error).release();
    // Creation runs once. After a failure context stays null and error keeps its text, so later
    // callers fail with the same message.
    if (!context)
        ADD_FAILURE() << error;
    return context;
}

void GlTest::SetUp()
{
    context = sharedContext();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->makeCurrent());
    useViewTarget(64, 64);
}

void GlTest::TearDown()
{
    // TearDown runs even when SetUp stopped at a failed assertion.
    if (!context)
        return;
    GLenum e = glGetError();
    EXPECT_EQ(e, GLenum(GL_NO_ERROR)) << "GL error left behind: " << e;
}

void GlTest::useViewTarget(int width, int height)
{
    ASSERT_TRUE(context->resizeViewTarget(width, height));
    // GL can hold several error flags and returns one per call, so they are read until none is
    // left.
    while (glGetError() != GL_NO_ERROR) {
    }
}

std::vector<uint8_t> GlTest::pixelAt(int x, int y) const
{
    std::vector<uint8_t> px(4);
    gl::bindViewTarget();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts rows from the bottom: in a target 64 high, y = 0 reads row 63.
    glReadPixels(x, context->height() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

std::string outputDir()
{
    const char* env = std::getenv("QUILLON_TEST_OUTPUT");
    std::string dir = env ? env : (std::filesystem::temp_directory_path() / "quillon-test-output").string();
    std::filesystem::create_directories(dir);
    return dir;
}

namespace {
std::vector<std::filesystem::path>& madeTempDirs()
{
    static std::vector<std::filesystem::path> dirs;
    return dirs;
}
}  // namespace

std::string makeTempDir(const std::string& name)
{
    auto dir = std::filesystem::temp_directory_path() /
               ("quillon-" + name + "-" + std::to_string(::getpid()));
    // A folder may remain from an earlier process with the same id. A second call with the same
    // name also empties the first folder.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    madeTempDirs().push_back(dir);
    return dir.string();
}

void removeTempDirs()
{
    for (const auto& dir : madeTempDirs()) {
        // With an error code remove_all does not throw, so one stubborn folder does not keep the
        // others.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    madeTempDirs().clear();
}

std::string sourceDir()
{
    const char* env = std::getenv("QUILLON_SOURCE_DIR");
    return std::string(env ? env : ".") + "/tests";
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string readTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace testing_support
