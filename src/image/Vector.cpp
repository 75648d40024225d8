// Vector artwork, rasterised at the size the texture can take rather than at
// whatever size someone exported: SVG through librsvg and cairo, the first
// page of a PDF through poppler. The longer side becomes `side` pixels, the
// aspect is kept, and whatever the document does not paint stays
// transparent.

#include "image/DecodedImage.h"
#include "platform/Paths.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>
#include <poppler-document.h>
#include <poppler-font.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string_view>

namespace image {
namespace {

bool refuse(const std::string& name, const std::string& reason)
{
    std::fprintf(stderr, "\"%s\": %s\n", name.c_str(), reason.c_str());
    return false;
}

void warn(const std::string& name, const std::string& text)
{
    std::fprintf(stderr, "\"%s\": warning: %s\n", name.c_str(), text.c_str());
}

// The pixel size of a document of `width` x `height` units with its longer
// side at `side`; false for a size that is not a size.
bool rasterSize(double width, double height, int side, int& w, int& h)
{
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height) || side < 1)
        return false;
    const double scale = side / std::max(width, height);
    const double scaledWidth = width * scale, scaledHeight = height * scale;
    if (!std::isfinite(scaledWidth) || !std::isfinite(scaledHeight))
        return false;
    w = int(std::lround(std::clamp(scaledWidth, 1.0, double(side))));
    h = int(std::lround(std::clamp(scaledHeight, 1.0, double(side))));
    return true;
}

// One premultiplied pixel as a 32-bit word (cairo's and poppler's ARGB32)
// to straight RGBA.
void straighten(uint32_t v, uint8_t* to)
{
    const uint32_t a = v >> 24;
    const uint32_t rgb[3] = {v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF};
    for (int c = 0; c < 3; ++c)
        to[c] = uint8_t(a == 0 ? 0 : std::min<uint32_t>(255, (rgb[c] * 255 + a / 2) / a));
    to[3] = uint8_t(a);
}

// Premultiplied ARGB32 pixels to straight RGBA, bottom row first, within
// one buffer of w x h words, so a large drawing needs no second copy of
// itself.
void toStraightRgbaInPlace(std::vector<uint8_t>& pixels, int w, int h)
{
    const size_t row = size_t(w) * 4;
    std::vector<uint8_t> swap(row);
    for (uint8_t* p = pixels.data(); p < pixels.data() + pixels.size(); p += 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        straighten(v, p);
    }
    for (size_t top = 0, bottom = size_t(h) - 1; top < bottom; ++top, --bottom) {
        std::memcpy(swap.data(), pixels.data() + top * row, row);
        std::memcpy(pixels.data() + top * row, pixels.data() + bottom * row, row);
        std::memcpy(pixels.data() + bottom * row, swap.data(), row);
    }
}

bool finish(DecodedImage& out, int w, int h, std::vector<uint8_t>&& pixels)
{
    out.width = w;
    out.height = h;
    out.format = GL_RGBA;
    out.unpackAlignment = 1;
    out.pixels = std::move(pixels);
    return true;
}

// ---- what a document names that may not be there ----------------------------

// Generic families always resolve to something.
bool isGenericFamily(const std::string& family)
{
    static const char* const generic[] = {"serif", "sans-serif", "sans", "monospace", "cursive", "fantasy",
                                          "system-ui", "inherit", "initial"};
    return std::any_of(std::begin(generic), std::end(generic),
                       [&](const char* g) { return strcasecmp(g, family.c_str()) == 0; });
}

bool fontInstalled(const std::string& family)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return true;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    bool found = false;
    FcChar8* matched = nullptr;
    for (int i = 0; match && FcPatternGetString(match, FC_FAMILY, i, &matched) == FcResultMatch; ++i)
        found = found || strcasecmp(reinterpret_cast<const char*>(matched), family.c_str()) == 0;
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
}

std::string trim(std::string s)
{
    const char* space = " \t\r\n\"'";
    s.erase(0, s.find_first_not_of(space));
    s.erase(s.find_last_not_of(space) + 1);
    return s;
}

