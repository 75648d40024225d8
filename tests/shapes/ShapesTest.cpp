// Shapes from their parameters: sizes, part names and how the artwork lies
// on each dressable part, over every kind and several sets of measures; the
// parser's refusals; fit to front picture and the full-cover spread.

#include "shapes/Geometry.h"
#include "shapes/ShapeParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using namespace shapes;

// Parses text that is expected to be valid. A refusal is recorded as a failure with the parser's
// message, and a default ShapeParams comes back so the test can go on. EXPECT is used since ASSERT
// works only in functions returning void.
ShapeParams parsed(const std::string& text)
{
    std::string error;
    std::optional<ShapeParams> p = parseShape(text, &error);
    EXPECT_TRUE(p) << text << ": " << error;
    return p ? *p : ShapeParams{};
}

// Collects the material names of meshes that have faces; an empty mesh shows nothing and does not
// count. Meshes sharing a material give one name, so the set tells which parts are visible, not
// how many meshes they use.
std::set<std::string> partNames(const Model& m)
{
    std::set<std::string> names;
    for (const Mesh& mesh : m.meshes)
        if (!mesh.faces.empty())
            names.insert(mesh.material);
    return names;
}

// Area of the texture-coordinate triangles of a material: signed (a part
// folded back over itself cancels out) and unsigned; and their extent.
struct UvCover {
    double signedArea = 0, area = 0;
    // The extent starts inside out, so the first point sets both corners. A mesh without faces
    // leaves it that way, and merging such a result with another changes nothing.
    V2 lo{1e9, 1e9}, hi{-1e9, -1e9};
};

// Sums over the faces of one mesh. The whole picture spans 0 to 1 both ways, so a part showing it
// once has area 1, and showing it twice gives 2.
UvCover uvCover(const Mesh& mesh)
{
    UvCover c;
    for (const Face& f : mesh.faces) {
        V2 a = mesh.uvs[f.a], b = mesh.uvs[f.b], d = mesh.uvs[f.c];
        // Half the cross product of two edges; its sign follows the winding. For (0,0), (1,0),
        // (0,1) it is (1 * 1 - 0 * 0) / 2 = 0.5, and with the last two corners swapped it is -0.5.
        double s = ((b.x - a.x) * (d.y - a.y) - (d.x - a.x) * (b.y - a.y)) / 2;
        c.signedArea += s;
        c.area += std::fabs(s);
        for (V2 p : {a, b, d}) {
            c.lo = {std::min(c.lo.x, p.x), std::min(c.lo.y, p.y)};
            c.hi = {std::max(c.hi.x, p.x), std::max(c.hi.y, p.y)};
        }
    }
    return c;
}

// One shape text and what building it must give. Sizes are in millimetres whatever unit the text
// uses, so 6x9in is expected as 152.4 by 228.6.
struct KindCase {
    const char* text;
    double width, height, depth;   // the world box, mm
    std::set<std::string> parts;
    double bevel = 0;              // how far a rounded part may stand inside its box
};

// Used for boxes and for canvases, which have the same six sides.
const std::set<std::string> BoxParts = {"front", "back", "left", "right", "top", "bottom"};
// The closed dvd, bluray and cd cases. The disc and the insides are expected only once a case is
// open.
const std::set<std::string> CaseParts = {"plastic", "case", "front", "spine", "back"};
const std::set<std::string> OpenCaseParts = {"plastic", "case",        "front",        "spine", "back",
                                             "disc",    "label",       "inside left", "inside right"};

