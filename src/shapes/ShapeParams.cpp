/*
 * Describes the kinds of shape and their parameters in one table, reads and writes shapes as text,
 * and builds the models. Text is split into name and value pairs, each value is parsed and checked
 * against its table entry, and then rules that involve several parameters are checked. The
 * accepted values lie in the same order as the kind's parameters in the table, so one index serves
 * both. Building reads them by name, picks the matching builder and stands the result on the
 * floor. Further functions fit a shape to a picture's size and lay one cover picture over a book's
 * front, spine and back.
 */
#include "shapes/ShapeParams.h"

#include "shapes/Packaging.h"
#include "shapes/Pieces.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace shapes {

namespace {

// Marks a parameter that has no default, and is also the answer for a name the kind lacks. It
// compares unequal to everything, itself included, so test for it with std::isnan.
constexpr double None = std::numeric_limits<double>::quiet_NaN();
constexpr auto Mm = ParamUnit::Millimetres;
constexpr auto Deg = ParamUnit::Degrees;
constexpr auto Count = ParamUnit::Count;
constexpr auto Choice = ParamUnit::Choice;

// A hardback needs room for its boards, joints and page block.
constexpr double MinHardbackThickness = 10;
// Counted twice in bookThickness, once for the front and once for the back.
constexpr double SoftCoverMm = 0.25;       // card of a paperback's cover
constexpr double HardCasingMm = 6.6;       // both boards and their gaps

// The position of a word is the stored value and also the row in caseLayout's colour table, so
// both lists must keep the same order.
const char* const Plastics = "black|clear|smoke|blue|red|white";

// The plastic argument is a position in Plastics: 0 is black, 1 clear and 3 blue. The limits of a
// choice stay 0 because parseValue returns before it would compare them.
std::vector<ParamInfo> caseParams(double w, double h, double t, int plastic) {
    return {
        {"width", Mm, 30, 500, w, nullptr, "across the front"},
        {"height", Mm, 30, 500, h, nullptr, ""},
        {"thickness", Mm, 4, 60, t, nullptr, "spine width"},
        {"open", Deg, 0, 180, 0, nullptr, "opening angle about the spine"},
        {"plastic", Choice, 0, 0, double(plastic), Plastics, "colour of the case"},
        {"disc", Choice, 0, 0, 0, "yes|no", "a disc in the tray (shows when open)"},
    };
}

// The number closing each entry says how many leading parameters may be given as bare measures, so
// the first ones must stay in the order people write them: 190x270x50 is width, height, depth. The
// default of a choice is the position of its word, which is why "yes|no" with 0 means yes and
// "no|yes" with 0 means no.
std::vector<KindInfo> makeKinds() {
    return {
        {"box", "carton or retail box",
         {{"width", Mm, 1, 5000, 190, nullptr, "across the front"},
          {"height", Mm, 1, 5000, 270, nullptr, ""},
          {"depth", Mm, 1, 5000, 50, nullptr, "front to back"},
          {"edge", Mm, 0, 50, 1.3, nullptr, "radius of the folded edges (at most 45% of the smallest side)"},
          {"finish", Choice, 0, 0, 0, "matte|gloss", ""}},
         3},
        {"book", "hardback or paperback; the thickness given, or from pages x paper",
         {{"width", Mm, 40, 1000, 152.4, nullptr, "trim width"},
          {"height", Mm, 40, 1000, 228.6, nullptr, "trim height"},
          {"thickness", Mm, 1, 300, None, nullptr, "spine; leave out to work it out from pages"},
          {"pages", Count, 2, 3000, None, nullptr, "page count (not with thickness)"},
          {"paper", Choice, 0, 0, 0, "white|cream", "0.002252 or 0.0025 in a page"},
          {"cover", Choice, 0, 0, 0, "hard|soft", ""},
          {"open", Deg, 0, 180, 0, nullptr, "opening angle of the front cover (hardback)"},
          {"bleed", Mm, 0, 25, 3.175, nullptr, "bleed round a full-cover spread"},
          {"wrap", Choice, 0, 0, 0, "no|yes", "front, spine and back from one spread"}},
         3},
        {"dvd", "DVD case", caseParams(135, 190, 14, 0), 3},
        {"bluray", "Blu-ray case", caseParams(128.5, 148, 12, 3), 3},
        {"cd", "CD jewel case", caseParams(142, 125, 10, 1), 3},
        {"card", "printed card",
         {{"width", Mm, 10, 1000, 85, nullptr, ""},
          {"height", Mm, 10, 1000, 55, nullptr, ""},
          {"thickness", Mm, 0.1, 10, 0.35, nullptr, ""},
          {"corner", Mm, 0, 50, 0, nullptr, "corner radius"},
          {"finish", Choice, 0, 0, 0, "matte|gloss", ""}},
         3},
        {"booklet", "booklet or manual",
         {{"width", Mm, 20, 1000, 148, nullptr, ""},
          {"height", Mm, 20, 1000, 210, nullptr, ""},
          {"thickness", Mm, 0.5, 50, 3, nullptr, ""}},
         3},
        {"poster", "poster or print",
         {{"width", Mm, 10, 5000, 420, nullptr, ""},
          {"height", Mm, 10, 5000, 594, nullptr, ""},
          {"thickness", Mm, 0.05, 5, 0.3, nullptr, ""},
          {"finish", Choice, 0, 0, 0, "matte|gloss", ""}},
         3},
        {"canvas", "canvas on a stretcher frame",
         {{"width", Mm, 50, 5000, 400, nullptr, ""},
          {"height", Mm, 50, 5000, 500, nullptr, ""},
          {"thickness", Mm, 5, 150, 38, nullptr, "depth of the frame"}},
         3},
        {"can", "can or cylinder with a wrap label",
         {{"diameter", Mm, 10, 1000, 66, nullptr, ""},
          {"height", Mm, 10, 2000, 115, nullptr, ""},
          {"label", Mm, 1, 2000, 100, nullptr, "height of the label band (at most the height)"}},
         2},
    };
}

// Gives the shortest text that reads back as the same value, such as 152.4 without trailing
// digits. Shape texts depend on this to survive being written and parsed again.
std::string number(double v) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : std::to_string(v);
}