// The text after each `key` up to the first of `ends`, skipping '=', ':'
// and an opening quote. A plain scan: the document may be large and hostile.
std::vector<std::string> valuesAfter(const std::string& text, const std::string& key, const char* ends)
{
    std::vector<std::string> values;
    for (size_t at = text.find(key); at != std::string::npos && values.size() < 1000; at = text.find(key, at + 1)) {
        size_t p = at + key.size();
        while (p < text.size() && (text[p] == ' ' || text[p] == '=' || text[p] == ':'))
            ++p;
        if (p >= text.size())
            break;
        std::string stop = ends;
        if (text[p] == '"' || text[p] == '\'') {
            stop = std::string(1, text[p]);
            ++p;
        }
        const size_t end = text.find_first_of(stop, p);
        values.push_back(text.substr(p, std::min(end, text.size()) - p));
    }
    return values;
}

// librsvg draws what it can and leaves out what it cannot find; these lines
// say what that was.
void warnAboutMissingParts(const uint8_t* data, size_t size, const std::string& name, const std::string& folder)
{
    const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, size_t(1) << 24));
    std::set<std::string> said;
    for (const std::string& list : valuesAfter(text, "font-family", "\";<>")) {
        size_t start = 0;
        for (size_t comma = 0; comma != std::string::npos; start = comma + 1) {
            comma = list.find(',', start);
            const std::string family = trim(list.substr(start, comma == std::string::npos ? comma : comma - start));
            if (family.empty() || isGenericFamily(family) || said.count(family))
                continue;
            said.insert(family);
            if (!fontInstalled(family))
                warn(name, "font \"" + family + "\" is not installed; another font stands in");
        }
    }
    for (const std::string& ref : valuesAfter(text, "href", "\" >")) {
        if (ref.empty() || ref[0] == '#' || ref.rfind("data:", 0) == 0 || said.count(ref))
            continue;
        said.insert(ref);
        std::string path = ref.rfind("file://", 0) == 0 ? ref.substr(7) : ref;
        if (path.find("://") != std::string::npos) {
            warn(name, "\"" + ref + "\" is not a local file; left out");
            continue;
        }
        if (path[0] != '/')
            path = (folder.empty() ? std::string(".") : folder) + "/" + path;
        if (!platform::fileExists(path))
            warn(name, "\"" + ref + "\" is missing; left out");
    }
}

// ---- entities ----------------------------------------------------------------

constexpr uint64_t Unbounded = std::numeric_limits<uint64_t>::max();