// Each text goes through the parser and buildShape, then the model's box, part names and texture
// coordinates are checked. A new kind needs a row here for its measures to be covered.
TEST(Shapes, EveryKindHasItsMeasuresPartsAndArtworkOnceOnEachPart)
{
    // A book given by pages gets its thickness from the paper: pages times the paper constant,
    // plus 6.6 mm for a hard cover or 0.5 mm for a soft one.
    const double cream320 = 320 * CreamPaperMm;
    const std::vector<KindCase> cases = {
        {"box:190x270x50", 190, 270, 50, BoxParts},
        {"box:20x30x5,edge=0", 20, 30, 5, BoxParts},
        {"box:1x1x1", 1, 1, 1, BoxParts},
        {"box:1200x800x600mm,finish=gloss,edge=12", 1200, 800, 600, BoxParts},
        {"box:10x20x3cm", 100, 200, 30, BoxParts},
        {"book:160x240x36", 160, 240, 36, {"front", "spine", "back", "pages", "endpaper"}},
        {"book:6x9in,pages=320,paper=cream", 152.4, 228.6, cream320 + 6.6, {"front", "spine", "back", "pages", "endpaper"}},
        {"book:5x8in,pages=120,cover=soft", 127, 203.2, 120 * WhitePaperMm + 0.5, {"front", "spine", "back", "pages"}},
        {"book:210x297x4,cover=soft", 210, 297, 4, {"front", "spine", "back", "pages"}},
        {"book:6x9in,pages=320,paper=cream,wrap=yes", 152.4, 228.6, cream320 + 6.6,
         {"front", "spine", "back", "pages", "endpaper"}},
        {"dvd", 135, 190, 14, CaseParts},
        {"bluray", 128.5, 148, 12, CaseParts},
        {"cd:plastic=clear", 142, 125, 10, CaseParts},
        {"dvd:135x190x7,plastic=red", 135, 190, 7, CaseParts},
        {"card", 85, 55, 0.35, {"front", "back", "edge"}},
        {"card:3.5x2in,corner=3,finish=gloss", 88.9, 50.8, 0.35, {"front", "back", "edge"}},
        {"booklet:148x210x3", 148, 210, 3, {"front", "back", "pages"}},
        {"poster:594x841x0.2", 594, 841, 0.2, {"front", "back", "edge"}},
        {"canvas:400x500x38", 400, 500, 38, BoxParts},
        {"can", 66, 115, 66, {"base", "label", "lid"}, 0.05},
        {"can:100x40,label=40", 100, 40, 100, {"base", "label", "lid"}, 0.05},
        {"can:12x300,label=1", 12, 300, 12, {"base", "label", "lid"}, 0.05},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.text);
        const ShapeParams p = parsed(c.text);
        // parsed has already reported the failure; building an empty shape would only add noise.
        if (p.kind.empty())
            continue;
        const Model m = buildShape(p);
        V3 lo, hi;
        m.bounds(lo, hi);
        // The can is round: its box is the diameter only where a sample
        // falls on the axis, which the lathe's steps allow for.
        const double tolerance = 0.1 + c.bevel * c.width;
        // For the 66 mm can the tolerance is 0.1 + 0.05 * 66 = 3.4 mm; kinds with no bevel get 0.1
        // mm.
        EXPECT_NEAR(hi.x - lo.x, c.width, tolerance);
        EXPECT_NEAR(hi.y - lo.y, c.height, tolerance);
        EXPECT_NEAR(hi.z - lo.z, c.depth, tolerance);
        EXPECT_NEAR(lo.y, 0, 1e-9) << "stands on the floor";
        // Centring is asked for across the width; the position in depth is left open.
        EXPECT_NEAR(lo.x + hi.x, 0, 1e-6) << "centred across";
        EXPECT_EQ(partNames(m), c.parts);

        for (const MaterialLook& look : m.materials) {
            // Materials with other artwork have no picture that must appear exactly once.
            if (look.artwork.kind != ArtworkKind::Placeholder)
                continue;
            SCOPED_TRACE(look.name);
            // Collected over the meshes that share this material, so a part split into several
            // pieces is judged as one picture.
            UvCover cover;
            for (const Mesh& mesh : m.meshes)
                if (mesh.material == look.name) {
                    UvCover one = uvCover(mesh);
                    cover.signedArea += one.signedArea;
                    cover.area += one.area;
                    cover.lo = {std::min(cover.lo.x, one.lo.x), std::min(cover.lo.y, one.lo.y)};
                    cover.hi = {std::max(cover.hi.x, one.hi.x), std::max(cover.hi.y, one.hi.y)};
                }
            // Exactly once: the whole picture, nothing doubled or mirrored
            // back (a hardback's board edges fold a sliver of 0.1% over).
            if (p.word("wrap") != "yes") {
                // The area catches a doubled or missing piece, which the extent alone would miss.
                // Signed and unsigned area must agree up to the sign: a piece folded back adds to
                // one and takes from the other. Wrapped covers are left out because their parts
                // show panels of a larger picture, not the whole of it.
                EXPECT_NEAR(cover.area, 1, 0.01);
                EXPECT_NEAR(std::fabs(cover.signedArea), cover.area, 0.005);
                EXPECT_NEAR(cover.lo.x, 0, 1e-6);
                EXPECT_NEAR(cover.lo.y, 0, 1e-6);
                EXPECT_NEAR(cover.hi.x, 1, 1e-6);
                EXPECT_NEAR(cover.hi.y, 1, 1e-6);
            }
        }
    }
}

