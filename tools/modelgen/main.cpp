// quillon-modelgen: writes the model library, its placeholder artwork and
// the studio sphere map into a program folder.
//
//   quillon-modelgen --out DIR [--only INDEX]... [--list]
//   quillon-modelgen --artwork-table FILE
//
// The second form writes the user manual's table of the library: each row
// with its thumbnail and the recommended size of every dressable part.
//
// Everything is made from the code in this folder; the same sources always
// give the same files.

#include "Artwork.h"
#include "Library.h"
#include "shapes/Packaging.h"
#include "shapes/Pieces.h"
#include "Writer3ds.h"
#include "platform/Text.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace modelgen;

namespace {

// Size handed to the painters of placeholders and disc labels. It is independent of the size
// recommended to the user, which is only printed as text.
constexpr int PlaceholderSide = 512;
// Pixels along the longest side of a model's largest dressable part; pixelsPerMm derives the
// resolution from it.
constexpr int RecommendedLongSide = 2000;

// ".\models\dvd\DVD01_02.3DS" -> "models/dvd/DVD01_02.3DS"
std::string relativePath(const std::string& stored) {
    std::string p = stored;
    // Only a prefix at position 0 is removed; the same characters further on are kept.
    if (p.rfind(".\\", 0) == 0)
        p = p.substr(2);
    // Forward slashes let std::filesystem split the path into folders on every platform.
    for (char& c : p) {
        if (c == '\\')
            c = '/';
    }
    return p;
}

std::string dashed(std::string s) {
    for (char& c : s) {
        if (c == ' ')
            c = '-';
    }
    return s;
}

// Changes plain a to z only, so a name starting with a digit or a non-ASCII character comes back
// as it was.
std::string capitalised(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
        s[0] = char(s[0] - 'a' + 'A');
    return s;
}

// Parts whose artwork the user supplies. Paper edges are textured too, but get no recommended
// size.
bool dressable(const Artwork& a) { return a.kind == ArtworkKind::Placeholder || a.kind == ArtworkKind::DiscLabel; }

// The largest dressable part gets the recommended long side; the others the
// same resolution, so a set of covers printed together fits together.
double pixelsPerMm(const Model& model) {
    // With a cover of 250 x 180 mm and a disc of 120 mm, the result is 2000 / 250 = 8 pixels per
    // mm, so the disc comes to 960 pixels. Parts with a fixed pixel size are left out, and a model
    // with no part to measure gets 1.0, which avoids a division by zero.
    double longest = 0;
    for (const MaterialLook& m : model.materials) {
        if (dressable(m.artwork) && m.artwork.pixelWidth == 0)
            longest = std::max({longest, m.artwork.widthMm, m.artwork.heightMm});
    }
    return longest > 0 ? RecommendedLongSide / longest : 1.0;
}

// A fixed pixel size takes precedence over the millimetres, and a ratio given with it over the
// computed one. ppm matters only for parts measured in millimetres.
std::string sizeLine(const Artwork& a, double ppm) {
    if (a.pixelWidth > 0)
        return std::to_string(a.pixelWidth) + " \u00d7 " + std::to_string(a.pixelHeight) + "  " +
               "(" + (a.ratio.empty() ? platform::aspectText(a.pixelWidth, a.pixelHeight) : a.ratio) + ")";
    return pixelSizeText(a.widthMm, a.heightMm, ppm) + "  (" + platform::aspectText(a.widthMm, a.heightMm) + ")";
}

// Works character by character, so the ampersand of an entity just added is not escaped again.
// Quotes pass unchanged: use the result as element text, not inside an attribute.
std::string htmlEscaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// Rows of an HTML table: thumbnail, name, and each part the user dresses
// with the size its artwork should have.
bool writeArtworkTable(const std::string& path, std::string* error) {
    // Binary mode keeps the line ends the same on every platform.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *error = "cannot write " + path;
        return false;
    }
    for (const LibraryModel& e : libraryModels()) {
        Model model = e.build();
        double ppm = pixelsPerMm(model);
        std::fprintf(f, "<tr><td><img src=\"images/thumb-%d.png\" width=\"64\" height=\"64\" alt=\"\"></td>", e.thumbnail);
        std::fprintf(f, "<td>%d</td><td>%s</td><td>", e.index, htmlEscaped(e.name).c_str());
        bool first = true;
        for (const MaterialLook& m : model.materials) {
            if (!dressable(m.artwork))
                continue;
            std::fprintf(f, "%s<b>%s</b> %s", first ? "" : "<br>", htmlEscaped(m.name).c_str(),
                         htmlEscaped(sizeLine(m.artwork, ppm)).c_str());
            first = false;
        }
        std::fprintf(f, "</td></tr>\n");
    }
    // Output is buffered, so a full disk may show up only when closing; that is why the result is
    // checked here.
    if (std::fclose(f) != 0) {
        *error = "cannot finish " + path;
        return false;
    }
    return true;
}