uint64_t saturatingAdd(uint64_t a, uint64_t b) { return a > Unbounded - b ? Unbounded : a + b; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The declarations of a DOCTYPE's internal subset, by name ('%' before a
// parameter entity's), and where the subset ends.
struct Declarations {
    std::map<std::string, std::string_view> values;
    uint64_t referencesInSubset = 0;   // expansion of %name; between declarations
    size_t end = 0;
};

// The name of a reference starting after its '&' or '%', up to ';'; empty
// when there is none within reason.
std::string_view referenceName(std::string_view text, size_t at)
{
    const size_t semicolon = text.find(';', at);
    if (semicolon == std::string_view::npos || semicolon == at || semicolon - at > 256)
        return {};
    const std::string_view name = text.substr(at, semicolon - at);
    for (char c : name)
        if (isSpace(c) || c == '&' || c == '<' || c == '%' || c == '"' || c == '\'')
            return {};
    return name;
}

class Expansion {
public:
    explicit Expansion(const std::map<std::string, std::string_view>& values) : values_(values) {}

    // The characters `key` ("name" or "%name") stands for once every
    // reference inside it is expanded; Unbounded for one that refers to
    // itself.
    uint64_t of(const std::string& key, int depth = 0)
    {
        auto known = lengths_.find(key);
        if (known != lengths_.end())
            return known->second;
        auto declared = values_.find(key);
        if (declared == values_.end())
            return 0;
        if (depth > 64 || !open_.insert(key).second)
            return Unbounded;
        // The references' own text gives way to what they stand for.
        size_t referenceText = 0;
        const uint64_t expanded = inside(declared->second, depth + 1, &referenceText);
        const uint64_t length = saturatingAdd(declared->second.size() - referenceText, expanded);
        open_.erase(key);
        lengths_[key] = length;
        return length;
    }

    // What the declared references in `text` stand for, and in
    // *referenceText the length of those references.
    uint64_t inside(std::string_view text, int depth = 0, size_t* referenceText = nullptr)
    {
        uint64_t total = 0;
        for (size_t at = text.find_first_of("&%"); at != std::string_view::npos && total != Unbounded;
             at = text.find_first_of("&%", at + 1)) {
            const std::string_view name = referenceName(text, at + 1);
            const std::string key = (text[at] == '%' ? "%" : "") + std::string(name);
            if (name.empty() || !values_.count(key))
                continue;
            total = saturatingAdd(total, of(key, depth));
            if (referenceText)
                *referenceText += name.size() + 2;
        }
        return total;
    }

private:
    const std::map<std::string, std::string_view>& values_;
    std::map<std::string, uint64_t> lengths_;
    std::set<std::string> open_;
};

// Reads the internal subset starting after its '['.
Declarations readSubset(std::string_view text, size_t at)
{
    Declarations d;
    std::vector<std::string_view> peReferences;
    while (at < text.size() && text[at] != ']') {
        if (text.compare(at, 4, "<!--") == 0) {
            const size_t end = text.find("-->", at + 4);
            at = end == std::string_view::npos ? text.size() : end + 3;
        } else if (text.compare(at, 8, "<!ENTITY") == 0) {
            size_t p = at + 8;
            while (p < text.size() && isSpace(text[p]))
                ++p;
            std::string key;
            if (p < text.size() && text[p] == '%') {
                key = "%";
                ++p;
                while (p < text.size() && isSpace(text[p]))
                    ++p;
            }
            const size_t nameStart = p;
            while (p < text.size() && !isSpace(text[p]) && text[p] != '"' && text[p] != '\'' && text[p] != '>')
                ++p;
            key.append(text.substr(nameStart, p - nameStart));
            while (p < text.size() && isSpace(text[p]))
                ++p;
            if (p < text.size() && (text[p] == '"' || text[p] == '\'')) {
                const size_t close = text.find(text[p], p + 1);
                const size_t valueEnd = close == std::string_view::npos ? text.size() : close;
                // The first declaration of a name is the one that counts.
                d.values.emplace(key, text.substr(p + 1, valueEnd - p - 1));
                p = valueEnd + 1;
            }
            const size_t end = text.find('>', std::min(p, text.size()));
            at = end == std::string_view::npos ? text.size() : end + 1;
        } else if (text[at] == '<') {
            // Other declarations; a quoted '>' does not end them.
            char quote = 0;
            ++at;
            while (at < text.size() && (quote || text[at] != '>')) {
                if (quote ? text[at] == quote : (text[at] == '"' || text[at] == '\''))
                    quote = quote ? 0 : text[at];
                ++at;
            }
            ++at;
        } else {
            if (text[at] == '%')
                peReferences.push_back(text.substr(at));
            ++at;
        }
    }
    Expansion expansion(d.values);
    for (std::string_view ref : peReferences) {
        const std::string_view name = referenceName(ref, 1);
        if (!name.empty())
            d.referencesInSubset = saturatingAdd(d.referencesInSubset, expansion.of("%" + std::string(name)));
    }
    d.end = std::min(at, text.size());
    return d;
}

template <typename T, void (*Free)(T*)>
struct Owned {
    T* p = nullptr;
    ~Owned()
    {
        if (p)
            Free(p);
    }
};

void freeObject(void* object) { g_object_unref(object); }
void freeGFile(GFile* f) { freeObject(f); }
void freeStream(GInputStream* s) { freeObject(s); }
void freeHandle(RsvgHandle* h) { freeObject(h); }

}  // namespace

uint64_t svgEntityExpansion(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), data ? size : 0);
    const size_t doctype = text.find("<!DOCTYPE");
    if (doctype == std::string_view::npos)
        return 0;
    const size_t open = text.find_first_of("[>", doctype);
    if (open == std::string_view::npos || text[open] == '>')
        return 0;
    const Declarations d = readSubset(text, open + 1);
    if (d.values.empty())
        return 0;
    Expansion expansion(d.values);
    uint64_t total = d.referencesInSubset;
    const std::string_view body = text.substr(d.end);
    for (size_t at = body.find('&'); at != std::string_view::npos && total != Unbounded; at = body.find('&', at + 1)) {
        const std::string_view name = referenceName(body, at + 1);
        if (!name.empty() && name[0] != '#')
            total = saturatingAdd(total, expansion.of(std::string(name)));
    }
    return total;
}

