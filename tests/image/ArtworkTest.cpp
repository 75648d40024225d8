// Vector artwork drawn by the helper process within the artwork limits: the
// entity count that refuses a blow-up before parsing, the reply the helper
// hands back, files over their budget, references that stay outside, and
// the first frame of an animated WebP.

#include "image/ArtworkLimits.h"
#include "image/ArtworkProcess.h"
#include "image/DecodedImage.h"
#include "image/ImageFiles.h"
#include "support/GlTest.h"

#include "AnimatedWebp.h"
#include "HostileArtwork.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <limits>

namespace {

// Passes the string's own buffer and its size() to the counter, so no copy is made and the length
// does not depend on a terminating zero.
uint64_t expansionOf(const std::string& svg)
{
    return image::svgEntityExpansion(reinterpret_cast<const uint8_t*>(svg.data()), svg.size());
}

// Rows are stored bottom first, so yFromTop is flipped before indexing: in a 100 x 50 picture, x =
// 10 and yFromTop = 10 select row 39 and byte (39 * 100 + 10) * 4 = 15640. There is no range
// check, four bytes per pixel are assumed, and the pointer is good only while img keeps its
// pixels.
const uint8_t* pixel(const image::DecodedImage& img, int x, int yFromTop)
{
    return img.pixels.data() + (size_t(img.height - 1 - yFromTop) * size_t(img.width) + size_t(x)) * 4;
}

// The limits of the process for the length of a test.
class LimitsFor {
public:
    // The old limits are saved in the initialiser list, before the body replaces them; reading
    // them any later would save the new ones.
    LimitsFor(std::size_t memory, double seconds) : saved_(image::artworkLimits())
    {
        image::setArtworkLimits({memory, seconds});
    }
    // Runs on every way out of the scope, including the early return of a failed ASSERT, so the
    // limits do not leak into later tests.
    ~LimitsFor() { image::setArtworkLimits(saved_); }

private:
    image::ArtworkLimits saved_;
};

// One decode attempt as the tests see it: failure is what decodeFailure() gives afterwards, err is
// the text captured from the error stream, and seconds is wall-clock time.
struct Decoded {
    bool ok = false;
    image::DecodedImage img;
    std::string failure;
    std::string err;
    double seconds = 0;
};

// Writes the text to a file first because the decoder under test takes a path. The clock starts
// after the write, so seconds covers the decoding and the handling of the capture, not the
// creation of the file.
Decoded decodeSvgText(const std::string& dir, const std::string& name, const std::string& text, int side)
{
    testing_support::writeFile(dir + "/" + name, text);
    Decoded d;
    const auto start = std::chrono::steady_clock::now();
    // GoogleTest allows one stderr capture at a time, so this must be paired with
    // GetCapturedStderr before anything else captures.
    testing::internal::CaptureStderr();
    d.ok = image::decodeImageFile(dir + "/" + name, d.img, side);
    d.err = testing::internal::GetCapturedStderr();
    d.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    d.failure = image::decodeFailure();
    return d;
}

}  // namespace

TEST(SvgEntities, ExpansionIsCountedWithoutExpanding)
{
    // Each level repeats the one below ten times: l0 is 3 bytes, l1 30, l2 300 and l3 3000. The
    // body uses l3 twice, which gives the 6000 expected below.
    const std::string laughs = "<!DOCTYPE svg [<!ENTITY l0 \"lol\">"
                               "<!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;\">"
                               "<!ENTITY l2 \"&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;\">"
                               "<!ENTITY l3 \"&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;\">]><svg>&l3;&l3;</svg>";
    // The expected number is the bytes that declared entities add where they are used. Predefined,
    // numeric and undeclared references count as 0, so "&#97;&b;&a;" with a = "xy" gives 2. A
    // parameter entity of 10 bytes used twice gives 20, and a cycle gives the largest uint64_t
    // instead of looping.
    struct Case {
        const char* name;
        std::string svg;
        uint64_t expansion;
    } cases[] = {
        {"no DOCTYPE", "<svg xmlns=\"http://www.w3.org/2000/svg\">&amp;&#65;</svg>", 0},
        {"a DOCTYPE without declarations", "<!DOCTYPE svg PUBLIC \"a\" \"b\"><svg>&amp;</svg>", 0},
        // Six of the seven namespaces used once each.
        {"a drawing program's namespaces", hostile_artwork::namespaceEntities(), 38 + 42 + 31 + 26 + 28 + 35},
        {"the blow-up", hostile_artwork::entityBlowUp(), uint64_t(100000) * 3000},
        {"entities within entities", laughs, 2 * 3000},
        {"a character reference and undeclared names", "<!DOCTYPE s [<!ENTITY a \"xy\">]><s>&#97;&b;&a;</s>", 2},
        {"a '>' and a ']' inside a value", "<!DOCTYPE s [<!ENTITY a \"]>]>\"><!ENTITY b \"12345\">]><s>&b;&a;</s>",
         5 + 4},
        {"a comment that declares nothing", "<!DOCTYPE s [<!-- <!ENTITY a \"12345\"> --><!ENTITY a \"1\">]><s>&a;</s>",
         1},
        {"a parameter entity used in the subset", "<!DOCTYPE s [<!ENTITY % p \"0123456789\">%p;%p;]><s/>", 20},
        {"an entity that names itself", "<!DOCTYPE s [<!ENTITY a \"x&b;\"><!ENTITY b \"&a;\">]><s>&a;</s>",
         std::numeric_limits<uint64_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expansionOf(c.svg), c.expansion);
    }
}