// Strips spaces and tabs only. Blank text has no first character to keep and gives an empty
// string.
std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Returns at least one part, and keeps empty ones: "a,,b" gives three and an empty text gives one
// empty part. That is how parseShape notices a colon with nothing after it.
std::vector<std::string> split(const std::string& s, char by) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(by, start);
        parts.push_back(trimmed(s.substr(start, at == std::string::npos ? std::string::npos : at - start)));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

std::string lower(std::string s) {
    // The cast matters because std::tolower is undefined for negative values, which plain char can
    // hold for bytes outside ASCII.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Millimetres in one unit of the suffix; 0 for an unknown suffix.
double unitScale(const std::string& unit) {
    // A bare number counts as millimetres. The unit arrives in lower case from splitUnit.
    if (unit.empty() || unit == "mm")
        return 1;
    if (unit == "cm")
        return 10;
    if (unit == "in" || unit == "\"")
        return 25.4;
    if (unit == "m")
        return 1000;
    return 0;
}

// Splits "6.5in" into the number's text and its unit.
void splitUnit(const std::string& text, std::string& digits, std::string& unit) {
    // Walks back from the end over letters and inch marks, so only a trailing unit is split off.
    // Text made of letters alone leaves the digits empty, which parseValue reports as not a
    // number.
    size_t end = text.size();
    while (end > 0 && (std::isalpha(static_cast<unsigned char>(text[end - 1])) || text[end - 1] == '"'))
        --end;
    digits = text.substr(0, end);
    unit = lower(text.substr(end));
}

std::string choicesText(const ParamInfo& p) {
    std::string s = p.choices;
    std::replace(s.begin(), s.end(), '|', ',');
    return s;
}

// Used for both the error messages and the printed list, so the two describe a limit in the same
// words.
std::string rangeText(const ParamInfo& p) {
    switch (p.unit) {
    case ParamUnit::Millimetres:
        return number(p.min) + " to " + number(p.max) + " mm";
    case ParamUnit::Degrees:
        return number(p.min) + " to " + number(p.max) + " degrees";
    case ParamUnit::Count:
        return number(p.min) + " to " + number(p.max);
    case ParamUnit::Choice:
        return "one of " + choicesText(p);
    }
    return "";
}

std::string kindNames() {
    std::string s;
    for (const KindInfo& k : shapeKinds())
        s += (s.empty() ? "" : ", ") + std::string(k.kind);
    return s;
}

// The position found is valid for the kind's params and for a shape's values and given alike. The
// comparison is exact, so typed names must be put in lower case first.
int paramIndex(const KindInfo& k, const std::string& name) {
    for (size_t i = 0; i < k.params.size(); ++i)
        if (name == k.params[i].name)
            return int(i);
    return -1;
}

std::string paramNames(const KindInfo& k) {
    std::string s;
    for (const ParamInfo& p : k.params)
        s += (s.empty() ? "" : ", ") + std::string(p.name);
    return s;
}

// One parameter's value from its text, checked against its range.
bool parseValue(const KindInfo& k, const ParamInfo& p, const std::string& text, double& value, std::string* error) {
    // Names the kind and the parameter at the start of each message, as in "box width". The value
    // is written only on success.
    const std::string where = std::string(k.kind) + " " + p.name;
    if (p.unit == ParamUnit::Choice) {
        std::vector<std::string> words = split(p.choices, '|');
        // The text is lowered but the table's words are not, so those must be written in lower
        // case. For "matte|gloss", the word gloss is stored as 1.
        auto found = std::find(words.begin(), words.end(), lower(text));
        if (found == words.end()) {
            *error = where + " '" + text + "' is not " + rangeText(p);
            return false;
        }
        value = double(found - words.begin());
        return true;
    }
    std::string digits, unit;
    splitUnit(text, digits, unit);
    if (digits.empty()) {
        *error = where + " '" + text + "' is not a number";
        return false;
    }
    // Angles and counts take no unit: any suffix gives scale 0 and is refused, just like an
    // unknown unit of length.
    double scale = p.unit == ParamUnit::Millimetres ? unitScale(unit) : (unit.empty() ? 1 : 0);
    if (scale == 0) {
        *error = where + " '" + text + "': unknown unit '" + unit + "'" +
                 (p.unit == ParamUnit::Millimetres ? " (mm, cm or in)" : " (a plain number)");
        return false;
    }
    const char* first = digits.c_str();
    char* end = nullptr;
    double v = std::strtod(first, &end);
    // The number must use up all of the digits text. In "12abc34" there is no trailing unit to
    // split off, reading stops after 12, and the value is refused.
    if (digits.empty() || end != first + digits.size() || !std::isfinite(v)) {
        *error = where + " '" + text + "' is not a number";
        return false;
    }
    // To the nanometre, so that 6 in is written back as 152.4 mm.
    v = std::round(v * scale * 1e6) / 1e6;
    if (p.unit == ParamUnit::Count && v != std::floor(v)) {
        *error = where + " '" + text + "' is not a whole number";
        return false;
    }
    // Compared after conversion, since the table's limits are in millimetres. Both ends are
    // allowed.
    if (v < p.min || v > p.max) {
        *error = where + " " + text + " is outside " + rangeText(p);
        return false;
    }
    value = v;
    return true;
}

// Fills values and given with one entry per parameter, which the lookups by index rely on.
ShapeParams defaults(const KindInfo& k) {
    ShapeParams s;
    s.kind = k.kind;
    for (const ParamInfo& p : k.params) {
        s.values.push_back(p.fallback);
        s.given.push_back(false);
    }
    return s;
}

// What a kind asks beyond each parameter's own range.
bool checkTogether(const ShapeParams& s, std::string* error) {
    if (s.kind == "book") {
        // Must be refused here, because bookThickness would take the thickness and silently ignore
        // the pages.
        if (s.isGiven("thickness") && s.isGiven("pages")) {
            *error = "book: give thickness or pages, not both";
            return false;
        }
        const bool hard = s.word("cover") == "hard";
        const double t = bookThickness(s);
        if (hard && t < MinHardbackThickness) {
            *error = "book thickness " + number(t) + " mm is too thin for a hardback (at least " +
                     number(MinHardbackThickness) + " mm; use cover=soft)";
            return false;
        }
        // A given thickness is already held to 300 by its own range, so this limit is for one
        // worked out from the pages.
        if (t > 300) {
            *error = "book thickness " + number(t) + " mm is outside 1 to 300 mm";
            return false;
        }
        // The paperback builder takes no angle, so an opening angle would otherwise be dropped
        // without a word.
        if (!hard && s.value("open") != 0) {
            *error = "book open " + number(s.value("open")) + ": only a hardback (cover=hard) opens";
            return false;
        }
    }
    // The label's default takes part too: a can of height 80 needs its own label height, as the
    // default is 100.
    if (s.kind == "can" && s.value("label") > s.value("height")) {
        *error = "can label " + number(s.value("label")) + " mm is taller than the can (height " +
                 number(s.value("height")) + " mm)";
        return false;
    }
    return true;
}

}  // namespace