// Pictures come before the model because write3ds copies the textureFile names set in the loop. A
// failure returns at once and leaves the pictures already written in place.
bool writeModel(const LibraryModel& entry, const fs::path& out, TextPainter& text, std::set<std::string>& written,
                std::string* error) {
    Model model = entry.build();
    standOnFloor(model);
    // Changes this freshly built copy only, and must precede the painting that receives the
    // artwork.
    for (MaterialLook& m : model.materials)
        m.artwork.hue += entry.hueShift;
    fs::path file = out / relativePath(entry.path);
    fs::create_directories(file.parent_path());
    std::string stem = dashed(file.stem().string());
    double ppm = pixelsPerMm(model);
    for (MaterialLook& m : model.materials) {
        const Artwork& a = m.artwork;
        if (a.kind == ArtworkKind::None)
            continue;
        // The picture lies beside the model and is named after both: a part "front cover" of
        // DVD01_02.3DS gives "DVD01_02-front-cover.png". Paper edges use one name for all models
        // in a folder.
        m.textureFile = a.kind == ArtworkKind::PaperEdge ? "paper-edge.png" : stem + "-" + dashed(m.name) + ".png";
        fs::path picture = file.parent_path() / m.textureFile;
        // written is shared by the whole run, so a picture used by several materials or models is
        // painted once. The skip comes after textureFile is set, so the later materials still
        // refer to it.
        if (!written.insert(picture.string()).second)
            continue;
        std::string title = a.title.empty() ? capitalised(m.name) : a.title;
        Image img;
        if (a.kind == ArtworkKind::PaperEdge)
            img = paperEdgeImage(64, 512);
        else if (a.kind == ArtworkKind::DiscLabel)
            img = discLabelImage(text, a, title, sizeLine(a, ppm), PlaceholderSide);
        else
            img = placeholderImage(text, a, title, sizeLine(a, ppm), entry.name, PlaceholderSide);
        if (!writePng(img, picture.string(), false, error))
            return false;
    }
    if (!write3ds(model, file.string(), error))
        return false;
    size_t faces = 0;
    for (const Mesh& m : model.meshes)
        faces += m.faces.size();
    std::printf("%2d %-26s %6zu triangles, %2zu materials  %s\n", entry.index, entry.name, faces,
                model.materials.size(), relativePath(entry.path).c_str());
    return true;
}

}  // namespace

// Returns 0 on success, 1 for wrong usage and 2 when writing fails. --list is handled before
// --artwork-table, and that before --out, so the earlier form wins when several are given.
int main(int argc, char** argv) {
    std::string out, table;
    std::set<int> only;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option that needs a value but comes last fails this test and ends in the usage text.
        if (a == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (a == "--only" && i + 1 < argc) {
            only.insert(std::atoi(argv[++i]));
        } else if (a == "--list") {
            list = true;
        } else if (a == "--artwork-table" && i + 1 < argc) {
            table = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: quillon-modelgen --out DIR [--only INDEX]... [--list]\n"
                         "       quillon-modelgen --artwork-table FILE\n");
            return 1;
        }
    }
    if (list) {
        for (const LibraryModel& e : libraryModels())
            std::printf("%s\n", relativePath(e.path).c_str());
        // Not a row of the library, so it is listed by hand; keep it in step with the path written
        // at the end of main.
        std::printf("textures/sphere_map.png\n");
        return 0;
    }
    if (!table.empty()) {
        std::string error;
        if (!writeArtworkTable(table, &error)) {
            std::fprintf(stderr, "quillon-modelgen: %s\n", error.c_str());
            return 2;
        }
        return 0;
    }
    if (out.empty()) {
        std::fprintf(stderr, "quillon-modelgen: --out DIR is required\n");
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    TextPainter text;
    // Not fatal: the models and pictures are still written.
    if (!text.ready())
        std::fprintf(stderr, "quillon-modelgen: no font found; placeholders will carry no text\n");
    std::set<std::string> written;
    std::string error;
    for (const LibraryModel& e : libraryModels()) {
        // An empty set means no --only was given, and every row is written.
        if (!only.empty() && !only.count(e.index))
            continue;
        if (!writeModel(e, out, text, written, &error)) {
            std::fprintf(stderr, "quillon-modelgen: %s\n", error.c_str());
            return 2;
        }
    }
    // The sphere map belongs to no single row, so a run limited by --only leaves it alone.
    if (only.empty()) {
        fs::create_directories(fs::path(out) / "textures");
        if (!writePng(sphereMapImage(512), (fs::path(out) / "textures" / "sphere_map.png").string(), false, &error)) {
            std::fprintf(stderr, "quillon-modelgen: %s\n", error.c_str());
            return 2;
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("model library written to %s in %.1f s\n", out.c_str(), seconds);
    return 0;
}
