/*
 * Writes synthetic input files to a path the caller gives: a PDF drawn through cairo, and an SVG
 * and an OBJ mesh printed as text. The PDF and SVG writers each start their own Sequence from the
 * same fixed seed, so the shapes do not depend on earlier calls, while the mesh is computed from
 * its size alone. Each writer returns false if its output cannot be opened. A separate helper then
 * ages a finished file by an hour.
 */
#include "LoadFixtures.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace load_fixtures {
namespace {

// Reproducible positions and colours without <random>'s differences
// between library versions.
struct Sequence {
    // Unsigned 32-bit arithmetic wraps on overflow, which the step in next() relies on as its
    // modulus.
    uint32_t state = 12345;
    double next()
    {
        // The low bits of such a generator repeat quickly, so the lowest 8 are dropped. The
        // remaining 24 bits over 2^24 give a value from 0 up to, but not including, 1.
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24);
    }
};

}  // namespace

bool writeGradientPdf(const std::string& path, int pages, int shapes)
{
    constexpr double Width = 595, Height = 842;
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), Width, Height);
    cairo_t* cr = cairo_create(surface);
    Sequence random;
    for (int page = 0; page < pages; ++page) {
        cairo_pattern_t* ground = cairo_pattern_create_linear(0, 0, Width, Height);
        // Green rises by page: 0.2, 0.5, 0.8, then 1.1, which cairo clamps to 1, so from the
        // fourth page on the grounds look alike.
        cairo_pattern_add_color_stop_rgb(ground, 0, 0.1, 0.2 + 0.3 * page, 0.6);
        cairo_pattern_add_color_stop_rgb(ground, 1, 0.9, 0.8, 0.2);
        cairo_set_source(cr, ground);
        cairo_paint(cr);
        // The context holds its own reference to the source, so this only gives up ours.
        cairo_pattern_destroy(ground);
        for (int i = 0; i < shapes; ++i) {
            const double x = random.next() * Width, y = random.next() * Height, r = 10 + random.next() * 80;
            // The inner circle's centre lies about 0.47 r from the outer one's; with its radius of
            // 0.1 r it stays inside, giving an off-centre highlight.
            cairo_pattern_t* spot = cairo_pattern_create_radial(x - r / 3, y - r / 3, r / 10, x, y, r);
            cairo_pattern_add_color_stop_rgba(spot, 0, random.next(), random.next(), random.next(), 0.9);
            cairo_pattern_add_color_stop_rgba(spot, 1, random.next(), random.next(), random.next(), 0.2);
            cairo_set_source(cr, spot);
            cairo_arc(cr, x, y, r, 0, 2 * M_PI);
            cairo_fill(cr);
            cairo_pattern_destroy(spot);
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing writes out the rest of the PDF, so the status is read after it and before the
    // surface is released. A failed create also ends up here, because cairo then returns an inert
    // surface that carries the error.
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

bool writeComplexSvg(const std::string& path, int shapes)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "w"), std::fclose);
    if (!file)
        return false;
    std::FILE* f = file.get();
    std::fprintf(f, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"1000\">\n<defs>\n"
                    "<filter id=\"soft\"><feGaussianBlur stdDeviation=\"6\"/></filter>\n");
    Sequence random;
    // Gradient i is meant for path i below, so both loops must run over the same count.
    for (int i = 0; i < shapes; ++i)
        std::fprintf(f,
                     "<linearGradient id=\"g%d\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"><stop offset=\"0\" "
                     "stop-color=\"#%06x\"/><stop offset=\"1\" stop-color=\"#%06x\" stop-opacity=\"0.4\"/>"
                     "</linearGradient>\n",
                     i, unsigned(random.next() * 0xFFFFFF), unsigned(random.next() * 0xFFFFFF));
    std::fprintf(f, "</defs>\n<rect width=\"800\" height=\"1000\" fill=\"#f4efe6\"/>\n");
    for (int i = 0; i < shapes; ++i) {
        const double x = random.next() * 800, y = random.next() * 1000, s = 20 + random.next() * 120;
        std::fprintf(f, "<path d=\"M%.1f %.1f C%.1f %.1f %.1f %.1f %.1f %.1f S%.1f %.1f %.1f %.1f Z\" fill=\"url(#g%d)\"%s/>\n",
                     x, y, x + s, y - s, x + 2 * s, y + s, x + s, y + 2 * s, x - s, y + s, x, y, i,
                     i % 10 == 0 ? " filter=\"url(#soft)\"" : "");
    }
    std::fprintf(f, "</svg>\n");
    return std::ferror(f) == 0;
}

bool writeTriangleObj(const std::string& path, long triangles)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "w"), std::fclose);
    if (!file)
        return false;
    std::FILE* f = file.get();
    // Each cell gives two triangles, so the side is the root of half the count, rounded up: 1000
    // gives 22.36, hence 23 cells a side and 1058 triangles.
    const long cells = long(std::ceil(std::sqrt(double(triangles) / 2)));
    const long side = cells + 1;
    for (long j = 0; j < side; ++j)
        for (long i = 0; i < side; ++i) {
            const double u = double(i) / cells, v = double(j) / cells;
            std::fprintf(f, "v %.5f %.5f %.5f\n", u - 0.5, 0.05 * std::sin(12 * u) * std::cos(9 * v), v - 0.5);
        }
    for (long j = 0; j < side; ++j)
        for (long i = 0; i < side; ++i)
            std::fprintf(f, "vt %.5f %.5f\n", double(i) / cells, double(j) / cells);
    for (long j = 0; j < cells; ++j)
        for (long i = 0; i < cells; ++i) {
            // OBJ indices start at 1. With 2 cells a side, the cell at j = 1, i = 0 has corners 4,
            // 5, 7 and 8. The two triangles share the edge b-c, and one number serves both v and
            // vt because both lists are written in the same order.
            const long a = j * side + i + 1, b = a + 1, c = a + side, d = c + 1;
            std::fprintf(f, "f %ld/%ld %ld/%ld %ld/%ld\nf %ld/%ld %ld/%ld %ld/%ld\n", a, a, c, c, b, b, b, b, c, c, d, d);
        }
    return std::ferror(f) == 0;
}

void backdate(const std::string& path)
{
    // The error code overloads keep this from throwing on a file system error; a file whose time
    // cannot be read is left as it is.
    std::error_code error;
    const auto time = std::filesystem::last_write_time(path, error);
    if (!error)
        std::filesystem::last_write_time(path, time - std::chrono::hours(1), error);
}

}  // namespace load_fixtures
