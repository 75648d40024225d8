// The final render: tiles, progress, the PNG file and what happens when it
// cannot be written.
#include "RenderTestSupport.h"

#include "gl/ViewTarget.h"
#include "render/FinalRenderJob.h"

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

using render_test::RendererTest;
using testing_support::RgbaImage;

namespace {

class FinalRender : public RendererTest {
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        add(render_test::demoBox(folder));
        render_test::useDemoView(scene());
    }
};

struct PngSummary {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colourType = -1;
    int interlace = -1;
    std::vector<std::string> chunks;
};

uint32_t bigEndian(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | p[2] << 8 | p[3]; }

PngSummary readPngSummary(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PngSummary s;
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0)
        return s;
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const uint32_t length = bigEndian(&bytes[at]);
        const std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
        if (type == "IHDR" && length >= 13) {
            s.width = bigEndian(&bytes[at + 8]);
            s.height = bigEndian(&bytes[at + 12]);
            s.bitDepth = bytes[at + 16];
            s.colourType = bytes[at + 17];
            s.interlace = bytes[at + 20];
        }
        if (s.chunks.empty() || s.chunks.back() != type)
            s.chunks.push_back(type);
        at += 12 + size_t(length);
    }
    return s;
}

std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The view is left as it was: viewport, the view's frame, target, no tile,
// and once the render is over, no tile framebuffers.
void expectViewRestored(render::Renderer& r, int width, int height, bool tilesToCome = false)
{
    EXPECT_FALSE(r.viewFrame().tiled());
    EXPECT_FALSE(r.viewFrame().offscreen);
    EXPECT_EQ(r.viewFrame().width, width);
    EXPECT_EQ(r.viewFrame().height, height);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], width);
    EXPECT_EQ(viewport[3], height);
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(GLuint(bound), gl::viewTargetFramebuffer());
    if (!tilesToCome) {
        const render::RendererTestAccess access(r);
        EXPECT_EQ(access.tileBuffer().framebuffer, 0u);
        EXPECT_EQ(access.downsampleBuffer().framebuffer, 0u);
    }
}

// 125 x 75 is 1000 x 600 supersampled: with 256-pixel tiles that is four
// columns (the last 232 wide) and three rows (the last 88 high), the same
// shape as 1000 x 600 with 2048 tiles. The shadow mask, the background and
// the camera are each cut per tile, so every seam would show here.
TEST_F(FinalRender, TilesJoinWithoutSeams)
{
    setView(64, 48);
    for (bool transparent : {false, true}) {
        scene().transparentBackground = transparent;
        renderer->renderbufferLimitOverride = 0;
        std::vector<int> wholeProgress;
        const RgbaImage whole = finalRender(125, 75, [&](int p) { wholeProgress.push_back(p); });
        EXPECT_EQ(wholeProgress, std::vector<int>{0});

        renderer->renderbufferLimitOverride = 256;
        std::vector<int> progress;
        const RgbaImage tiled = finalRender(125, 75, [&](int p) { progress.push_back(p); });
        EXPECT_EQ(progress, (std::vector<int>{0, 8, 16, 25, 33, 41, 50, 58, 66, 75, 83, 91}));
        expectViewRestored(*renderer, 64, 48);

        const testing_support::ImageDifference d = testing_support::compareImages(tiled, whole, 2);
        if (d.shareOver > 0) {
            const std::string name = testing_support::outputDir() + (transparent ? "/tiles_transparent" : "/tiles");
            testing_support::savePng(name + ".tiled.png", tiled);
            testing_support::savePng(name + ".whole.png", whole);
        }
        EXPECT_EQ(d.shareOver, 0.0) << "transparent " << transparent << ": largest difference " << d.maxChannel;
        EXPECT_LT(d.mean, 0.05) << "transparent " << transparent;
    }
}

TEST_F(FinalRender, ProgressCountsTilesFromZero)
{
    renderer->renderbufferLimitOverride = 256;   // 64 x 64 is 512 x 512: 2 x 2 tiles
    std::vector<int> progress;
    (void)finalRender(64, 64, [&](int p) { progress.push_back(p); });
    EXPECT_EQ(progress, (std::vector<int>{0, 25, 50, 75}));
}

// The desktop program draws the live view between two tiles; the tiles
// must not notice, and the view must find everything as it left it.
TEST_F(FinalRender, AJobStepsTileByTileWithLiveFramesBetween)
{
    setView(64, 48);
    renderer->renderbufferLimitOverride = 256;   // 125 x 75: 4 x 3 tiles
    const RgbaImage straight = finalRender(125, 75);
    const RgbaImage live = liveFrame();

    render::FinalRenderJob job(*renderer, 125, 75);
    ASSERT_TRUE(job.started());
    EXPECT_EQ(job.tileCount(), 12);
    std::vector<int> progress;
    while (job.step()) {
        progress.push_back(job.percent());
        expectViewRestored(*renderer, 64, 48, job.tilesDone() < job.tileCount());
        EXPECT_EQ(liveFrame().rgba, live.rgba) << "the view between tiles " << job.tilesDone();
    }
    EXPECT_EQ(progress, (std::vector<int>{0, 8, 16, 25, 33, 41, 50, 58, 66, 75, 83, 91}));
    ASSERT_TRUE(job.finish()) << job.error();
    EXPECT_EQ(render_test::toImage(job.image()).rgba, straight.rgba);
}

