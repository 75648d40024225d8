// Artwork that costs too much, as quillon-render meets it: a hostile cover
// fails alone, within its budget, with a message saying what to do, while
// the program's own memory stays where a plain render keeps it; in a batch
// the other rows still render. Vector artwork is drawn for the render's
// size, and an animated WebP shows its first frame.
#include "CliHarness.h"

#include "../image/AnimatedWebp.h"
#include "../image/HostileArtwork.h"

#include "image/ImageFiles.h"
#include "render/Renderer.h"

using namespace cli_test;

namespace {

const std::string PlainSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
                             "<rect width=\"100\" height=\"100\" fill=\"#00C800\"/></svg>\n";

class Artwork : public Cli {
protected:
    void SetUp() override
    {
        Cli::SetUp();
        testing_support::writeFile(dir + "/plain.svg", PlainSvg);
        testing_support::writeFile(dir + "/entities.svg", hostile_artwork::entityBlowUp());
        testing_support::writeFile(dir + "/morphology.svg", hostile_artwork::hugeMorphology());
        testing_support::writeFile(dir + "/filters.svg", hostile_artwork::manyFilterResults());
    }

    // The budgets the hostile files run into: small, so the test is quick.
    // Filling 64 MiB takes a few seconds of its own on a busy machine.
    const std::vector<std::string> timeBudget{"--max-artwork-seconds", "3", "--max-artwork-memory", "64"};
    const std::vector<std::string> memoryBudget{"--max-artwork-seconds", "60", "--max-artwork-memory", "64"};
};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Artwork, AHostileCoverFailsWithinItsBudgetAndTheProgramStaysSmall)
{
    const std::vector<std::string> render{"--model", "box.3ds", "--size", "256x256", "--quiet"};
    long plainPeak = 0;
    const RunResult plain =
        finishWithin(start(render + timeBudget + std::vector<std::string>{"--cover", "plain.svg", "-o", "plain.png"}),
                     120, &plainPeak);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_TRUE(greenish(load("plain.png").at(128, 128)));

    struct Case {
        const char* file;
        const std::vector<std::string>& budget;
        const char* message;
    } cases[] = {
        {"entities.svg", timeBudget, "quillon-render: cannot load cover image 'entities.svg': the entities its DOCTYPE declares "
                         "would expand to more than 4 MiB of text; refused without expanding them\n"},
        {"morphology.svg", timeBudget, "quillon-render: cannot load cover image 'morphology.svg': drawing it takes longer than "
                           "the 3 s allowed for one picture; allow more with --max-artwork-seconds S, or simplify "
                           "the artwork\n"},
        {"filters.svg", memoryBudget, "quillon-render: cannot load cover image 'filters.svg': drawing it needs more than the 64 MiB "
                        "of memory allowed for one picture; allow more with --max-artwork-memory MIB, or simplify "
                        "the artwork\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        long peak = 0;
        const auto started = std::chrono::steady_clock::now();
        const RunResult r = finishWithin(
            start(render + c.budget + std::vector<std::string>{"--cover", c.file, "-o", "hostile.png"}), 120, &peak);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_RUN(r, 2, c.message);
        EXPECT_FALSE(fs::exists(dir + "/hostile.png"));
        EXPECT_LT(peak, plainPeak + 64 * 1024) << "KiB; a plain SVG cover peaks at " << plainPeak;
        RecordProperty(std::string(c.file) + "Seconds", std::to_string(seconds));
        // Within the budget, with room for the program's own start and end.
        EXPECT_LT(seconds, 30.0);
    }
}

TEST_F(Artwork, ABatchRowOverItsBudgetFailsAloneAndTheOthersRender)
{
    testing_support::writeFile(dir + "/jobs.csv", "name,front\n"
                                                  "first,plain.svg\n"
                                                  "entities,entities.svg\n"
                                                  "morphology,morphology.svg\n"
                                                  "last,green.png\n");
    const RunResult r = finishWithin(start(std::vector<std::string>{"--model", "box.3ds", "--size", "256x256", "--batch",
                                                                    "jobs.csv", "-o", "out/{name}.png", "--quiet"} +
                                           timeBudget),
                                     240);
    EXPECT_EQ(r.exitCode, 5) << r.err;
    for (const char* row : {"first", "last"}) {
        ASSERT_TRUE(fs::exists(dir + "/out/" + row + ".png")) << row << "\n" << r.err;
        EXPECT_TRUE(greenish(load(std::string("out/") + row + ".png").at(128, 128))) << row;
    }
    for (const char* row : {"entities", "morphology"}) {
        EXPECT_FALSE(fs::exists(dir + "/out/" + row + ".png")) << row;
        EXPECT_NE(r.err.find("cannot load picture '" + std::string(row) + ".svg'"), std::string::npos)
            << row << "\n" << r.err;
    }
    EXPECT_NE(r.err.find("allow more with --max-artwork-seconds S"), std::string::npos) << r.err;
}

TEST_F(Artwork, AnAnimatedWebpCoverShowsItsFirstFrame)
{
    testing_support::writeFile(dir + "/spin.webp", animated_webp::solidFrames(16, 16, {0xFF00C800u, 0xFFE60000u}));
    const RunResult r = run({"--model", "box.3ds", "--cover", "spin.webp", "--size", "48x48", "-o", "spin.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("spin.webp\": warning: an animation of 2 frames; its first frame is used\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(greenish(load("spin.png").at(24, 24)));
}

}  // namespace

// Vector artwork is drawn as large as the supersampled render, no larger
// than the texture cap; a render larger than the artwork was drawn for draws
// it again, and raster pictures are left as they are.
class VectorArtSize : public testing_support::GlTest {};

TEST_F(VectorArtSize, ArtworkIsDrawnForTheRenderItServes)
{
    struct Case {
        int width, height, side;
    } sides[] = {{16, 16, 128}, {64, 48, 512}, {48, 300, 2400}, {1024, 512, 8192}, {8192, 8192, 8192}};
    for (const Case& c : sides)
        EXPECT_EQ(render::vectorArtSide(c.width, c.height), c.side) << c.width << " x " << c.height;

    const std::string folder = testing_support::makeTempDir("vector-size");
    testing_support::writeFile(folder + "/art.svg", PlainSvg);
    scene::Scene scene;
    ASSERT_TRUE(scene.backgroundImage.loadFromFile(folder + "/art.svg", 64));
    EXPECT_EQ(scene.backgroundImage.width, 64);
    EXPECT_EQ(scene.backgroundImage.vectorSide, 64);
    render::redrawVectorArt(scene, 32);
    EXPECT_EQ(scene.backgroundImage.width, 64) << "never drawn smaller again";
    render::redrawVectorArt(scene, 256);
    EXPECT_EQ(scene.backgroundImage.width, 256);
    EXPECT_TRUE(scene.backgroundImage.loaded);
    EXPECT_EQ(scene.backgroundImage.path, folder + "/art.svg");

    // The side a caller leaves open is the program's default.
    const int saved = image::defaultVectorSide();
    image::setDefaultVectorSide(100);
    image::Texture byDefault;
    ASSERT_TRUE(byDefault.loadFromFile(folder + "/art.svg"));
    image::setDefaultVectorSide(saved);
    EXPECT_EQ(byDefault.width, 100);
}