bool rasteriseSvg(const uint8_t* data, size_t size, int side, DecodedImage& out, const std::string& name,
                  const std::string& folder)
{
    out.clear();
    if (!data || size == 0)
        return refuse(name, "empty SVG file");
    // Checked before the parser sees the file: it would expand them all.
    if (svgEntityExpansion(data, size) > MaxSvgEntityExpansion)
        return refuse(name, "the entities its DOCTYPE declares would expand to more than " +
                                std::to_string(MaxSvgEntityExpansion >> 20) +
                                " MiB of text; refused without expanding them");
    Owned<GInputStream, freeStream> stream{g_memory_input_stream_new_from_data(data, gssize(size), nullptr)};
    // External pictures are looked up beside the document.
    Owned<GFile, freeGFile> base{g_file_new_for_path(((folder.empty() ? "." : folder) + "/document.svg").c_str())};
    GError* error = nullptr;
    Owned<RsvgHandle, freeHandle> handle{
        rsvg_handle_new_from_stream_sync(stream.p, base.p, RSVG_HANDLE_FLAGS_NONE, nullptr, &error)};
    if (!handle.p) {
        std::string reason = error && error->message ? error->message : "damaged SVG";
        g_clear_error(&error);
        return refuse(name, "not a readable SVG: " + reason);
    }
    rsvg_handle_set_dpi(handle.p, 96);

    double width = 0, height = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.p, &width, &height)) {
        // Sizes in percent or none at all: the view box, else the drawing.
        gboolean hasWidth, hasHeight, hasViewBox;
        RsvgLength w, h;
        RsvgRectangle viewBox{}, ink{}, logical{};
        rsvg_handle_get_intrinsic_dimensions(handle.p, &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);
        if (hasViewBox) {
            width = viewBox.width;
            height = viewBox.height;
        } else if (rsvg_handle_get_geometry_for_element(handle.p, nullptr, &ink, &logical, nullptr)) {
            width = ink.x + ink.width;
            height = ink.y + ink.height;
        }
    }
    int w = 0, h = 0;
    if (!rasterSize(width, height, side, w, h))
        return refuse(name, "the SVG has no size to draw at");
    if (!imageSizeAllowed(w, h))
        return refuse(name, "too large");

    warnAboutMissingParts(data, size, name, folder);
    // cairo draws straight into the buffer handed back (its ARGB32 rows
    // are exactly 4 x w bytes), converted there.
    std::vector<uint8_t> pixels;
    if (!allocate(pixels, size_t(w) * size_t(h) * 4))
        return refuse(name, "out of memory");
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, w, h, w * 4);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return refuse(name, "out of memory");
    }
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0, 0, double(w), double(h)};
    const bool drawn = rsvg_handle_render_document(handle.p, cr, &viewport, &error) &&
                       cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (!drawn) {
        std::string reason = error && error->message ? error->message : "out of memory";
        g_clear_error(&error);
        return refuse(name, "cannot draw the SVG: " + reason);
    }
    toStraightRgbaInPlace(pixels, w, h);
    return finish(out, w, h, std::move(pixels));
}