TEST(ArtworkReply, TakesAWholeReplyInAnyPiecesAndNothingElse)
{
    // 24 bytes, four for each of 3 x 2 pixels. They start at 1 because a zero byte would end the
    // literal when it becomes a std::string.
    const std::string pixels = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14"
                               "\x15\x16\x17\x18";
    const std::string good = image::ArtworkReply::header(3, 2) + pixels;
    // Different piece sizes move the cuts to different places in the header and pixels; the last
    // size delivers everything in one call.
    for (size_t piece : {size_t(1), size_t(5), size_t(12), good.size()}) {
        SCOPED_TRACE(piece);
        // The argument is the side asked for: a width of 3 passes here, while the "wider than
        // asked" case below is refused at 4.
        image::ArtworkReply reply(3);
        for (size_t at = 0; at < good.size(); at += piece)
            ASSERT_TRUE(reply.feed(reinterpret_cast<const uint8_t*>(good.data()) + at,
                                   std::min(piece, good.size() - at)));
        ASSERT_TRUE(reply.complete());
        const image::DecodedImage img = reply.take();
        EXPECT_EQ(img.width, 3);
        EXPECT_EQ(img.height, 2);
        EXPECT_EQ(img.format, GLenum(GL_RGBA));
        EXPECT_EQ(std::string(img.pixels.begin(), img.pixels.end()), pixels);
    }

    // Being accepted means only that the bytes so far may begin a valid reply. Cut-off input is
    // therefore accepted yet incomplete, while a wrong header or a surplus byte is refused at
    // once.
    struct Case {
        const char* name;
        std::string bytes;
        bool accepted;   // feed()'s answer; none of them is complete
    } bad[] = {
        {"nothing", "", true},
        {"a header only", image::ArtworkReply::header(3, 2), true},
        {"pixels cut short", image::ArtworkReply::header(3, 2) + pixels.substr(1), true},
        {"another magic", "QARZ" + image::ArtworkReply::header(3, 2).substr(4) + pixels, false},
        {"a side of zero", image::ArtworkReply::header(0, 2), false},
        {"wider than asked", image::ArtworkReply::header(4, 2), false},
        {"a side past 2^31", image::ArtworkReply::header(-1, 2), false},
        {"a byte too many", good + "x", false},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        image::ArtworkReply reply(3);
        EXPECT_EQ(reply.feed(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.accepted);
        EXPECT_FALSE(reply.complete());
        // Even 23 of the 24 pixel bytes, or a whole reply with one byte extra, must yield no
        // picture.
        EXPECT_TRUE(reply.take().pixels.empty());
    }
}

// Each file over its budget ends in the helper, in about the time allowed,
// with a reason that names the limit and how to raise it; a drawing
// program's namespace entities still load as they always did.
TEST(VectorArtworkHelper, FilesOverTheirBudgetFailWithTheLimitTheyHit)
{
    const std::string dir = testing_support::makeTempDir("artwork-budget");
    // The reasons quote the limits, so changing the 2 seconds or the 64 MiB means changing these
    // strings too.
    struct Case {
        const char* file;
        std::string svg;
        double seconds;   // the time allowed; the memory is 64 MiB
        const char* reason;
    } cases[] = {
        {"entities.svg", hostile_artwork::entityBlowUp(), 60,
         "the entities its DOCTYPE declares would expand to more than 4 MiB of text; refused without expanding them"},
        {"morphology.svg", hostile_artwork::hugeMorphology(), 2,
         "drawing it takes longer than the 2 s allowed for one picture; allow more with --max-artwork-seconds S, or "
         "simplify the artwork"},
        {"filters.svg", hostile_artwork::manyFilterResults(), 60,
         "drawing it needs more than the 64 MiB of memory allowed for one picture; allow more with "
         "--max-artwork-memory MIB, or simplify the artwork"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Lives for one pass of the loop, so each case gets its own time limit and the namespace
        // drawing after the loop runs under the limits that stood before.
        const LimitsFor limits(64 * image::ArtworkLimits::MiB, c.seconds);
        const Decoded d = decodeSvgText(dir, c.file, c.svg, 2048);
        EXPECT_FALSE(d.ok);
        EXPECT_TRUE(d.img.pixels.empty());
        EXPECT_EQ(d.failure, c.reason);
        EXPECT_NE(d.err.find("\"" + dir + "/" + c.file + "\": " + c.reason + "\n"), std::string::npos) << d.err;
        // The cap is 7 s for the 2 s case and 25 s for the 60 s cases, which must fail on entities
        // or memory long before their time is up.
        EXPECT_LT(d.seconds, std::min(c.seconds, 20.0) + 5);
    }

    const Decoded named = decodeSvgText(dir, "namespaces.svg", hostile_artwork::namespaceEntities(), 100);
    ASSERT_TRUE(named.ok) << named.err;
    EXPECT_EQ(named.img.width, 100);
    EXPECT_EQ(named.img.height, 50);
    // Opaque green on the left and zero alpha on the right show that the drawing itself was
    // rendered, not just a canvas of the right size.
    EXPECT_EQ(std::memcmp(pixel(named.img, 10, 10), "\x00\xff\x00\xff", 4), 0);
    EXPECT_EQ(pixel(named.img, 90, 10)[3], 0);
    EXPECT_TRUE(named.failure.empty());
}

// What lies outside the document's folder stays out: a system file as a
// picture, XInclude and an external entity. The document draws (or is
// refused) without them, and nothing of theirs shows on the right half.
TEST(VectorArtworkHelper, ReferencesOutsideTheDocumentStayOut)
{
    const std::string dir = testing_support::makeTempDir("artwork-outside");
    // The green square fills the left half only, so whatever a reference brought in would have to
    // appear on the transparent right half.
    const std::string left = "<rect width=\"50\" height=\"50\" fill=\"#00FF00\"/>";
    const std::string open = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                             "xmlns:xi=\"http://www.w3.org/2001/XInclude\" width=\"100\" height=\"50\">";
    const std::string text = "<text x=\"52\" y=\"30\" font-size=\"40\" fill=\"black\">";
    struct Case {
        const char* file;
        std::string svg;
    } cases[] = {
        {"image.svg", open + left + "<image x=\"50\" width=\"50\" height=\"50\" xlink:href=\"file:///etc/passwd\"/></svg>"},
        {"xinclude.svg", open + left + text + "<xi:include href=\"/etc/passwd\" parse=\"text\"/></text></svg>"},
        {"entity.svg",
         "<!DOCTYPE svg [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>" + open + left + text + "&secret;</text></svg>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Decoded d = decodeSvgText(dir, c.file, c.svg, 100);
        // Refusing the whole document is as good a result as drawing it without the reference.
        if (!d.ok)
            continue;
        // Starts at column 51, leaving out the column that touches the square's edge. Zero alpha
        // everywhere else means neither picture nor text was drawn there.
        for (int y = 0; y < 50; ++y)
            for (int x = 51; x < 100; ++x)
                ASSERT_EQ(pixel(d.img, x, y)[3], 0) << "at " << x << ", " << y;
    }
}

// Two frames, red then blue, on a 6 x 4 canvas: the first frame shows, with
// a warning that the rest does not.
TEST(WebpReader, AnAnimationGivesItsFirstFrame)
{
    constexpr int W = 6, H = 4;
    // The colours differ so that picking the wrong frame, or blending the two, fails the pixel
    // check.
    const std::vector<uint8_t> file = animated_webp::solidFrames(W, H, {0xFFFF0000u, 0xFF0000FFu});
    ASSERT_FALSE(file.empty());
    image::DecodedImage img;
    testing::internal::CaptureStderr();
    const bool ok = image::decodeWebp(file.data(), file.size(), img, "spin.webp");
    // Ends the capture before the first ASSERT, which could otherwise return with stderr still
    // redirected.
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ok) << err;
    EXPECT_EQ(err, "\"spin.webp\": warning: an animation of 2 frames; its first frame is used\n");
    EXPECT_EQ(img.width, W);
    EXPECT_EQ(img.height, H);
    // Must hold before pixel() is used, since that steps four bytes per pixel.
    ASSERT_EQ(img.format, GLenum(GL_RGBA));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(std::memcmp(pixel(img, x, y), "\xff\x00\x00\xff", 4), 0) << x << ", " << y;

    // The canvas counts against the memory budget like a still picture;
    // the animation decoder cannot read it smaller.
    testing::internal::CaptureStderr();
    const image::DecodeLimits tiny{image::TextureSide, 1024};
    EXPECT_FALSE(image::decodeWebp(file.data(), file.size(), img, "spin.webp", tiny));
    const std::string refusal = testing::internal::GetCapturedStderr();
    // rfind with position 0 can match only at the very start, so this is a prefix test; the amount
    // of memory named after it is left unchecked.
    EXPECT_EQ(refusal.rfind("\"spin.webp\": 6 x 4 pixels would need ", 0), 0u) << refusal;
}