const std::vector<KindInfo>& shapeKinds() {
    // Built on the first call and kept until the program ends. Pointers and references from
    // findKind and info() lead into this list, so it must not change.
    static const std::vector<KindInfo> kinds = makeKinds();
    return kinds;
}

const KindInfo* findKind(const std::string& kind) {
    for (const KindInfo& k : shapeKinds())
        if (kind == k.kind)
            return &k;
    return nullptr;
}

// The kind must be one from the table, as the result of findKind is dereferenced unchecked. Shapes
// made by shapeFromFields meet this.
const KindInfo& ShapeParams::info() const { return *findKind(kind); }

// For a choice this is the position of the word. An unknown name gives NaN, and so does a book's
// thickness or page count that was left out.
double ShapeParams::value(const std::string& name) const {
    int i = paramIndex(info(), name);
    return i < 0 ? None : values[size_t(i)];
}

// Tells a value that was asked for from a default, even when the two are equal.
bool ShapeParams::isGiven(const std::string& name) const {
    int i = paramIndex(info(), name);
    return i >= 0 && given[size_t(i)];
}

// Does not check the range. Code that sets computed values has to have them checked afterwards, as
// fitToFrontPicture does.
bool ShapeParams::set(const std::string& name, double v) {
    int i = paramIndex(info(), name);
    if (i < 0)
        return false;
    values[size_t(i)] = v;
    given[size_t(i)] = true;
    return true;
}

