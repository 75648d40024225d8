// Small valid files of every format for the fuzzers to start from, made with
// the same builders the tests use:  make_image_seeds <folder>

#include "Fixtures.h"
#include "FormatFixtures.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <jpeglib.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <string>

using fixtures::Bytes;

namespace {

// Set once by main before the first seeder runs; the paths written below are all built from it.
std::filesystem::path root;

// Writes root/reader/name, making the folder on first use. A file of that name from an earlier run
// is overwritten, so the program can be run again on the same folder.
void seed(const std::string& reader, const std::string& name, const Bytes& bytes)
{
    std::filesystem::create_directories(root / reader);
    std::ofstream(root / reader / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A w x h ramp in `components` bytes a pixel, rows top first.
Bytes ramp(int w, int h, int components)
{
    Bytes out;
    // The sum is cut to its low 8 bits, so wide ramps wrap: x = 7, y = 0, c = 0 gives 280, stored
    // as 24.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c)
                out.push_back(uint8_t(x * 40 + y * 20 + c * 60));
    return out;
}

// Cuts packed pixels into h equal rows. The stride comes from the byte count, so any pixel size
// works, but h must not be zero and must divide the count: ramp(4, 3, 3) has 36 bytes and gives
// three rows of 12.
std::vector<Bytes> rowsOf(const Bytes& pixels, int h)
{
    std::vector<Bytes> rows;
    const size_t stride = pixels.size() / h;
    for (int y = 0; y < h; ++y)
        rows.emplace_back(pixels.begin() + y * stride, pixels.begin() + (y + 1) * stride);
    return rows;
}

void pngSeeds()
{
    seed("png", "rgb.png", fixtures::makePng(4, 3, PNG_COLOR_TYPE_RGB, 8, rowsOf(ramp(4, 3, 3), 3)));
    seed("png", "rgba.png", fixtures::makePng(4, 3, PNG_COLOR_TYPE_RGB_ALPHA, 8, rowsOf(ramp(4, 3, 4), 3)));
    // Two components a pixel stand for the two bytes of one 16-bit sample.
    seed("png", "grey16.png", fixtures::makePng(4, 3, PNG_COLOR_TYPE_GRAY, 16, rowsOf(ramp(4, 3, 2), 3)));
    // Nine pixels at one bit need two bytes a row; the ninth is the top bit of the second byte,
    // set by 0x80 and clear in 0x00.
    seed("png", "grey1.png", fixtures::makePng(9, 2, PNG_COLOR_TYPE_GRAY, 1, {{0xA5, 0x80}, {0x5A, 0x00}}));
    // Three palette entries but two alpha values: entry 0 is transparent, entry 1 half so, and
    // entry 2 is opaque because PNG treats entries without an alpha as opaque.
    seed("png", "palette-trns.png",
         fixtures::makePng(3, 2, PNG_COLOR_TYPE_PALETTE, 8, {{0, 1, 2}, {2, 1, 0}}, {255, 0, 0, 0, 255, 0, 0, 0, 255}, {0, 128}));
}

void jpegSeeds()
{
    // 17 x 9 is one more than a multiple of 8 each way, so the last blocks are partly filled; the
    // 8 x 8 pictures below fit one block exactly.
    seed("jpeg", "baseline.jpg", fixtures::makeJpeg(17, 9, JCS_RGB, ramp(17, 9, 3)));
    seed("jpeg", "progressive.jpg", fixtures::makeJpeg(17, 9, JCS_RGB, ramp(17, 9, 3), true));
    seed("jpeg", "grey.jpg", fixtures::makeJpeg(8, 8, JCS_GRAYSCALE, ramp(8, 8, 1)));
    seed("jpeg", "cmyk.jpg", fixtures::makeJpeg(8, 8, JCS_CMYK, ramp(8, 8, 4)));
}

void bmpSeeds()
{
    // Sixteen entries of four bytes. The 1-bit file takes the first 8 bytes, which are its two
    // colours.
    const Bytes palette = ramp(16, 1, 4);
    seed("bmp", "24.bmp", fixtures::makeBmp({}, rowsOf(ramp(3, 2, 3), 2)));
    // A negative height marks the rows as stored top first.
    seed("bmp", "24-top-down.bmp", fixtures::makeBmp({.height = -2}, rowsOf(ramp(3, 2, 3), 2)));
    seed("bmp", "1.bmp", fixtures::makeBmp({.bitCount = 1, .afterHeader = Bytes(palette.begin(), palette.begin() + 8)}, {{0xA0}, {0x40}}));
    // Two pixels a byte, high half first: 0x12, 0x30 holds indices 1, 2, 3 and a padding half.
    seed("bmp", "4.bmp", fixtures::makeBmp({.bitCount = 4, .afterHeader = palette}, {{0x12, 0x30}, {0x45, 0x60}}));
    // The colour count has to be given here: zero would mean 256 entries at 8 bits, and the
    // palette has 16.
    seed("bmp", "8.bmp", fixtures::makeBmp({.bitCount = 8, .coloursUsed = 16, .afterHeader = palette}, {{1, 2, 3}, {4, 5, 6}}));
    // The 12-byte core header goes with palette entries of three bytes instead of four and has no
    // colour count, hence the full 256 entries.
    seed("bmp", "8-core.bmp", fixtures::makeBmp({.infoSize = 12, .bitCount = 8, .afterHeader = ramp(256, 1, 3)}, {{1, 2, 3}, {4, 5, 6}}));
    fixtures::Writer masks;
    // Red, green and blue masks of 5, 6 and 5 bits, which compression 3 expects after the 40-byte
    // header. The 16.bmp seed leaves them out and so falls under the format's default of 5 bits
    // each.
    masks.le32(0xF800).le32(0x07E0).le32(0x001F);
    seed("bmp", "16-565.bmp", fixtures::makeBmp({.bitCount = 16, .compression = 3, .afterHeader = masks.bytes}, rowsOf(ramp(3, 2, 2), 2)));
    seed("bmp", "16.bmp", fixtures::makeBmp({.bitCount = 16}, rowsOf(ramp(3, 2, 2), 2)));
    seed("bmp", "32.bmp", fixtures::makeBmp({.bitCount = 32}, rowsOf(ramp(3, 2, 4), 2)));
    // The 124-byte header has room for the masks itself, so nothing follows it. Red is the lowest
    // byte here, the reverse of the usual BMP order, and the zero alpha mask declares no alpha.
    seed("bmp", "32-v5.bmp",
         fixtures::makeBmp({.infoSize = 124, .bitCount = 32, .compression = 3, .headerMasks = {0xFF, 0xFF00, 0xFF0000, 0}},
                           rowsOf(ramp(3, 2, 4), 2)));
}

void psdSeeds()
{
    const Bytes plane = ramp(3, 2, 1);
    seed("psd", "raw.psd", fixtures::psdPlanes({}, {plane, plane, plane}));
    seed("psd", "rle.psd", fixtures::psdPlanes({.compression = 1}, {plane, plane, plane}));
    seed("psd", "rle-rgba.psd", fixtures::psdPlanes({.channels = 4, .compression = 1}, {plane, plane, plane, plane}));
    // Three pixels of two bytes make 6 bytes a row, so each plane is a ramp 6 wide.
    seed("psd", "16-bit.psd", fixtures::psdPlanes({.depth = 16, .compression = 1}, {ramp(6, 2, 1), ramp(6, 2, 1), ramp(6, 2, 1)}));
    // Compression 2 is ZIP in the format; the sixteen equal bytes are filler, not compressed
    // planes.
    seed("psd", "zip.psd", fixtures::psdFile({.compression = 2}, Bytes(16, 0x78)));
}

void pcxSeeds()
{
    // A 256-colour PCX palette is the marker byte 12 followed by 768 bytes of RGB, 769 in total.
    const Bytes palette = [] {
        Bytes p = {12};
        Bytes entries = ramp(256, 1, 3);
        p.insert(p.end(), entries.begin(), entries.end());
        return p;
    }();
    seed("pcx", "1.pcx", fixtures::pcxFile({.bitsPerPlane = 1, .lineBytes = 2}, fixtures::pcxRuns({0xA0, 0, 0x60, 0})));
    // Two rows of four planes at 2 bytes a line take the 16 bytes.
    seed("pcx", "4-planes.pcx",
         fixtures::pcxFile({.bitsPerPlane = 1, .planes = 4, .lineBytes = 2}, fixtures::pcxRuns(ramp(16, 1, 1))));
    seed("pcx", "4-packed.pcx", fixtures::pcxFile({.bitsPerPlane = 4, .lineBytes = 2}, fixtures::pcxRuns({0x16, 0xF0, 0x08, 0x30})));
    // PCX marks runs with bytes from 0xC0 up, so the 255 has to be coded as a run even though it
    // stands alone; the four 7s make a real run.
    seed("pcx", "8.pcx", fixtures::pcxFile({}, fixtures::pcxRuns({0, 100, 255, 0, 7, 7, 7, 7}), palette));
    seed("pcx", "24.pcx", fixtures::pcxFile({.planes = 3}, fixtures::pcxRuns(ramp(24, 1, 1))));
}

void tgaSeeds()
{
    seed("tga", "24.tga", fixtures::tgaFile({}, {}, ramp(2, 2, 3)));
    // Packet 0x82 repeats one pixel three times (low bits plus one) and 0x00 is followed by one
    // literal pixel, which fills 2 x 2. Descriptor 0x20 puts the first row at the top.
    seed("tga", "24-rle-top.tga", fixtures::tgaFile({.type = 10, .descriptor = 0x20}, {}, {0x82, 1, 2, 3, 0x00, 4, 5, 6}));
    seed("tga", "32.tga", fixtures::tgaFile({.depth = 32}, {}, ramp(2, 2, 4)));
    seed("tga", "16.tga", fixtures::tgaFile({.depth = 16}, {}, ramp(2, 2, 2)));
    // 0x81 repeats grey 10 twice and 0x01 brings two literal values, 20 and 30.
    seed("tga", "grey.tga", fixtures::tgaFile({.type = 11, .depth = 8}, {}, {0x81, 10, 0x01, 20, 30}));
    seed("tga", "grey16.tga", fixtures::tgaFile({.type = 3, .depth = 16}, {}, ramp(2, 2, 2)));
    seed("tga", "mapped.tga",
         fixtures::tgaFile({.idLength = 3, .mapType = 1, .type = 1, .mapLength = 3, .mapBits = 24, .depth = 8}, ramp(3, 1, 3),
                           {2, 0, 1, 1}));
    // The packets unfold to 2, 0, 1, 1, the same indices as the unpacked file above, here with map
    // entries of four bytes.
    seed("tga", "mapped-rle-32.tga",
         fixtures::tgaFile({.mapType = 1, .type = 9, .mapLength = 3, .mapBits = 32, .depth = 8}, ramp(3, 1, 4),
                           {0x00, 2, 0x00, 0, 0x81, 1}));
}

// The layouts the TIFF reader takes apart: depths, planes, tiles, alpha,
// palette, CMYK with and without a profile, the common codings.
void tiffSeeds()
{
    using fixtures::TiffLayout;
    // Samples for a picture of 3 x 2 with three, four, one and four samples a pixel.
    std::vector<uint16_t> rgb(3 * 2 * 3), rgba(3 * 2 * 4), grey(3 * 2), cmyk(3 * 2 * 4);
    // One loop over the longest arrays; the tests on i keep it inside the shorter ones.
    for (size_t i = 0; i < rgba.size(); ++i) {
        rgba[i] = uint16_t(i * 37 % 256);
        cmyk[i] = uint16_t(i * 53 % 256);
        if (i < rgb.size())
            rgb[i] = uint16_t(i * 41 % 256);
        if (i < grey.size())
            grey[i] = uint16_t(i * 40);
    }
    std::vector<uint16_t> rgb16 = rgb;
    // 257 spreads 8 bits over 16 exactly: 0 stays 0 and 255 becomes 65535.
    for (uint16_t& v : rgb16)
        v = uint16_t(v * 257);
    // Three channels of 16 entries, the number 4-bit indices can reach. The values wrap from i =
    // 44 on, where 66000 becomes 464.
    std::vector<uint16_t> map(3 * 16);
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = uint16_t(i * 1500);
    seed("tiff", "rgb.tif", fixtures::makeTiff({}, rgb));
    seed("tiff", "rgb16-deflate.tif", fixtures::makeTiff({.bits = 16, .compression = 8}, rgb16));
    // Extra sample 2 is plain alpha; the next seed uses 1, colours already multiplied by alpha,
    // and planar 2, each channel stored apart.
    seed("tiff", "rgba-lzw.tif", fixtures::makeTiff({.samples = 4, .extraSample = 2, .compression = 5}, rgba));
    seed("tiff", "premultiplied-planes.tif", fixtures::makeTiff({.samples = 4, .extraSample = 1, .planar = 2}, rgba));
    // TIFF tile sides are multiples of 16, so the small picture covers just a corner of its one
    // tile.
    seed("tiff", "tiled-packbits.tif", fixtures::makeTiff({.compression = 32773, .tileSide = 16}, rgb));
    seed("tiff", "grey-bottom-up.tif", fixtures::makeTiff({.samples = 1, .photometric = 1, .orientation = 4}, grey));
    seed("tiff", "palette4.tif", fixtures::makeTiff({.samples = 1, .bits = 4, .photometric = 3, .colourMap = map},
                                                    {0, 1, 2, 3, 15, 7}));
    // Photometric 0 makes zero white, the opposite of the grey seed's 1.
    seed("tiff", "bilevel.tif", fixtures::makeTiff({.samples = 1, .bits = 1, .photometric = 0}, {0, 1, 1, 0, 1, 0}));
    seed("tiff", "cmyk.tif", fixtures::makeTiff({.samples = 4, .photometric = 5, .inkSet = 1}, cmyk));
    seed("tiff", "cmyk-profile.tif",
         fixtures::makeTiff({.samples = 4, .photometric = 5, .inkSet = 1, .profile = fixtures::plainCmykProfile()}, cmyk));
    seed("tiff", "rgb-profile.tif", fixtures::makeTiff({.profile = fixtures::wideRgbProfile()}, rgb));
}

void webpSeeds()
{
    seed("webp", "lossless.webp", fixtures::makeWebp(4, 3, 3, ramp(4, 3, 3), true));
    seed("webp", "lossless-alpha.webp", fixtures::makeWebp(4, 3, 4, ramp(4, 3, 4), true));
    // 17 pixels across spill one column into a second 16-pixel macroblock.
    seed("webp", "lossy.webp", fixtures::makeWebp(17, 9, 3, ramp(17, 9, 3), false));
    seed("webp", "lossy-alpha.webp", fixtures::makeWebp(17, 9, 4, ramp(17, 9, 4), false));
    seed("webp", "profile.webp", fixtures::makeWebp(4, 3, 3, ramp(4, 3, 3), true, fixtures::wideRgbProfile()));
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

void svgSeeds()
{
    seed("svg", "shapes.svg", text(R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">
<rect width="20" height="20" fill="red"/><circle cx="30" cy="10" r="8" fill="blue" fill-opacity="0.5"/>
<path d="M0 0 L40 20 Q 20 0 0 20 Z" stroke="green" fill="none"/></svg>)svg"));
    // No width or height, so the size has to come from the viewBox.
    seed("svg", "text-gradient.svg", text(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 50">
<defs><linearGradient id="g"><stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#00f"/></linearGradient></defs>
<rect width="100" height="50" fill="url(#g)"/><text x="5" y="30" font-family="DejaVu Sans" font-size="12">Box</text></svg>)svg"));
    // Neither reference has a target in the document: the image names an outside file and no
    // element has the id r.
    seed("svg", "image-style.svg", text(R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
width="100%" height="100%"><style>rect { fill: #0f0 }</style><rect width="10" height="10"/>
<image width="5" height="5" xlink:href="missing.png"/><use xlink:href="#r"/></svg>)svg"));
}

// The artwork road: a selector byte (even SVG, odd PDF) and the size of the
// reply's pieces before each vector seed; the reply parser: the side asked
// for and the piece size before a reply as the helper writes it.
void artworkSeeds()
{
    // Reads back what svgSeeds and pdfSeeds wrote, so both must have run; a missing folder makes
    // the iterator throw. The copies go to another folder and don't disturb the walk.
    for (const char* folder : {"svg", "pdf"}) {
        const bool pdf = std::string(folder) == "pdf";
        for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            // The fuzzer adds one to the second byte, so PDF replies arrive in pieces of 256 bytes
            // and SVG replies in pieces of 7.
            Bytes bytes{uint8_t(pdf ? 1 : 0), uint8_t(pdf ? 255 : 6)};
            bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), {});
            seed("artwork", entry.path().filename().string(), bytes);
        }
    }
    seed("artwork", "namespace-entities.svg", text("\x00\x10<!DOCTYPE svg [<!ENTITY ns_svg \"http://www.w3.org/2000/svg\">"
                                                   "<!ENTITY % p \"<!ENTITY x 'yy'>\">%p;]>"
                                                   "<svg xmlns=\"&ns_svg;\" width=\"4\" height=\"2\">&x;</svg>"));
    // The fuzzer reads 2 as side 3 and 4 as pieces of 5 bytes. The 12-byte header follows: the
    // mark, then width 3 and height 2, low byte first. With 24 bytes of pixels the reply is
    // exactly complete.
    Bytes reply{2, 4, 'Q', 'A', 'R', 'T', 3, 0, 0, 0, 2, 0, 0, 0};
    const Bytes pixels = ramp(3, 2, 4);
    reply.insert(reply.end(), pixels.begin(), pixels.end());
    seed("reply", "three-by-two", reply);
}

void pdfSeeds()
{
    const std::string path = (root / "pdf" / "two-pages.pdf").string();
    // Cairo writes this file itself, without seed, so the folder must exist first.
    std::filesystem::create_directories(root / "pdf");
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 120, 60);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 10, 10, 50, 40);
    cairo_fill(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    cairo_move_to(cr, 65, 35);
    cairo_show_text(cr, "PDF");
    cairo_show_page(cr);
    // The blue source outlasts the page change, so this fills the whole second page.
    cairo_paint(cr);
    cairo_show_page(cr);
    // The context holds a reference to the surface; once both are released cairo finishes the
    // file, which artworkSeeds later reads.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 1;
    }
    root = argv[1];
    pngSeeds();
    jpegSeeds();
    bmpSeeds();
    psdSeeds();
    pcxSeeds();
    tgaSeeds();
    tiffSeeds();
    webpSeeds();
    svgSeeds();
    // This and svgSeeds must stay ahead of artworkSeeds, which copies their files.
    pdfSeeds();
    artworkSeeds();
    return 0;
}
