// Shapes through quillon-render: built from the command line, refused with a
// message that names the value, dressed with a full-cover spread, fitted to
// a picture's print size, stored in presets and re-measured by batch rows.
#include "CliHarness.h"

#include <zlib.h>

#include <array>
#include <cmath>
#include <fstream>
#include <regex>

using namespace cli_test;

namespace {

enum class Ink { Other, Back, Spine, Front, Bleed };

// The panels of the test spread: back red, spine green, front blue, bleed
// magenta; anything else (paper, shading to grey, the floor) is Other.
Ink inkOf(const uint8_t* p)
{
    const int r = p[0], g = p[1], b = p[2];
    if (r > 110 && b > 110 && g < r / 3 && g < b / 3)
        return Ink::Bleed;
    if (r > 90 && r > 3 * g && r > 3 * b)
        return Ink::Back;
    if (g > 90 && g > 3 * r && g > 3 * b)
        return Ink::Spine;
    if (b > 90 && b > 3 * r && b > 3 * g)
        return Ink::Front;
    return Ink::Other;
}

std::array<int, 5> countInks(const RgbaImage& image)
{
    std::array<int, 5> counts{};
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4)
        ++counts[size_t(inkOf(&image.rgba[i]))];
    return counts;
}

class CliShapes : public Cli {
protected:
    // A spread for a 6 x 9 in paperback of 320 cream pages with 0.125 in
    // bleed, at 4 pixels a millimetre.
    void writeSpread(const std::string& name)
    {
        const double bleed = 3.175, w = 152.4, h = 228.6, spine = 320 * 0.0025 * 25.4 + 0.5, ppm = 4;
        RgbaImage image;
        image.width = int(std::lround((2 * w + spine + 2 * bleed) * ppm));
        image.height = int(std::lround((h + 2 * bleed) * ppm));
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const double mx = x / ppm, my = y / ppm;
                const bool inBleed = mx < bleed || my < bleed || my > bleed + h || mx > bleed + 2 * w + spine;
                std::array<uint8_t, 4> c = inBleed                 ? std::array<uint8_t, 4>{230, 0, 230, 255}
                                           : mx < bleed + w         ? std::array<uint8_t, 4>{220, 20, 20, 255}
                                           : mx < bleed + w + spine ? std::array<uint8_t, 4>{20, 200, 20, 255}
                                                                    : std::array<uint8_t, 4>{20, 40, 230, 255};
                image.rgba.insert(image.rgba.end(), c.begin(), c.end());
            }
        ASSERT_TRUE(testing_support::savePng(dir + "/" + name, image));
    }

    // The preset with the model (and the camera's turn, which reads the
    // same attribute name) set to `degrees` about the vertical axis.
    void turnModel(const std::string& from, const std::string& to, int degrees)
    {
        std::string text = testing_support::readTextFile(dir + "/" + from);
        text = std::regex_replace(text, std::regex("rotateY=\"[^\"]*\""), "rotateY=\"" + std::to_string(degrees) + "\"");
        std::ofstream(dir + "/" + to) << text;
    }
};