std::string ShapeParams::word(const std::string& name) const {
    int i = paramIndex(info(), name);
    // Anything but a choice gives an empty word, so comparing word("finish") with "gloss" is
    // simply false for a kind without a finish.
    if (i < 0 || info().params[size_t(i)].unit != ParamUnit::Choice)
        return "";
    std::vector<std::string> words = split(info().params[size_t(i)].choices, '|');
    size_t w = size_t(values[size_t(i)]);
    return w < words.size() ? words[w] : "";
}

std::vector<std::pair<std::string, std::string>> ShapeParams::fields() const {
    std::vector<std::pair<std::string, std::string>> out;
    const KindInfo& k = info();
    for (size_t i = 0; i < k.params.size(); ++i) {
        const ParamInfo& p = k.params[i];
        // Defaults are written out as well, but a parameter with neither value nor default has
        // nothing to show. A plain book thus leaves out thickness and pages, and reading it back
        // does not run into the rule against giving both.
        if (!given[i] && std::isnan(p.fallback))
            continue;
        out.emplace_back(p.name, p.unit == ParamUnit::Choice ? word(p.name) : number(values[i]));
    }
    return out;
}

// A plain box gives "box:width=190,height=270,depth=50,edge=1.3,finish=matte". The colon follows
// the kind and commas separate the rest.
std::string ShapeParams::text() const {
    std::string s = kind;
    char separator = ':';
    for (const auto& [name, value] : fields()) {
        s += separator + name + "=" + value;
        separator = ',';
    }
    return s;
}