bool rasterisePdf(const uint8_t* data, size_t size, int side, DecodedImage& out, const std::string& name)
{
    out.clear();
    // poppler explains every damaged object on stderr; the one line below
    // says what matters.
    static const bool quiet = [] {
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
        return true;
    }();
    (void)quiet;
    if (!data || size < 5 || std::memcmp(data, "%PDF-", 5) != 0)
        return refuse(name, "not a PDF file");
    if (size > size_t(1) << 30)
        return refuse(name, "too large");
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(reinterpret_cast<const char*>(data), int(size)));
    if (!doc)
        return refuse(name, "damaged PDF");
    if (doc->is_locked())
        return refuse(name, "the PDF is protected by a password");
    if (doc->pages() < 1)
        return refuse(name, "the PDF has no pages");
    std::unique_ptr<poppler::page> page(doc->create_page(0));
    if (!page)
        return refuse(name, "damaged first page");

    poppler::rectf box = page->page_rect(poppler::crop_box);
    double width = box.width(), height = box.height();
    if (page->orientation() == poppler::page::landscape || page->orientation() == poppler::page::seascape)
        std::swap(width, height);
    int w = 0, h = 0;
    if (!rasterSize(width, height, side, w, h))
        return refuse(name, "the first page has no size");

    std::unique_ptr<poppler::font_iterator> fonts(doc->create_font_iterator(0));
    std::set<std::string> said;
    while (fonts && fonts->has_next() && fonts->current_page() <= 1 && said.size() < 1000) {
        for (const poppler::font_info& font : fonts->next())
            if (!font.is_embedded() && said.insert(font.name()).second)
                warn(name, "font \"" + font.name() + "\" is not in the file; another font stands in");
    }

    // poppler's renderer always paints the paper. Drawn once on white and
    // once on black, a pixel differs between the two by exactly the part
    // of the paper that shows through it, which gives its alpha; the black
    // one is then the colour already multiplied by that alpha.
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_argb32);
    const double dpi = 72.0 * side / std::max(width, height);
    renderer.set_paper_color(0xFFFFFFFF);
    poppler::image onWhite = renderer.render_page(page.get(), dpi, dpi);
    renderer.set_paper_color(0xFF000000);
    poppler::image onBlack = renderer.render_page(page.get(), dpi, dpi);
    if (!onWhite.is_valid() || !onBlack.is_valid() || onWhite.format() != poppler::image::format_argb32 ||
        onBlack.format() != poppler::image::format_argb32 || onWhite.width() != onBlack.width() ||
        onWhite.height() != onBlack.height() || onWhite.bytes_per_row() != onBlack.bytes_per_row())
        return refuse(name, "cannot draw the first page");
    // The page is drawn at its own rounding of the size; take what came.
    w = onWhite.width();
    h = onWhite.height();
    if (!imageSizeAllowed(w, h))
        return refuse(name, "too large");
    // Straight into the picture handed back, bottom row first: the two
    // drawings and the picture are all the pixels the page takes.
    std::vector<uint8_t> pixels;
    if (!allocate(pixels, size_t(w) * size_t(h) * 4))
        return refuse(name, "out of memory");
    const size_t stride = size_t(onWhite.bytes_per_row());
    for (int y = 0; y < h; ++y) {
        const auto* white = reinterpret_cast<const uint8_t*>(onWhite.const_data()) + size_t(y) * stride;
        const auto* black = reinterpret_cast<const uint8_t*>(onBlack.const_data()) + size_t(y) * stride;
        uint8_t* to = pixels.data() + size_t(h - 1 - y) * size_t(w) * 4;
        for (size_t x = 0; x < size_t(w); ++x, to += 4) {
            uint32_t wv, bv;
            std::memcpy(&wv, white + x * 4, 4);
            std::memcpy(&bv, black + x * 4, 4);
            int shown = 0;   // paper showing through, summed over the channels
            for (int shift = 0; shift < 24; shift += 8)
                shown += std::max(0, int(wv >> shift & 0xFF) - int(bv >> shift & 0xFF));
            const uint32_t a = uint32_t(255 - std::min(255, (shown + 1) / 3));
            uint32_t pixel = a << 24;
            for (int shift = 0; shift < 24; shift += 8)
                pixel |= std::min(a, bv >> shift & 0xFF) << shift;
            straighten(pixel, to);
        }
    }
    return finish(out, w, h, std::move(pixels));
}

bool rasteriseSvgFile(const std::string& nativePath, int side, DecodedImage& out)
{
    out.clear();
    std::vector<uint8_t> bytes;
    if (!readWholeFile(nativePath, bytes, size_t(1) << 28))
        return refuse(nativePath, "cannot read the file");
    return rasteriseSvg(bytes.data(), bytes.size(), side, out, nativePath, platform::folderOf(nativePath));
}

bool rasterisePdfFile(const std::string& nativePath, int side, DecodedImage& out)
{
    out.clear();
    std::vector<uint8_t> bytes;
    if (!readWholeFile(nativePath, bytes, size_t(1) << 30))
        return refuse(nativePath, "cannot read the file");
    return rasterisePdf(bytes.data(), bytes.size(), side, out, nativePath);
}

}  // namespace image
