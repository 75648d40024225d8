// quillon-render as a user runs it: every test starts the built program and
// looks at its exit code, its messages and the PNG files it writes.
#include "CliHarness.h"

#include "../image/HugeFixtures.h"
#include "image/ImageFiles.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <regex>
#include <unistd.h>

using namespace cli_test;

namespace {

TEST_F(Cli, HelpVersionAndTheModelList)
{
    RunResult help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: quillon-render [SCENE.preset] -o OUT.png [options]"), std::string::npos);
    EXPECT_NE(help.out.find("--turntable N"), std::string::npos);

    RunResult version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // rfind from position 0 can only match at the very start, so this tests the prefix.
    EXPECT_EQ(version.out.rfind("quillon-render ", 0), 0u) << version.out;

    RunResult list = run({"--list-models"});
    EXPECT_EQ(list.exitCode, 0);
    // Counts newlines, so an added heading or a last line left unended breaks the number just as a
    // model more or less does.
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 27);
    EXPECT_NE(list.out.find(" 8  Smartphone Black"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("26  Can"), std::string::npos);
}

// Bad arguments must be refused before a picture is written. The cases share one folder, so a file
// left behind by one would also fail the checks of those that follow.
TEST_F(Cli, UsageErrorsExitWithOne)
{
    struct Case {
        std::vector<std::string> arguments;
        // A fragment is enough to tell the cases apart, as "16..8192" does for a size of 8x8,
        // which is below the range.
        const char* message;
    } cases[] = {
        {{}, "no output file"},
        {{"-o"}, "'-o' needs a value"},
        {{"--bogus", "-o", "a.png"}, "unknown option '--bogus'"},
        {{"--size", "8x8", "-o", "a.png"}, "16..8192"},
        {{"--size", "64", "-o", "a.png"}, "WxH"},
        {{"--turntable", "0", "-o", "a.png"}, "--turntable"},
        {{"--background", "#12345", "-o", "a.png"}, "#RRGGBB"},
        {{"--transparent", "--background", "#ff0000", "-o", "a.png"}, "exclude each other"},
        {{"a.preset", "b.preset", "-o", "a.png"}, "only one preset"},
        {{"--cover", "green.png", "-o", "a.png"}, "no model to put it on"},
        {{"--model", "box.3ds", "--cover", "lid=green.png", "-o", "a.png"}, "has no part \"lid\""},
        {{"-o", "a.gif"}, "\"a.gif\" names no picture type that can be written; use .png, .jpg, .jpeg, .webp, .tif or .tiff"},
        {{"-o", "a"}, "\"a\" names no picture type"},
        {{"--transparent", "-o", "a.jpg"}, "JPEG has no transparency"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_RUN(run(c.arguments), 1, c.message);
        EXPECT_FALSE(fs::exists(dir + "/a.png"));
        EXPECT_FALSE(fs::exists(dir + "/a.jpg"));
    }
}

TEST_F(Cli, WithoutAPresetTheDefaultSceneRendersAtTheGivenSize)
{
    RunResult r = run({"-o", "plain.png", "--size", "64x48"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    PngInfo info = pngInfo(dir + "/plain.png");
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 48);
    EXPECT_EQ(info.bitDepth, 8);
    EXPECT_EQ(info.colourType, PNG_COLOR_TYPE_RGB);
    // The default background is white and has to reach both ends of the picture: (0, 0) is the
    // first pixel, (63, 47) the last of 64 x 48.
    RgbaImage image = load("plain.png");
    EXPECT_EQ(image.at(0, 0)[0], 255);
    EXPECT_EQ(image.at(63, 47)[2], 255);
    // Stderr is no terminal here: plain percent lines, first and last.
    EXPECT_NE(r.err.find("plain.png: 0%\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("plain.png: 100%\n"), std::string::npos) << r.err;

    RunResult quiet = run({"-o", "quiet.png", "--size", "16x16", "--quiet"});
    EXPECT_EQ(quiet.exitCode, 0);
    // With the progress lines gone nothing else may be left on stderr, warnings included.
    EXPECT_EQ(quiet.err, "");
}

TEST_F(Cli, APresetGivesSettingsAndSizeUnlessOverridden)
{
    testing_support::writeFile(dir + "/red.preset", std::string("<Scene>\n    <Quillon v=\"3\"/>\n"
                                                                "    <Background transparent=\"0\" colour=\"255\"/>\n"
                                                                "    <Render width=\"40\" height=\"30\"/>\n"
                                                                "</Scene>\n"));
    ASSERT_EQ(run({"red.preset", "-o", "red.png"}).exitCode, 0);
    PngInfo info = pngInfo(dir + "/red.png");
    EXPECT_EQ(info.width, 40);
    EXPECT_EQ(info.height, 30);
    // The preset stores the colour as one number with red in its lowest byte, so 255 comes out as
    // red 255 and green 0; read as RRGGBB it would be blue.
    const RgbaImage red = load("red.png");
    const uint8_t* corner = red.at(0, 0);
    EXPECT_EQ(corner[0], 255);
    EXPECT_EQ(corner[1], 0);

    // --size wins over the preset's Render element, so 32 x 20 replaces 40 x 30.
    ASSERT_EQ(run({"red.preset", "-o", "sized.png", "--size", "32x20"}).exitCode, 0);
    info = pngInfo(dir + "/sized.png");
    EXPECT_EQ(info.width, 32);
    EXPECT_EQ(info.height, 20);
}

TEST_F(Cli, CoversGoOnTheMainPartOrTheNamedOne)
{
    // The part list in the message gives the index of "front".
    RunResult listing = run({"--model", "box.3ds", "--cover", "99=green.png", "-o", "x.png"});
    // An index the box does not have is a usage error, so the run ends with 1 and lists the parts
    // on stderr.
    EXPECT_EQ(listing.exitCode, 1);
    std::smatch match;
    // The match points into listing.err, which has to stay alive and unchanged until the index is
    // copied out below.
    ASSERT_TRUE(std::regex_search(listing.err, match, std::regex(R"re((\d+) "front")re"))) << listing.err;
    const std::string frontIndex = match[1];

    struct Case {
        const char* what;
        std::vector<std::string> covers;
        // Whether the centre of the picture must be green: true where the cover lands on the
        // front, which the camera sees, false for the back.
        bool greenFront;
    } cases[] = {
        {"no cover", {}, false},
        {"main part", {"--cover", "green.png"}, true},
        {"part by name", {"--cover", "FRONT=green.png"}, true},
        {"part by index", {"--cover", frontIndex + "=green.png"}, true},
        {"another part", {"--cover", "back=green.png"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments{"--model", "box.3ds"};
        arguments.insert(arguments.end(), c.covers.begin(), c.covers.end());
        arguments.insert(arguments.end(), {"--size", "48x48", "-o", "cover.png", "--quiet"});
        RunResult r = run(arguments);
        // Each case writes the same cover.png, so a failed run must stop the test here, or the
        // picture of the case before would be judged.
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const RgbaImage image = load("cover.png");
        const uint8_t* centre = image.at(24, 24);
        EXPECT_EQ(greenish(centre), c.greenFront)
            << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);
        // The AND of the three is 255 only when each of them is, so this rejects a pure white
        // backdrop pixel but accepts, say, 250, 255, 255.
        EXPECT_NE(centre[0] & centre[1] & centre[2], 255) << "the model is in the picture";
    }
    // Its look, against the baseline (lighting and shadow may shift by a
    // few levels between drivers).
    ASSERT_EQ(run({"--model", "box.3ds", "--cover", "green.png", "--size", "48x48", "-o", "look.png"}).exitCode, 0);
    EXPECT_TRUE(testing_support::matchesBaseline(load("look.png"), "cli_box_cover", {8, 0.01, 1.0}));
}

TEST_F(Cli, BackgroundsTransparentColouredOrAPicture)
{
    ASSERT_EQ(run({"--model", "box.3ds", "--transparent", "--size", "32x32", "-o", "t.png"}).exitCode, 0);
    PngInfo info = pngInfo(dir + "/t.png");
    EXPECT_EQ(info.colourType, PNG_COLOR_TYPE_RGB_ALPHA);
    RgbaImage t = load("t.png");
    EXPECT_EQ(t.at(0, 0)[3], 0);
    EXPECT_EQ(t.at(16, 16)[3], 255);

    ASSERT_EQ(run({"--background", "#00FF00", "--size", "16x16", "-o", "c.png"}).exitCode, 0);
    EXPECT_EQ(pngInfo(dir + "/c.png").colourType, PNG_COLOR_TYPE_RGB);
    const RgbaImage coloured = load("c.png");
    const uint8_t* c = coloured.at(3, 3);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[1], 255);

    ASSERT_EQ(run({"--background", "blue.png", "--size", "16x16", "-o", "p.png"}).exitCode, 0);
    const RgbaImage picture = load("p.png");
    const uint8_t* p = picture.at(3, 3);
    EXPECT_LT(p[0], 10);
    EXPECT_GT(p[2], 245);
}

// Checks the round trip: the first run renders from arguments and saves them, the second renders
// from the saved file alone. Model, cover, background and size all have to be in the preset for
// the pixels to agree.
TEST_F(Cli, ASavedPresetRendersTheSamePictureAgain)
{
    RunResult first = run({"--model", "box.3ds", "--cover", "green.png", "--background", "#336699", "--size", "40x40",
                     "--save-preset", "scene.preset", "-o", "first.png"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string preset = testing_support::readTextFile(dir + "/scene.preset");
    EXPECT_NE(preset.find("<Quillon v=\"3\"/>"), std::string::npos);
    EXPECT_NE(preset.find("path=\"" + dir + "/box.3ds\""), std::string::npos) << "absolute, usable from anywhere";
    EXPECT_NE(preset.find("texPath=\"" + dir + "/green.png\""), std::string::npos);
    EXPECT_NE(preset.find("<Render width=\"40\" height=\"40\"/>"), std::string::npos);

    ASSERT_EQ(run({"scene.preset", "-o", "second.png"}).exitCode, 0);
    const auto difference = testing_support::compareImages(load("first.png"), load("second.png"), 0);
    // No tolerance: both runs draw the same scene with the same program, so not one component may
    // differ.
    EXPECT_EQ(difference.maxChannel, 0);

    // Saving alone needs no output picture.
    RunResult only = run({"--model", "box.3ds", "--save-preset", "only.preset"});
    EXPECT_EQ(only.exitCode, 0) << only.err;
    EXPECT_TRUE(fs::exists(dir + "/only.preset"));

    // Model files are read ahead of the GL on a thread of their own; the
    // scene still takes the models in the order given, library ones between.
    fs::copy_file(dir + "/box.3ds", dir + "/second.3ds");
    std::vector<std::string> order{"--model", "second.3ds", "--model", "box.3ds"};
    // The library stands in a models folder beside the program and may not have been generated;
    // the order is then checked with the two files only.
    const bool library = fs::exists(fs::path(program).parent_path() / "models");
    // Position 2 is just after the first option and its value, which puts the library model in the
    // middle: second.3ds, Vista Box, box.3ds.
    if (library)
        order.insert(order.begin() + 2, {"--model", "Vista Box"});
    order.insert(order.end(), {"--save-preset", "order.preset"});
    RunResult ordered = run(order);
    ASSERT_EQ(ordered.exitCode, 0) << ordered.err;
    const std::string saved = testing_support::readTextFile(dir + "/order.preset");
    std::vector<std::string> models;
    // Cuts out each Model tag up to its '>'. The search goes on from at + 1; from at itself it
    // would find the same tag for ever.
    for (size_t at = saved.find("<Model "); at != std::string::npos; at = saved.find("<Model ", at + 1))
        models.push_back(saved.substr(at, saved.find('>', at) - at));
    ASSERT_EQ(models.size(), library ? 3u : 2u) << saved;
    EXPECT_NE(models.front().find("second.3ds"), std::string::npos) << models.front();
    EXPECT_NE(models.back().find("box.3ds"), std::string::npos) << models.back();
}

TEST_F(Cli, TurntableNumbersItsFramesByTheTemplate)
{
    ASSERT_EQ(run({"--model", "box.3ds", "--turntable", "4", "--size", "32x32", "-o", "spin-{n}.png"}).exitCode, 0);
    for (int n = 0; n < 4; ++n) {
        PngInfo info = pngInfo(dir + "/spin-" + std::to_string(n) + ".png");
        EXPECT_TRUE(info.ok) << n;
        EXPECT_EQ(info.width, 32);
    }
    // The numbers start at 0, so the fourth frame is spin-3 and a spin-4 would be one too many.
    EXPECT_FALSE(fs::exists(dir + "/spin-4.png"));
    // A quarter turn shows the narrow side of the box.
    EXPECT_GT(testing_support::compareImages(load("spin-0.png"), load("spin-1.png"), 8).shareOver, 0.02);

    // The default scene is enough here, as only the names are looked at. {n:03} pads with zeros to
    // three digits, so frame 1 becomes 001.
    ASSERT_EQ(run({"--turntable", "2", "--size", "16x16", "-o", "pad-{n:03}.png", "--quiet"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(dir + "/pad-000.png"));
    EXPECT_TRUE(fs::exists(dir + "/pad-001.png"));
    // A template without {n} gets the number before the extension, or both frames would go to one
    // file. Two frames need one digit.
    ASSERT_EQ(run({"--turntable", "2", "--size", "16x16", "-o", "plain.png", "--quiet"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(dir + "/plain-0.png"));
    EXPECT_TRUE(fs::exists(dir + "/plain-1.png"));
}

TEST_F(Cli, InputsThatDoNotLoadExitWithTwoAndNameTheFile)
{
    // Files that exist but hold no model or picture get as far as the readers, unlike gone.obj and
    // gone.png, which fail because they are not there.
    testing_support::writeFile(dir + "/junk.3ds", std::string("not a model at all"));
    model_fixtures::writeBytes(dir + "/hostile.md2", model_fixtures::md2WrappingFrames(true));
    testing_support::writeFile(dir + "/other.preset", std::string("<Scene><Other v=\"3\"/></Scene>"));
    testing_support::writeFile(dir + "/lost.preset",
                               std::string("<Scene><Quillon v=\"3\"/><Model path=\"" + dir + "/gone.3ds\"/></Scene>"));
    testing_support::writeFile(dir + "/junk.png", std::string("not a picture at all"));
    // A text too long to build is refused before any font is looked for.
    testing_support::writeFile(dir + "/long.preset", "<Scene><Quillon v=\"3\"/><Model modelFont=\"Sans\" modelText=\"" +
                                                         std::string(1001, 'W') + "\" fontSystem=\"1\"/></Scene>");
    struct Case {
        std::vector<std::string> arguments;
        // The long text has 1001 characters, one over the limit of 1000, and its message quotes
        // just the first 40 followed by dots.
        std::string message;
    } cases[] = {
        {{"missing.preset"}, "cannot read preset 'missing.preset': No such file or directory"},
        {{"other.preset"}, "cannot read preset 'other.preset': not a Quillon scene"},
        {{"lost.preset"}, "preset 'lost.preset': 1 of 1 models could not be loaded"},
        {{"--model", "gone.obj"}, "cannot load model 'gone.obj': No such file or directory"},
        {{"--model", "junk.3ds"}, "cannot load model 'junk.3ds': Could not load file type"},
        {{"--model", "box.3ds", "--model", "junk.3ds"}, "cannot load model 'junk.3ds': Could not load file type"},
        {{"--model", "hostile.md2"}, "cannot load model 'hostile.md2': Could not load file type"},
        {{"--model", "Nope Box"}, "cannot load model 'Nope Box': no such file and no library model"},
        {{"--model", "box.3ds", "--cover", "gone.png"}, "cannot load cover image 'gone.png': No such file"},
        {{"--background", "gone.png"}, "cannot load background image 'gone.png'"},
        {{"--background", "junk.png"},
         "cannot load background image 'junk.png': not a readable image (" + image::imageFormatList() + ")"},
        {{"--model", "box.3ds", "--cover", "junk.png"},
         "cannot load cover image 'junk.png': not a readable image (" + image::imageFormatList() + ")"},
        {{"long.preset"}, "preset 'long.preset': 1 of 1 models could not be loaded (The text model \"" +
                              std::string(40, 'W') + "...\" cannot be built: the text has 1001 characters; at most "
                              "1000 are taken.)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> arguments = c.arguments;
        // Completes the arguments, so that the input is the one thing left to fail; without an
        // output file the exit code would be 1.
        arguments.insert(arguments.end(), {"--size", "16x16", "-o", "never.png"});
        EXPECT_RUN(run(arguments), 2, c.message);
        EXPECT_FALSE(fs::exists(dir + "/never.png"));
    }
}

TEST_F(Cli, OutputsThatCannotBeWrittenExitWithThree)
{
    // A folder with a picture's name exists but cannot be written as a file. Its message has to
    // differ from the one for a parent folder that is not there.
    fs::create_directories(dir + "/folder.png");
    EXPECT_RUN(run({"--size", "16x16", "-o", "nowhere/out.png"}), 3,
               "cannot write 'nowhere/out.png': the folder 'nowhere' does not exist");
    EXPECT_RUN(run({"--size", "16x16", "-o", "folder.png"}), 3, "cannot write 'folder.png': it is a folder");
    // Presets are outputs too and fail with the same exit code.
    EXPECT_RUN(run({"--save-preset", "nowhere/s.preset"}), 3, "cannot write 'nowhere/s.preset'");
}

// Each output type read back by another program (ImageMagick) gives the
// PNG's pixels: exactly for the lossless ones; JPEG at quality 95 without
// chroma subsampling stays within a few levels on average, with single
// components up to 40 off on the box's hard edges.
TEST_F(Cli, EveryOutputTypeHoldsThePngPixels)
{
    // Converts an output with ImageMagick and loads the result. PNG32 makes it write 8-bit RGBA,
    // with alpha even for an opaque picture. The quotes keep spaces in the folder's name from
    // splitting the shell command.
    auto decoded = [&](const std::string& name) {
        const std::string png = dir + "/" + name + ".im.png";
        const std::string command = "convert '" + dir + "/" + name + "' -depth 8 'PNG32:" + png + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return load(name + ".im.png");
    };
    // The reference is the PNG of the same pass, so each type is compared with a render that has
    // the same kind of background.
    for (bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "transparent" : "opaque");
        std::vector<std::string> scene = {"--model", "box.3ds", "--cover", "green.png", "--size", "64x48", "--quiet"};
        if (transparent)
            scene.push_back("--transparent");
        auto render = [&](const std::string& out) {
            std::vector<std::string> arguments = scene;
            arguments.insert(arguments.end(), {"-o", out});
            return run(arguments);
        };
        ASSERT_EQ(render("ref.png").exitCode, 0);
        const RgbaImage reference = load("ref.png");
        // The upper-case name checks that the type is chosen without regard to case.
        for (const char* name : {"out.webp", "out.tif", "out.TIFF"}) {
            SCOPED_TRACE(name);
            ASSERT_EQ(render(name).exitCode, 0);
            const RgbaImage back = decoded(name);
            EXPECT_EQ(back.width, 64);
            // Compares the whole buffers, so with the width checked above a wrong height fails
            // here too.
            EXPECT_EQ(back.rgba, reference.rgba);
        }
        // out.jpg is still there from the opaque pass, so only the refusal is checked here; that
        // no file appears is tested below under a name of its own.
        if (transparent) {
            EXPECT_RUN(render("out.jpg"), 1, "JPEG has no transparency");
            continue;
        }
        for (const char* name : {"out.jpg", "out.jpeg"}) {
            SCOPED_TRACE(name);
            ASSERT_EQ(render(name).exitCode, 0);
            const auto difference = testing_support::compareImages(decoded(name), reference, 8);
            EXPECT_LE(difference.maxChannel, 40);
            EXPECT_LE(difference.mean, 1.5);
            EXPECT_LE(difference.shareOver, 0.05);
        }
    }
    // A preset's transparent background refuses JPEG just the same, before
    // anything is drawn.
    testing_support::writeFile(dir + "/clear.preset", std::string("<Scene>\n    <Quillon v=\"3\"/>\n"
                                                                  "    <Background transparent=\"1\"/>\n</Scene>\n"));
    // The preset itself is readable, so this ends with 1 like other conflicting options, not with
    // 2. The conflict shows only once the preset has been read.
    EXPECT_RUN(run({"clear.preset", "-o", "clear.jpg"}), 1,
               "cannot write 'clear.jpg': JPEG has no transparency: write a transparent render as .png, .webp or .tif");
    EXPECT_FALSE(fs::exists(dir + "/clear.jpg"));
}

namespace {

// A PDF of two pages through cairo: the first all blue, the second all red.
void writeTwoPagePdf(const std::string& path)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 200, 200);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    // Ends the page. Without it the red would be painted over the blue and the file would have a
    // single, red page.
    cairo_show_page(cr);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_show_page(cr);
    // The context holds a reference to the surface, so it goes first; dropping the last reference
    // finishes the surface and completes the file.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// How sharp the picture is inside the box from (x0, y0) to (x1, y1): the
// mean of the largest tenth of the luminance steps between neighbours.
double edgeContrast(const RgbaImage& image, int x0, int y0, int x1, int y1)
{
    // The weights add up to 1, so brightness stays within 0 to 255 and a step from black to white
    // counts as 255.
    auto luma = [&](int x, int y) {
        const uint8_t* p = image.at(x, y);
        return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    };
    std::vector<double> steps;
    // Each pixel is compared with its right and lower neighbour and the larger step kept. That
    // reads column x1 and row y1 as well, so both have to lie inside the picture.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            steps.push_back(std::max(std::abs(luma(x + 1, y) - luma(x, y)), std::abs(luma(x, y + 1) - luma(x, y))));
    // Largest steps first, so the mean covers the edges of the letters and is not watered down by
    // the flat areas between them.
    std::sort(steps.begin(), steps.end(), std::greater<>());
    // The box has to hold at least ten pixels, or top is 0 and there is nothing to divide by. The
    // 512 x 512 box used below gives 262144 steps, of which 26214 count.
    const size_t top = steps.size() / 10;
    double sum = 0;
    for (size_t i = 0; i < top; ++i)
        sum += steps[i];
    return sum / double(top);
}

}  // namespace

TEST_F(Cli, APdfCoverShowsItsFirstPage)
{
    writeTwoPagePdf(dir + "/cover.pdf");
    RunResult r = run({"--model", "box.3ds", "--cover", "cover.pdf", "--size", "48x48", "-o", "pdf.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const RgbaImage picture = load("pdf.png");
    const uint8_t* centre = picture.at(24, 24);
    // Lighting changes the level of the cover's colour, so blue only has to lead red by more than
    // 60 instead of being 255.
    EXPECT_GT(centre[2], centre[0] + 60) << "blue, the first page, not red";
}

// Small type on a cover: the SVG is drawn at the texture's full size, so its
// letters stay crisp where the same artwork exported at 512 pixels (what a
// designer might have sent as PNG) is magnified and soft.
TEST_F(Cli, AnSvgCoverIsSharperThanItsPngExport)
{
    // The artwork is 512 units square, so the export at 512 pixels has one pixel per unit and
    // leaves the 8-unit type just eight pixels to the em.
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"512\" height=\"512\">\n"
                      "<rect width=\"512\" height=\"512\" fill=\"white\"/>\n";
    // Baselines lie 10 units apart, the first at y = 10, the second at 20, which covers the front
    // with narrow lines and gives plenty of edges to measure.
    for (int line = 0; line < 52; ++line)
        svg += "<text x=\"4\" y=\"" + std::to_string(10 + line * 10) +
               "\" font-family=\"DejaVu Sans\" font-size=\"8\">Line " + std::to_string(line) +
               ": Quillon renders small type on a box cover, crisp from edge to edge of the front</text>\n";
    svg += "</svg>\n";
    testing_support::writeFile(dir + "/art.svg", svg);
    const std::string export512 = "rsvg-convert -w 512 -h 512 -o '" + dir + "/art.png' '" + dir + "/art.svg'";
    ASSERT_EQ(std::system(export512.c_str()), 0) << export512;
    // Straight at the front, close enough that it fills most of the view.
    testing_support::writeFile(dir + "/close.preset",
                               std::string("<Scene>\n    <Quillon v=\"3\"/>\n"
                                           "    <Camera fov=\"60\" perspective=\"2\" cameraDistance=\"2.1\" "
                                           "rotateX=\"0\" rotateY=\"0\" translateX=\"0\" translateY=\"0\"/>\n"
                                           "    <Render width=\"1024\" height=\"1024\"/>\n</Scene>\n"));
    // Only the cover differs between the two renders. Camera and size come from the preset, the
    // model from the command line, as the preset has none.
    for (const char* cover : {"art.svg", "art.png"}) {
        RunResult r = run({"close.preset", "--model", "box.3ds", "--cover", cover, "-o",
                           std::string(cover) + ".render.png", "--quiet"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    const RgbaImage fromSvg = load("art.svg.render.png"), fromPng = load("art.png.render.png");
    // Takes the middle half of the 1024-pixel picture in each direction, 256 to 768, so that the
    // text is measured and not the outline of the box against the backdrop.
    const double svgContrast = edgeContrast(fromSvg, 256, 256, 768, 768);
    const double pngContrast = edgeContrast(fromPng, 256, 256, 768, 768);
    // Puts the values into the test report, where they can be followed even while the test passes.
    RecordProperty("svgEdgeContrast", std::to_string(svgContrast));
    RecordProperty("pngEdgeContrast", std::to_string(pngContrast));
    std::printf("edge contrast on the text: SVG %.1f, 512-pixel PNG %.1f\n", svgContrast, pngContrast);
    EXPECT_GT(svgContrast, pngContrast * 1.5);
}

TEST_F(Cli, TheDemoAlwaysRenders)
{
    RunResult r = run({"--demo", "--size", "48x48", "-o", "demo.png", "--quiet"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const RgbaImage demo = load("demo.png");
    const uint8_t* centre = demo.at(24, 24);
    // The demo gets no model on the command line, so a centre that is not pure white is the sign
    // that it brought something to draw.
    EXPECT_NE(centre[0] & centre[1] & centre[2], 255);
}

}  // namespace

// A transparent render is the scene without its backdrop: laid over any
// colour it must give the render made with that background colour, shadow
// and reflection included. Tolerance: 2 levels in the worst pixel (the
// alpha channel is stored in 8 bits, so colour over a backdrop rounds twice)
// and a mean below 0.1.
TEST_F(Cli, TransparentRendersCompositeToTheRenderOverAnyColour)
{
    // The models below are asked for by their library names, so without the library the test is
    // skipped instead of failing.
    if (!fs::exists(fs::path(program).parent_path() / "models"))
        GTEST_SKIP() << "the model library was not generated";
    for (const char* model : {"DVD Case 1", "Vista Box", "Smartphone Black"}) {
        SCOPED_TRACE(model);
        ASSERT_EQ(run({"--model", model, "--cover", "green.png", "--size", "120x120", "--transparent", "-o", "t.png"})
                      .exitCode,
                  0);
        const RgbaImage transparent = load("t.png");
        // Made a string so that the text is compared and not the address.
        if (std::string(model) == "DVD Case 1") {
            // The cover lies under the clear sleeve in the middle of the shot.
            for (int y = 50; y < 70; ++y)
                for (int x = 50; x < 70; ++x)
                    ASSERT_EQ(transparent.at(x, y)[3], 255) << x << ", " << y;
        }
        // One transparent render is laid over both backdrops, a middle grey and a dark blue, so a
        // wrong alpha that happens to fit one can still show on the other.
        for (std::array<uint8_t, 3> backdrop : {std::array<uint8_t, 3>{128, 128, 128}, {20, 24, 40}}) {
            // Room for '#', six digits and the closing zero: {20, 24, 40} becomes #141828.
            char colour[8];
            std::snprintf(colour, sizeof colour, "#%02X%02X%02X", backdrop[0], backdrop[1], backdrop[2]);
            SCOPED_TRACE(colour);
            ASSERT_EQ(run({"--model", model, "--cover", "green.png", "--size", "120x120", "--background", colour, "-o",
                           "c.png"})
                          .exitCode,
                      0);
            const RgbaImage coloured = load("c.png");
            double worst = 0, sum = 0;
            for (size_t i = 0; i < transparent.rgba.size(); i += 4) {
                const double a = transparent.rgba[i + 3] / 255.0;
                for (int k = 0; k < 3; ++k) {
                    // The stored colour is not yet multiplied by alpha, so that happens here. A
                    // black shadow pixel with alpha 51 covers a fifth: over grey 128 it gives 0 +
                    // 128 * 0.8 = 102.4.
                    const double over = transparent.rgba[i + k] * a + backdrop[size_t(k)] * (1 - a);
                    const double d = std::abs(over - coloured.rgba[i + k]);
                    worst = std::max(worst, d);
                    sum += d;
                }
            }
            EXPECT_LE(worst, 2.0);
            // The mean is over colour components, alpha left out: 120 x 120 pixels make 57600
            // bytes, or 43200 components, so the differences may add up to 4320.
            EXPECT_LE(sum / (transparent.rgba.size() / 4 * 3), 0.1);
        }
    }
}

// Standard output is for data: the console lines the core prints go to
// standard error, and --quiet silences them with the progress.
TEST_F(Cli, StandardOutputStaysEmptyWhileRendering)
{
    const RunResult loud = run({"--model", "box.3ds", "--size", "32x32", "-o", "loud.png"});
    EXPECT_EQ(loud.exitCode, 0) << loud.err;
    EXPECT_EQ(loud.out, "");
    // The core's line has to turn up here, which shows that it was sent to stderr and not simply
    // dropped.
    EXPECT_NE(loud.err.find("unloading model"), std::string::npos) << loud.err;
    EXPECT_NE(loud.err.find("100"), std::string::npos) << "progress: " << loud.err;

    const RunResult quiet = run({"--quiet", "--model", "box.3ds", "--size", "32x32", "-o", "quiet.png"});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
}

// Where Mesa's usual cache folder cannot be made (here: below a file), the
// program keeps the compiled programs in a folder of its own under TMPDIR
// instead of letting Mesa turn the cache off and compile everything on every
// start, and Mesa's complaint stays off stderr.
TEST_F(Cli, AnUnusableShaderCacheFolderIsReplacedByOneUnderTmpdir)
{
    // Each of these already decides where Mesa keeps its cache or whether it has one, so the
    // fallback would not come into play.
    for (const char* chosen : {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR", "MESA_SHADER_CACHE_DISABLE",
                               "MESA_GLSL_CACHE_DISABLE"})
        if (std::getenv(chosen))
            GTEST_SKIP() << chosen << " is set: the cache is as the user chose";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the program starts. Not even root can make a folder below a plain file, whereas a
    // write-protected folder would not stop root.
    std::ofstream(dir + "/not-a-folder") << "x";
    const std::string temporary = dir + "/tmp";
    fs::create_directories(temporary);
    // start() and finish() stand in for run() because the environment has to be given too. TMPDIR
    // points into the test's folder, so the replacement is looked for there and not in the
    // system's temporary folder.
    const RunResult result = finish(start({"--quiet", "--model", "box.3ds", "--size", "32x32", "-o", "cached.png"},
                                          {"XDG_CACHE_HOME=" + dir + "/not-a-folder/cache", "TMPDIR=" + temporary}));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The name carries the user's id, which keeps users who share a TMPDIR apart. The inner folder
    // is the one Mesa makes below the cache folder it is given, so finding it shows that the
    // replacement is in use.
    EXPECT_TRUE(fs::is_directory(temporary + "/quillon-shader-cache-" + std::to_string(getuid()) +
                                 "/mesa_shader_cache"));
}

// A preset made from the library names the library below the program
// folder, so a copy of the program elsewhere renders it to the same pixels,
// and saving it again there gives the same file.
TEST_F(Cli, PresetsTravelWithTheProgramFolder)
{
    const fs::path installed = fs::path(program).parent_path();
    if (!fs::exists(installed / "models" / "software_boxes"))
        GTEST_SKIP() << "the model library was not generated";
    const fs::path first = fs::path(dir) / "first-install", second = fs::path(dir) / "second-install";
    fs::create_directories(first / "models");
    // Takes along only what this render uses: one family of models, the textures and the program.
    fs::copy(installed / "models" / "software_boxes", first / "models" / "software_boxes", fs::copy_options::recursive);
    fs::copy(installed / "textures", first / "textures", fs::copy_options::recursive);
    fs::copy_file(program, first / "quillon-render");

    // run() starts the file that program names, so changing it sends the next calls to the copy;
    // the old value is kept to be put back.
    const std::string saved = program;
    program = (first / "quillon-render").string();
    ASSERT_EQ(run({"--model", "Vista Box", "--cover", "back=green.png", "--size", "64x64", "--save-preset",
                   "box.preset", "-o", "first.png"})
                  .exitCode,
              0);
    // Moved, not copied, so a path that still led to the first folder would find nothing there.
    fs::rename(first, second);
    program = (second / "quillon-render").string();
    // The 64 x 64 size comes from the preset. The cover green.png lies outside the program's
    // folder and did not move with it.
    const RunResult moved = run({"box.preset", "--save-preset", "again.preset", "-o", "second.png"});
    program = saved;
    ASSERT_EQ(moved.exitCode, 0) << moved.err;

    const std::string preset = testing_support::readTextFile(dir + "/box.preset");
    // The library model's path is relative to the program folder and written with backslashes; the
    // doubled ones here are C++ escapes.
    EXPECT_NE(preset.find("path=\".\\models\\software_boxes\\Box01.3DS\""), std::string::npos) << preset;
    EXPECT_EQ(preset.find("first-install"), std::string::npos) << preset;
    // The whole text has to agree, so loading and saving again may neither turn the relative path
    // into an absolute one nor reorder anything.
    EXPECT_EQ(testing_support::readTextFile(dir + "/again.preset"), preset);
    const RgbaImage a = load("first.png"), b = load("second.png");
    EXPECT_EQ(a.rgba, b.rgba);
}

namespace {

// Files that declare huge pictures, as the background: each ends in a clear
// refusal or a reduced picture, and the program's peak memory stays within
// the budget above what the same render with a small picture takes.
TEST_F(Cli, HugeDeclaredPicturesStayWithinTheMemoryBudget)
{
    // At 16383 x 16383 pixels, four bytes each already make about 1 GiB, twice what a picture may
    // take, so a reader that unpacks the whole picture goes over the budget.
    model_fixtures::writeBytes(dir + "/flat.webp", fixtures::losslessWebpDeclaring(16383, 16383, false));
    model_fixtures::writeBytes(dir + "/clear.webp", fixtures::losslessWebpDeclaring(16383, 16383, true));
    model_fixtures::writeBytes(dir + "/progressive.jpg", fixtures::jpegDeclaring(16384, 16384, true));
    model_fixtures::writeBytes(dir + "/deflate.tif", fixtures::deflateTiff(16384, 16384, 16));
    // The yardstick: the same size and option with a small picture, so what a case needs beyond
    // this peak is due to its background.
    const RunResult usual = run({"--size", "64x64", "--background", "green.png", "-o", "usual.png"});
    ASSERT_EQ(usual.exitCode, 0) << usual.err;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps a shadow byte for every eight the program uses,
    // and redzones round its allocations.
    const long budgetKiB = 512 * 1024 * 5 / 4;
#else
    // In KiB, like the measured peaks: 524288, the 512 MiB named in the message. The sanitizer's
    // branch adds a quarter and gets 655360; its shadow bytes alone take half of that extra.
    const long budgetKiB = 512 * 1024;
#endif
    struct Case {
        const char* file;
        // 2 for a picture that is refused, 0 for one that is read at a reduced size. The TIFF
        // declares as many pixels as the JPEG and still has to come through.
        int exitCode;
        std::string message;
    } cases[] = {
        {"flat.webp", 2,
         "cannot load background image 'flat.webp': 16383 x 16383 pixels would need 3.09 GiB to read, more than the "
         "512 MiB a picture may take (--max-artwork-memory raises it)"},
        {"clear.webp", 2, "cannot load background image 'clear.webp': 16383 x 16383 pixels would need"},
        {"progressive.jpg", 2, "cannot load background image 'progressive.jpg': 16384 x 16384 pixels would need"},
        {"deflate.tif", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult r = run({"--size", "64x64", "--background", c.file, "-o", "out.png"});
        EXPECT_RUN(r, c.exitCode, c.message);
        // Holds for the refused pictures too, so their size has to be judged before memory for the
        // pixels is taken.
        EXPECT_LE(r.peakKiB, usual.peakKiB + budgetKiB) << "usual peak " << usual.peakKiB << " KiB";
        if (c.exitCode == 0) {
            // The reduced picture is the background: its light part fills
            // the right of the frame.
            const RgbaImage out = load("out.png");
            // (48, 32) is the middle of the right half of the 64 x 64 frame. The tolerance of 12
            // leaves room for what reducing and drawing do to the colour.
            const uint8_t* p = out.at(48, 32);
            EXPECT_NEAR(p[0], 220, 12);
            EXPECT_NEAR(p[1], 160, 12);
            EXPECT_NEAR(p[2], 90, 12);
        }
    }
}

}  // namespace