std::optional<ShapeParams> shapeFromFields(const std::string& kindText,
                                           const std::vector<std::pair<std::string, std::string>>& fields,
                                           std::string* error) {
    const KindInfo* k = findKind(lower(kindText));
    if (!k) {
        *error = "unknown shape kind '" + kindText + "' (kinds: " + kindNames() + ")";
        return std::nullopt;
    }
    // Starts from the defaults, so each field only overrides its own entry. When a name comes
    // twice, the last one counts.
    ShapeParams s = defaults(*k);
    for (const auto& [name, text] : fields) {
        int i = paramIndex(*k, lower(name));
        if (i < 0) {
            *error = std::string(k->kind) + " has no parameter '" + name + "' (its parameters: " + paramNames(*k) + ")";
            return std::nullopt;
        }
        if (!parseValue(*k, k->params[size_t(i)], text, s.values[size_t(i)], error))
            return std::nullopt;
        s.given[size_t(i)] = true;
    }
    // Runs after all the fields are in, because these rules compare parameters that may come in
    // any order.
    if (!checkTogether(s, error))
        return std::nullopt;
    return s;
}

std::optional<ShapeParams> parseShape(const std::string& textIn, std::string* error) {
    const std::string text = trimmed(textIn);
    const size_t colon = text.find(':');
    // Without a colon, the whole text is the kind and the shape gets its defaults.
    const std::string kind = trimmed(text.substr(0, colon));
    // Looked up before the items, since reading bare measures needs the kind's parameter order.
    const KindInfo* k = findKind(lower(kind));
    if (!k) {
        *error = (kind.empty() ? std::string("no shape kind") : "unknown shape kind '" + kind + "'") +
                 " (kinds: " + kindNames() + ")";
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::string>> fields;
    if (colon != std::string::npos) {
        std::vector<std::string> items = split(text.substr(colon + 1), ',');
        for (size_t n = 0; n < items.size(); ++n) {
            const std::string& item = items[n];
            const size_t eq = item.find('=');
            if (eq != std::string::npos) {
                fields.emplace_back(trimmed(item.substr(0, eq)), trimmed(item.substr(eq + 1)));
                continue;
            }
            // Bare measures may stand only as the first item, and an empty item is an error
            // wherever it stands.
            if (n != 0 || item.empty()) {
                *error = std::string(k->kind) + ": '" + item + "' is neither name=value nor the measures (as in " +
                         k->kind + ":" + (k->positional == 3 ? "190x270x50" : "66x115") + ")";
                return std::nullopt;
            }
            // "6x9in": measures in table order, one unit after the last for all.
            std::string digits, unit;
            splitUnit(item, digits, unit);
            // For "6x9in" the unit is already split off, leaving "6x9" and so the measures 6 and
            // 9.
            std::vector<std::string> measures = split(lower(digits), 'x');
            if (int(measures.size()) > k->positional) {
                *error = std::string(k->kind) + " takes at most " + std::to_string(k->positional) + " measures (" +
                         paramNames(*k) + "), not '" + item + "'";
                return std::nullopt;
            }
            for (size_t m = 0; m < measures.size(); ++m) {
                std::string own, ownUnit;
                splitUnit(measures[m], own, ownUnit);
                // A measure with its own unit keeps it: "6inx9cm" gives 6in and 9cm, while "6x9in"
                // gives 6in and 9in. As these fields come first, a later name=value for the same
                // parameter overrides them.
                fields.emplace_back(k->params[m].name, measures[m] + (ownUnit.empty() ? unit : ""));
            }
        }
    }
    return shapeFromFields(kind, fields, error);
}

// A given thickness wins, then the page count; with neither, a hard cover gets 30 mm and a soft
// one 20.
double bookThickness(const ShapeParams& s) {
    if (s.isGiven("thickness"))
        return s.value("thickness");
    const bool hard = s.word("cover") == "hard";
    if (!s.isGiven("pages"))
        return hard ? 30 : 20;
    const double paper = s.word("paper") == "cream" ? CreamPaperMm : WhitePaperMm;
    const double block = s.value("pages") * paper;
    // The paper figure is per page, not per leaf. A soft cover adds 0.25 twice, 0.5 mm in all, and
    // a hard one adds 6.6.
    return block + (hard ? HardCasingMm : 2 * SoftCoverMm);
}

// Measures of the closed shape: an opening angle does not change them.
ShapeSize shapeSize(const ShapeParams& s) {
    if (s.kind == "can")
        return {s.value("diameter"), s.value("height"), s.value("diameter")};
    if (s.kind == "book")
        return {s.value("width"), s.value("height"), bookThickness(s)};
    if (s.kind == "box")
        return {s.value("width"), s.value("height"), s.value("depth")};
    // The remaining kinds need a parameter called thickness; one without it would get NaN as its
    // depth.
    return {s.value("width"), s.value("height"), s.value("thickness")};
}

namespace {

CaseLayout caseLayout(const ShapeParams& s) {
    struct Plastic {
        float r, g, b, opacity;
    };
    // Red, green, blue and opacity, one row per word of Plastics in the same order.
    static const Plastic plastics[] = {{0.035f, 0.035f, 0.04f, 1.0f}, {0.85f, 0.86f, 0.88f, 0.3f},
                                       {0.30f, 0.32f, 0.35f, 0.55f},  {0.05f, 0.22f, 0.62f, 1.0f},
                                       {0.62f, 0.06f, 0.08f, 1.0f},   {0.9f, 0.9f, 0.9f, 1.0f}};
    // An index past the table falls back to the last row instead of reading beyond it.
    const Plastic& p = plastics[std::min<size_t>(size_t(s.value("plastic")), std::size(plastics) - 1)];
    CaseLayout c;
    c.width = s.value("width");
    c.height = s.value("height");
    c.thickness = s.value("thickness");
    c.body[0] = p.r;
    c.body[1] = p.g;
    c.body[2] = p.b;
    c.bodyOpacity = p.opacity;
    return c;
}

}  // namespace

Model buildShape(const ShapeParams& s) {
    const ShapeSize size = shapeSize(s);
    Model m;
    if (s.kind == "box") {
        // Keeps two opposite edges from meeting: at a depth of 2 the default 1.3 is cut to 0.9,
        // which leaves 0.2 between them.
        const double edge = std::min(s.value("edge"), 0.45 * std::min({size.width, size.height, size.depth}));
        m = softwareBox(size.width, size.height, size.depth, edge, s.word("finish") == "gloss");
    } else if (s.kind == "book") {
        BookLayout b{size.width, size.height, size.depth};
        m = s.word("cover") == "hard" ? hardback(b, s.value("open")) : paperback(b);
        // Changes texture coordinates only, so it does not matter that the book has yet to be
        // moved onto the floor.
        if (s.word("wrap") == "yes")
            mapOntoSpread(m, spreadLayout(s));
    } else if (s.kind == "dvd" || s.kind == "bluray" || s.kind == "cd") {
        const CaseLayout c = caseLayout(s);
        // An angle of 0 uses the closed builder, so the disc setting has no effect there.
        m = s.value("open") > 0 ? openCase(c, s.value("open"), s.word("disc") == "yes") : closedCase(c);
    } else if (s.kind == "booklet") {
        m = booklet(size.width, size.height, size.depth);
    } else if (s.kind == "can") {
        m = labelledCan({size.width, size.height, s.value("label")});
    } else {
        // Everything not named above ends up here: card, poster and canvas. A new kind needs its
        // own branch unless it is a flat print.
        FlatLayout f;
        f.width = size.width;
        f.height = size.height;
        f.thickness = size.depth;
        // Asked only for a card, because the other two have no corner parameter and the lookup
        // would give NaN.
        f.corner = s.kind == "card" ? s.value("corner") : 0;
        f.gloss = s.word("finish") == "gloss";
        f.style = s.kind == "canvas" ? FlatLayout::Style::Canvas : FlatLayout::Style::Sheet;
        m = flatPrint(f);
    }
    // Builders place their models differently, some centred on the origin and a can standing on y
    // = 0; this gives them all the same footing.
    standOnFloor(m);
    return m;
}

std::string shapeListText() {
    std::string out;
    for (const KindInfo& k : shapeKinds()) {
        out += std::string(k.kind) + " - " + k.help + "\n";
        for (const ParamInfo& p : k.params) {
            std::string line = "    " + std::string(p.name);
            // Pads to column 16 so that the ranges line up, yet leaves at least one space after a
            // longer name.
            line.resize(std::max<size_t>(line.size() + 1, 16), ' ');
            line += rangeText(p);
            // The NaN test has to come before the default is used as an index into the words.
            if (!std::isnan(p.fallback))
                line += ", default " + (p.unit == ParamUnit::Choice ? split(p.choices, '|')[size_t(p.fallback)]
                                                                     : number(p.fallback));
            if (*p.help)
                line += std::string("; ") + p.help;
            out += line + "\n";
        }
    }
    return out;
}

bool fitToFrontPicture(ShapeParams& s, int pixelWidth, int pixelHeight, double widthMm, double heightMm,
                       std::string* error) {
    if (pixelWidth <= 0 || pixelHeight <= 0) {
        *error = "the picture has no size";
        return false;
    }
    const char* across = s.kind == "can" ? "diameter" : "width";
    // Works on a copy, so the caller's shape stays as it was if the fitted one is refused.
    ShapeParams fitted = s;
    // A print size to the hundredth of a millimetre: resolutions stored as
    // whole pixels a metre (300 dpi is 11811) would otherwise show as 127.0002.
    double w = std::round(widthMm * 100) / 100, h = std::round(heightMm * 100) / 100;
    // Written as a negation so that NaN fails as well as zero. Without a print size, a box 190
    // wide with a picture of 1000 x 1500 pixels keeps its width and becomes 285 high.
    if (!(w > 0 && h > 0)) {
        w = s.value(across);
        h = w * pixelHeight / pixelWidth;
    }
    if (s.kind == "can") {
        // The label wraps the can: its width is the circumference.
        fitted.set("diameter", w / Pi);
        fitted.set("label", h);
        // The can grows when the label would not fit, but it is not made shorter for a low one.
        if (h > fitted.value("height"))
            fitted.set("height", h);
    } else {
        fitted.set("width", w);
        fitted.set("height", h);
    }
    // The result passes the same checks as typed measures.
    std::vector<std::pair<std::string, std::string>> fields;
    // Only given parameters are passed on. The rest become defaults again, so a book sized by its
    // pages keeps its page count and does not suddenly have a thickness too.
    const KindInfo& k = s.info();
    for (size_t i = 0; i < k.params.size(); ++i)
        if (fitted.given[i])
            fields.emplace_back(k.params[i].name, k.params[i].unit == ParamUnit::Choice
                                                      ? fitted.word(k.params[i].name)
                                                      : number(fitted.values[i]));
    std::optional<ShapeParams> checked = shapeFromFields(s.kind, fields, error);
    if (!checked)
        return false;
    s = *checked;
    return true;
}

SpreadLayout spreadLayout(const ShapeParams& s) {
    const double w = s.value("width"), h = s.value("height"), b = s.value("bleed");
    const double spine = bookThickness(s);
    SpreadLayout l;
    // From left to right: bleed, back, spine, front, bleed. With the default hardback that is
    // 3.175 + 152.4 + 30 + 152.4 + 3.175 = 341.15 mm, and the height is 228.6 + 6.35 = 234.95.
    l.widthMm = 2 * w + spine + 2 * b;
    l.heightMm = h + 2 * b;
    const double W = l.widthMm, v0 = b / l.heightMm, v1 = (b + h) / l.heightMm;
    // Stores left, v0, right, v1 as fractions of the whole spread, with the bleed cut off. The
    // spine above runs from 155.575 to 185.575 mm, or about 0.456 to 0.544.
    auto rect = [&](double* r, double x0, double x1) {
        r[0] = x0 / W;
        r[1] = v0;
        r[2] = x1 / W;
        r[3] = v1;
    };
    rect(l.back, b, b + w);
    rect(l.spine, b + w, b + w + spine);
    rect(l.front, b + w + spine, b + 2 * w + spine);
    return l;
}

// An empty result means that the spread fits; otherwise it is the message to show.
std::string spreadRefusal(const ShapeParams& s, int pixelWidth, int pixelHeight) {
    if (s.kind != "book")
        return "a full-cover spread goes on a book, not a " + s.kind;
    if (pixelWidth <= 0 || pixelHeight <= 0)
        return "the spread has no size";
    const SpreadLayout l = spreadLayout(s);
    // Only the proportions are compared, relative to the expected ones, so the resolution is free.
    // The default hardback expects 341.15 / 234.95, about 1.452, which 2904 x 2000 pixels meets.
    const double expected = l.widthMm / l.heightMm, actual = double(pixelWidth) / pixelHeight;
    if (std::fabs(actual / expected - 1) <= SpreadAspectTolerance)
        return "";
    return "the spread is " + std::to_string(pixelWidth) + " x " + std::to_string(pixelHeight) +
           " pixels (aspect " + number(std::round(actual * 1000) / 1000) + "), but a " + number(s.value("width")) +
           " x " + number(s.value("height")) + " mm book with a " + number(std::round(bookThickness(s) * 100) / 100) +
           " mm spine and " + number(s.value("bleed")) + " mm bleed needs " +
           number(std::round(l.widthMm * 10) / 10) + " x " + number(std::round(l.heightMm * 10) / 10) +
           " mm (aspect " + number(std::round(expected * 1000) / 1000) + ", within " +
           number(SpreadAspectTolerance * 100) + "%)";
}

void mapOntoSpread(Model& model, const SpreadLayout& l) {
    for (Mesh& mesh : model.meshes) {
        // Matches the bare material names, so this has to run before a model is appended to
        // another with a prefix. Parts with other names keep their own mapping.
        const double* r = mesh.material == "front" ? l.front
                          : mesh.material == "spine" ? l.spine
                          : mesh.material == "back"  ? l.back
                                                     : nullptr;
        if (!r)
            continue;
        // Squeezes the part's own 0 to 1 range into its rectangle; on the spine, 0.5 lands in the
        // middle of the spread. The clamp keeps a part from showing its neighbour's print. Run it
        // once per model, since a second pass would shrink the range again.
        for (V2& uv : mesh.uvs)
            uv = {r[0] + std::clamp(uv.x, 0.0, 1.0) * (r[2] - r[0]), r[1] + std::clamp(uv.y, 0.0, 1.0) * (r[3] - r[1])};
    }
}

}  // namespace shapes