TEST(Shapes, OpenShapesShowTheirInsides)
{
    EXPECT_EQ(partNames(buildShape(parsed("dvd:open=120"))), OpenCaseParts);
    // Without a disc both "disc" and "label" go; the insides stay.
    EXPECT_EQ(partNames(buildShape(parsed("cd:open=30,disc=no"))),
              (std::set<std::string>{"plastic", "case", "front", "spine", "back", "inside left", "inside right"}));
    // Opening a book adds "inside" and "page" to the parts of a closed hardback.
    EXPECT_EQ(partNames(buildShape(parsed("book:160x240x36,open=50"))),
              (std::set<std::string>{"front", "spine", "back", "pages", "endpaper", "inside", "page"}));
}

// On a spread the front, spine and back take their own panels, side by
// side, and nothing of the bleed.
TEST(Shapes, ASpreadPutsEachPanelOnItsPart)
{
    const ShapeParams p = parsed("book:6x9in,pages=320,paper=cream,bleed=0.125in,wrap=yes,cover=soft");
    // The panel rectangles are fractions of the spread, stored as low x, low y, high x, high y.
    const SpreadLayout l = spreadLayout(p);
    const double spine = 320 * CreamPaperMm + 0.5;
    // Back, spine and front lie side by side, with the 0.125 in (3.175 mm) bleed added once at
    // each outer edge.
    EXPECT_NEAR(l.widthMm, 2 * 152.4 + spine + 2 * 3.175, 1e-9);
    EXPECT_NEAR(l.heightMm, 228.6 + 2 * 3.175, 1e-9);
    const Model m = buildShape(p);
    for (const Mesh& mesh : m.meshes) {
        // Parts such as the pages have no panel on the spread and are skipped.
        const double* r = mesh.material == "front" ? l.front : mesh.material == "spine" ? l.spine
                                                          : mesh.material == "back"    ? l.back
                                                                                       : nullptr;
        if (!r)
            continue;
        SCOPED_TRACE(mesh.material);
        UvCover c = uvCover(mesh);
        EXPECT_NEAR(c.lo.x, r[0], 1e-9);
        EXPECT_NEAR(c.hi.x, r[2], 1e-9);
        EXPECT_NEAR(c.lo.y, r[1], 1e-9);
        EXPECT_NEAR(c.hi.y, r[3], 1e-9);
        // With the extent already equal to the panel, a matching area shows that the part fills it
        // without gaps or overlap.
        EXPECT_NEAR(c.area, (r[2] - r[0]) * (r[3] - r[1]), 1e-3);
    }
    // The order is back, spine, front. Neighbours share an edge, so the small margin allows equal
    // values in a strict comparison.
    EXPECT_LT(l.back[2], l.spine[0] + 1e-12);
    EXPECT_LT(l.spine[2], l.front[0] + 1e-12);

    // The spread's aspect must match within the tolerance.
    const int h = 2400, w = int(std::round(h * l.widthMm / l.heightMm));
    EXPECT_EQ(spreadRefusal(p, w, h), "");
    // 1.5% too wide still passes, while the 10% below is refused.
    EXPECT_EQ(spreadRefusal(p, int(w * 1.015), h), "");
    // The message has to give the spine in millimetres, since the expected aspect depends on it.
    const std::string refusal = spreadRefusal(p, int(w * 1.1), h);
    EXPECT_NE(refusal.find("aspect"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("mm spine"), std::string::npos) << refusal;
    // A box has no spread, so the size that suits the book is refused too.
    EXPECT_NE(spreadRefusal(parsed("box"), w, h), "");
}

TEST(Shapes, FitToFrontPictureTakesThePrintSizeOrTheAspect)
{
    ShapeParams book = parsed("book:6x9in,pages=320,paper=cream,cover=soft");
    std::string error;
    // 1500 x 2400 pixels at 300 dpi.
    ASSERT_TRUE(fitToFrontPicture(book, 1500, 2400, 1500 / 300.0 * 25.4, 2400 / 300.0 * 25.4, &error)) << error;
    // 1500 / 300 = 5 in = 127 mm and 2400 / 300 = 8 in = 203.2 mm, replacing the 6x9 in of the
    // text.
    EXPECT_NEAR(book.value("width"), 127, 1e-9);
    EXPECT_NEAR(book.value("height"), 203.2, 1e-9);
    EXPECT_NEAR(bookThickness(book), 320 * CreamPaperMm + 0.5, 1e-9) << "the spine follows the pages";

    // Without a print size: the width stays and the aspect is the picture's.
    ShapeParams box = parsed("box:200x100x50");
    // The two zeros stand for an unknown print size. The height becomes 200 * 1500 / 1000 = 300
    // mm, and the depth is not touched.
    ASSERT_TRUE(fitToFrontPicture(box, 1000, 1500, 0, 0, &error)) << error;
    EXPECT_NEAR(box.value("width"), 200, 1e-9);
    EXPECT_NEAR(box.value("height"), 300, 1e-9);
    EXPECT_NEAR(box.value("depth"), 50, 1e-9);

    // A can's label wraps round it.
    ShapeParams can = parsed("can:66x115,label=100");
    ASSERT_TRUE(fitToFrontPicture(can, 2000, 1000, 200, 100, &error)) << error;
    // The 200 mm picture width is the circumference, so the diameter becomes 200 / Pi, about 63.66
    // mm. The picture height goes to the label, not to the can.
    EXPECT_NEAR(can.value("diameter"), 200 / Pi, 1e-6);
    EXPECT_NEAR(can.value("label"), 100, 1e-9);

    // A picture whose print size lies outside the ranges is refused, the
    // shape kept.
    ShapeParams card = parsed("card");
    EXPECT_FALSE(fitToFrontPicture(card, 100, 100, 5000, 5000, &error));
    EXPECT_NE(error.find("10 to 1000 mm"), std::string::npos) << error;
    EXPECT_NEAR(card.value("width"), 85, 1e-9);
}

TEST(Shapes, TheCanonicalTextParsesBackToTheSameShape)
{
    for (const char* text : {"box:190x270x50", "book:6x9in,pages=320,paper=cream", "book:160x240x36,open=40",
                             "bluray:open=90,plastic=clear,disc=no", "card:3.5x2in,corner=3", "can:53x133,label=120",
                             "canvas:0.5x0.7m"}) {
        const ShapeParams p = parsed(text);
        // The texts mix units, positional measures and named values. text() brings them to one
        // form, and parsing that form must give the same text again, so it can be stored in place
        // of what was typed.
        const ShapeParams again = parsed(p.text());
        EXPECT_EQ(again.text(), p.text()) << text;
        EXPECT_EQ(again.values.size(), p.values.size());
    }
    // Parameters not given are filled in with their defaults. Thickness is absent because the
    // pages decide it.
    EXPECT_EQ(parsed("book:6x9in,pages=320,paper=cream").text(),
              "book:width=152.4,height=228.6,pages=320,paper=cream,cover=hard,open=0,bleed=3.175,wrap=no");
    // Kind and unit are read without regard to case, and the unit after the last measure applies
    // to the ones before it: 1x2x3CM is 10, 20 and 30 mm.
    EXPECT_EQ(parsed("BOX:1x2x3CM").text(), "box:width=10,height=20,depth=30,edge=1.3,finish=matte");
}

TEST(Shapes, BadInputNamesTheValueAndWhatIsValid)
{
    // The message is the part that must occur in the error; text around it may change. Values are
    // quoted as typed, so 6m is reported as "6m" and not as 6000.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"crate:1x2x3", "unknown shape kind 'crate' (kinds: box, book, dvd, bluray, cd, card, booklet, poster, canvas, can)"},
        {"", "no shape kind (kinds: box"},
        {"box:0x270x50", "box width 0 is outside 1 to 5000 mm"},
        {"box:-5x270x50", "box width -5 is outside 1 to 5000 mm"},
        {"box:190x270x6000", "box depth 6000 is outside 1 to 5000 mm"},
        {"box:1x2x6m", "box depth 6m is outside 1 to 5000 mm"},
        {"box:190xabcx50", "box height 'abc' is not a number"},
        {"box:190x270x50furlong", "unknown unit 'furlong' (mm, cm or in)"},
        {"box:1x2x3x4", "box takes at most 3 measures (width, height, depth, edge, finish), not '1x2x3x4'"},
        {"box:190x270x50,colour=red", "box has no parameter 'colour' (its parameters: width, height, depth, edge, finish)"},
        {"box:finish=satin", "box finish 'satin' is not one of matte,gloss"},
        {"box:190x270x50,nan", "box: 'nan' is neither name=value nor the measures"},
        {"box:width=inf", "box width 'inf' is not a number"},
        {"book:6x9in,pages=320.5", "book pages '320.5' is not a whole number"},
        {"book:6x9in,pages=320,thickness=20", "book: give thickness or pages, not both"},
        {"book:6x9in,thickness=5", "too thin for a hardback (at least 10 mm; use cover=soft)"},
        {"book:6x9in,cover=soft,open=30", "only a hardback (cover=hard) opens"},
        {"dvd:open=200", "dvd open 200 is outside 0 to 180 degrees"},
        {"can:66x115,label=200", "can label 200 mm is taller than the can (height 115 mm)"},
    };
    for (const auto& c : cases) {
        // A new string for each case, so an earlier message cannot satisfy the search below.
        std::string error;
        EXPECT_FALSE(parseShape(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
    }
}

TEST(Shapes, TheListNamesEveryKindWithUnitsRangesAndDefaults)
{
    const std::string list = shapeListText();
    // Runs over shapeKinds(), so a kind added there must also appear in the list.
    for (const KindInfo& k : shapeKinds())
        EXPECT_NE(list.find(std::string(k.kind) + " - "), std::string::npos) << k.kind;
    // The spaces matter: a name is indented by four and padded to twelve columns.
    EXPECT_NE(list.find("    width       1 to 5000 mm, default 190; across the front"), std::string::npos) << list;
    EXPECT_NE(list.find("    paper       one of white,cream, default white"), std::string::npos) << list;
    EXPECT_NE(list.find("    open        0 to 180 degrees, default 0"), std::string::npos) << list;
}

}  // namespace