TEST_F(CliShapes, TheListTheHelpAndBadShapesExitWithOne)
{
    RunResult list = run({"--list-shapes"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    for (const char* kind : {"box - ", "book - ", "dvd - ", "bluray - ", "cd - ", "card - ", "booklet - ", "poster - ",
                             "canvas - ", "can - "})
        EXPECT_NE(list.out.find(kind), std::string::npos) << kind;
    EXPECT_NE(list.out.find("    pages       2 to 3000"), std::string::npos) << list.out;
    EXPECT_NE(run({"--help"}).out.find("--shape KIND:MEASURES"), std::string::npos);

    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--shape", "crate:1x2x3", "-o", "a.png"}, "--shape 'crate:1x2x3': unknown shape kind 'crate' (kinds: box,"},
        {{"--shape", "box:0x270x50", "-o", "a.png"}, "box width 0 is outside 1 to 5000 mm"},
        {{"--shape", "book:6x9in,pages=lots", "-o", "a.png"}, "book pages 'lots' is not a number"},
        {{"--shape", "box:190x270x50", "--cover", "wrap=green.png", "-o", "a.png"},
         "a full-cover spread goes on a book made with --shape book:"},
        // 16 x 16 pixels cannot be the spread of a 6 x 9 in book.
        {{"--shape", "book:6x9in,pages=320,paper=cream", "--cover", "wrap=green.png", "-o", "a.png"},
         "mm book with a 26.92 mm spine and 3.175 mm bleed needs 338.1 x "},
        {{"--model", "box.3ds", "--cover", "fit=green.png", "-o", "a.png"}, "fitting to a picture needs a shape"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_RUN(run(c.arguments), 1, c.message);
        EXPECT_FALSE(fs::exists(dir + "/a.png"));
    }
}

// A shape renders, saves as its kind and measures, and the preset gives the
// same picture and the same bytes again.
TEST_F(CliShapes, AShapeRendersAndTravelsInAPreset)
{
    EXPECT_RUN(run({"--shape", "box:190x270x50", "--cover", "green.png", "--size", "128x128", "-o", "box.png",
                    "--save-preset", "box.preset"}),
               0, "");
    const RgbaImage first = load("box.png");
    int green = 0;
    for (size_t i = 0; i + 3 < first.rgba.size(); i += 4)
        green += greenish(&first.rgba[i]);
    EXPECT_GT(green, 128 * 128 / 10);

    const std::string saved = testing_support::readTextFile(dir + "/box.preset");
    EXPECT_NE(saved.find("<Shape kind=\"box\" width=\"190\" height=\"270\" depth=\"50\" edge=\"1.3\" finish=\"matte\"/>"),
              std::string::npos)
        << saved;
    EXPECT_RUN(run({"box.preset", "-o", "again.png", "--save-preset", "again.preset"}), 0, "");
    EXPECT_EQ(testing_support::readTextFile(dir + "/again.preset"), saved);
    EXPECT_EQ(testing_support::compareImages(first, load("again.png"), 0).shareOver, 0.0);

    // A stored shape out of range is a model that does not load, named as such.
    std::ofstream(dir + "/bad.preset") << std::regex_replace(saved, std::regex("width=\"190\""), "width=\"0\"");
    EXPECT_RUN(run({"bad.preset", "-o", "bad.png"}), 2, "box width 0 is outside 1 to 5000 mm");
    EXPECT_FALSE(fs::exists(dir + "/bad.png"));
}

// On the book only the front panel shows on the front, the spine panel on
// the spine, and no bleed anywhere.
TEST_F(CliShapes, ASpreadIsCutOntoBackSpineAndFront)
{
    writeSpread("spread.png");
    EXPECT_RUN(run({"--shape", "book:6x9in,pages=320,paper=cream,cover=soft", "--cover", "wrap=spread.png", "--size",
                    "256x256", "-o", "front.png", "--save-preset", "book.preset"}),
               0, "");
    const auto front = countInks(load("front.png"));
    EXPECT_GT(front[size_t(Ink::Front)], 256 * 256 / 20);
    EXPECT_EQ(front[size_t(Ink::Spine)], 0);
    EXPECT_EQ(front[size_t(Ink::Back)], 0);
    EXPECT_EQ(front[size_t(Ink::Bleed)], 0);

    // Turned one way the spine shows beside the front, the other way
    // beside the back; each panel only on its own part.
    const struct {
        int degrees;
        Ink beside, hidden;
    } turns[] = {{30, Ink::Front, Ink::Back}, {70, Ink::Back, Ink::Front}};
    for (const auto& t : turns) {
        SCOPED_TRACE(t.degrees);
        const std::string name = "turned" + std::to_string(t.degrees);
        turnModel("book.preset", name + ".preset", t.degrees);
        EXPECT_RUN(run({name + ".preset", "-o", name + ".png"}), 0, "");
        const auto turned = countInks(load(name + ".png"));
        EXPECT_GT(turned[size_t(Ink::Spine)], 300);
        EXPECT_GT(turned[size_t(t.beside)], 300);
        EXPECT_EQ(turned[size_t(t.hidden)], 0);
        EXPECT_EQ(turned[size_t(Ink::Bleed)], 0);
    }
}

// 1500 x 2400 pixels at 300 dpi make a 127 x 203.2 mm front.
TEST_F(CliShapes, FitToFrontPictureTakesItsPrintSize)
{
    RgbaImage art;
    art.width = 1500;
    art.height = 2400;
    art.rgba.assign(size_t(art.width) * art.height * 4, 200);
    ASSERT_TRUE(testing_support::savePng(dir + "/art.png", art));
    // pHYs after IHDR: 11811 pixels a metre in both directions, unit metre.
    {
        std::string bytes = testing_support::readTextFile(dir + "/art.png");
        std::string phys("\0\0\0\x09pHYs\0\0\x2e\x23\0\0\x2e\x23\x01", 17);
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(phys.data() + 4), 13);
        for (int s = 24; s >= 0; s -= 8)
            phys += char((crc >> s) & 0xFF);
        bytes.insert(33, phys);
        std::ofstream(dir + "/art.png", std::ios::binary) << bytes;
    }
    EXPECT_RUN(run({"--shape", "book:pages=200,cover=soft", "--cover", "fit=art.png", "--save-preset", "fit.preset"}), 0,
               "");
    const std::string saved = testing_support::readTextFile(dir + "/fit.preset");
    EXPECT_NE(saved.find("<Shape kind=\"book\" width=\"127\" height=\"203.2\" pages=\"200\""), std::string::npos)
        << saved;
}

// A batch of books with different page counts, each row re-measuring the
// one book; a bad row fails alone.
TEST_F(CliShapes, BatchRowsGiveTheirOwnMeasures)
{
    std::ofstream(dir + "/jobs.csv") << "name,shape,front\n"
                                        "thin,\"book:6x9in,pages=100\",green.png\n"
                                        "thick,\"book:6x9in,pages=900\",blue.png\n"
                                        "wrong,\"box:1x1x1\",blue.png\n"
                                        "bad,\"book:6x9in,pages=-3\",blue.png\n"
                                        "same,,green.png\n";
    RunResult r = run({"--shape", "book:6x9in,pages=320", "--batch", "jobs.csv", "--size", "96x96", "-o",
                       "out/{name}.png"});
    EXPECT_EQ(r.exitCode, 5) << r.err;
    EXPECT_NE(r.err.find("row 4, column \"shape\": the shape box:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("book pages -3 is outside 2 to 3000"), std::string::npos) << r.err;
    for (const char* name : {"thin", "thick", "same"})
        EXPECT_TRUE(fs::exists(dir + "/out/" + std::string(name) + ".png")) << name;
    EXPECT_GT(testing_support::compareImages(load("out/thin.png"), load("out/thick.png"), 8).shareOver, 0.01);

    std::ofstream(dir + "/nomodel.csv") << "name,shape\nx,box\n";
    EXPECT_RUN(run({"--demo", "--batch", "nomodel.csv", "-o", "out/{name}.png"}), 1,
               "new measures need a model made with --shape");
}

}  // namespace