// Cancelled at its second tile: nothing beside the target, the old file as
// it was, and the framebuffers gone.
TEST_F(FinalRender, ACancelledJobLeavesNoFileAndTheOldOneUntouched)
{
    renderer->renderbufferLimitOverride = 256;
    const std::string path = folder + "/out.png";
    testing_support::writeFile(path, std::string("old picture"));
    for (bool destroyedInstead : {false, true}) {
        {
            render::FinalRenderJob job(*renderer, 64, 64, path);
            ASSERT_TRUE(job.started()) << job.error();
            EXPECT_EQ(filesIn(folder).size(), 3u) << "the temporary file is made at once";
            ASSERT_TRUE(job.step());
            if (!destroyedInstead) {
                job.cancel();
                EXPECT_FALSE(job.step());
                EXPECT_FALSE(job.finish());
                expectViewRestored(*renderer, 64, 64);
            }
        }
        EXPECT_EQ(testing_support::readTextFile(path), "old picture");
        EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"cover.png", "out.png"}));
        expectViewRestored(*renderer, 64, 64);
    }
}

TEST_F(FinalRender, PngIsRgbOrRgbaWithNothingElse)
{
    struct Case {
        bool transparent;
        int colourType;
    } cases[] = {{false, 2}, {true, 6}};
    for (const Case& c : cases) {
        scene().transparentBackground = c.transparent;
        const std::string path = folder + "/out.png";
        std::string error;
        ASSERT_TRUE(renderer->renderToFile(path, 48, 32, {}, &error)) << error;
        expectViewRestored(*renderer, 64, 64);

        const PngSummary s = readPngSummary(path);
        EXPECT_EQ(s.width, 48u);
        EXPECT_EQ(s.height, 32u);
        EXPECT_EQ(s.bitDepth, 8);
        EXPECT_EQ(s.colourType, c.colourType);
        EXPECT_EQ(s.interlace, 0);
        EXPECT_EQ(s.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

        RgbaImage fromFile;
        ASSERT_TRUE(testing_support::loadPng(path, fromFile));
        const RgbaImage inMemory = finalRender(48, 32);
        EXPECT_EQ(fromFile.rgba, inMemory.rgba) << "the file holds the picture, top row first";
        if (c.transparent) {
            EXPECT_EQ(fromFile.at(0, 0)[3], 0);
            EXPECT_EQ(fromFile.at(47, 31)[3], 0);
        }
        EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"cover.png", "out.png"}));
    }
}

TEST_F(FinalRender, FailedWriteReportsAndKeepsTheOldFile)
{
    // A folder that does not exist: nothing is drawn or created.
    std::string error;
    EXPECT_FALSE(renderer->renderToFile(folder + "/missing/out.png", 32, 32, {}, &error));
    EXPECT_NE(error.find(folder + "/missing/out.png"), std::string::npos) << error;

    // A write that fails half way (the file-size limit stands in for a full
    // disk): the old picture stays and no partial file is left behind.
    const std::string path = folder + "/out.png";
    testing_support::writeFile(path, std::string("old picture"));
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 200;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    error.clear();
    const bool written = renderer->renderToFile(path, 64, 64, {}, &error);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(testing_support::readTextFile(path), "old picture");
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"cover.png", "out.png"}));
    expectViewRestored(*renderer, 64, 64);

    // And a write that succeeds replaces it.
    ASSERT_TRUE(renderer->renderToFile(path, 16, 16, {}, &error)) << error;
    EXPECT_EQ(readPngSummary(path).width, 16u);
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"cover.png", "out.png"}));
}

TEST_F(FinalRender, PngLibraryErrorsComeBackAsFailures)
{
    FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Noise does not compress, so the library's writes overflow the stream's
    // buffer and meet the full device.
    render::RenderedImage image;
    image.width = image.height = 256;
    image.pixels.resize(256 * 256 * 3);
    uint32_t state = 12345;
    for (uint8_t& b : image.pixels) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    std::string error;
    EXPECT_FALSE(image::writePng(full, image, &error));
    std::fclose(full);
    EXPECT_FALSE(error.empty());

    // A buffer smaller than its size claims is refused, not read past.
    image.pixels.resize(10);
    FILE* null = std::fopen("/dev/null", "wb");
    ASSERT_NE(null, nullptr);
    EXPECT_FALSE(image::writePng(null, image, &error));
    std::fclose(null);
}

TEST_F(FinalRender, SizesOutsideTheRangeAreRefused)
{
    std::string error;
    for (auto [w, h] : {std::pair{0, 16}, std::pair{16, 8193}}) {
        EXPECT_FALSE(renderer->renderToFile(folder + "/out.png", w, h, {}, &error)) << w << "x" << h;
        EXPECT_NE(error.find("outside"), std::string::npos) << error;
    }
    EXPECT_FALSE(renderer->renderToFile("", 16, 16, {}, &error));
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"cover.png"});
}

}  // namespace
