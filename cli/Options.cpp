/*
 * Turns the command line into Options in one pass from left to right, then checks the combinations
 * that can only be judged once every argument is known. The small parsers for sizes, colours and
 * shards write their results only after the whole text has passed, so a refused value leaves the
 * caller's variables alone. The file-name functions expand the output template later, once per
 * frame or batch row, and share one placeholder pattern so that they agree on what numbers a
 * frame.
 */
#include "Options.h"

#include "image/ArtworkLimits.h"
#include "image/ImageWriters.h"
#include "scene/RenderSize.h"
#include "shapes/ShapeParams.h"

#include <charconv>
#include <cstdio>
#include <algorithm>
#include <regex>

namespace cli {

std::string usageText()
{
    // The size and artwork limits come from the same constants that parseArguments checks against,
    // so they cannot drift apart. The other figures, such as 1..65536 samples, are plain text and
    // have to be changed together with the checks below.
    return "Usage: quillon-render [SCENE.preset] -o OUT.png [options]\n"
    "       quillon-render [SCENE.preset] --batch JOBS -o 'OUT/{name}.png' [options]\n"
    "Renders a scene to a picture file without a window. Without a preset the\n"
    "scene starts from the default settings with no models.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE         the picture to write; its extension chooses the\n"
    "                            format: .png, .jpg/.jpeg (quality 95, no\n"
    "                            transparency), .webp (lossless) or .tif/.tiff\n"
    "                            (deflate)\n"
    "  --size WxH                output size in pixels, " + scene::RenderSizeRange.text() + " each\n"
    "                            (default: the preset's, else 1024x1024)\n"
    "  --model FILE|NAME         add a model file, or a library model by name or\n"
    "                            list index (see --list-models); repeatable\n"
    "  --cover [PART=]IMAGE      cover picture (PNG, JPEG, BMP, PSD, PCX, TGA,\n"
    "                            WebP, TIFF, SVG or the first page of a PDF) on\n"
    "                            a part of the model added last;\n"
    "                            PART is a material index or name, default the\n"
    "                            main part (\"front\", \"cover\", \"screen\" or \"label\",\n"
    "                            else the largest textured part); repeatable\n"
    "  --shape KIND:MEASURES[,NAME=VALUE]...\n"
    "                            add packaging built from its measures, e.g.\n"
    "                            'box:190x270x50', 'book:6x9in,pages=320,\n"
    "                            paper=cream', 'dvd:open=120', 'can:66x115';\n"
    "                            measures in mm unless they end in cm or in;\n"
    "                            see --list-shapes; repeatable\n"
    "  --cover wrap=SPREAD       on a book: one full-cover spread (back, spine\n"
    "                            and front side by side, with the book's bleed\n"
    "                            round it) cut onto its back, spine and front\n"
    "  --cover fit=IMAGE         on a shape: its front takes the picture's print\n"
    "                            size (PNG, JPEG, TIFF resolution, PDF page, SVG\n"
    "                            size in mm/cm/in/pt), else its aspect; then the\n"
    "                            picture goes on the main part\n"
    "  --demo                    add the library's default model, or a plain\n"
    "                            box with a gradient cover when the library is\n"
    "                            not installed\n"
    "  --turntable N             N pictures with the camera turned a full circle\n"
    "                            about the vertical axis; {n} or {n:03} in the\n"
    "                            output name numbers them from 0 (otherwise\n"
    "                            -NNN is added before the extension)\n"
    "  --transparent             transparent background (RGBA output)\n"
    "  --engine opengl|cycles    the final render's engine: opengl (default) or\n"
    "                            cycles, path traced by Blender (Debian package\n"
    "                            'blender'; QUILLON_BLENDER names another program)\n"
    "  --samples N               Cycles samples per pixel, 1..65536 (default 128)\n"
    "  --background #RRGGBB|IMAGE  background colour or picture\n"
    "  --batch JOBS              one picture per row of JOBS, the scene set up\n"
    "                            once: a CSV file (columns 'name', one per part\n"
    "                            as --cover names it, and optionally 'size',\n"
    "                            'background', 'transparent', 'turntable',\n"
    "                            'shape' (new measures for a --shape model) or a\n"
    "                            folder whose pictures go on the main part; the\n"
    "                            output name must hold {name}\n"
    "  --shard K/N               only the batch rows whose position modulo N is\n"
    "                            K (0 <= K < N), to split a batch over processes\n"
    "  --skip-existing           leave out batch outputs that already exist\n"
    "  --summary FILE.json       one record per batch row: name, output,\n"
    "                            status, seconds, error\n"
    "  --save-preset FILE        save the resulting scene as a preset\n"
    "                            (-o may then be left out)\n"
    "  --list-models             list the library models and exit\n"
    "  --list-shapes             list the shape kinds with their parameters,\n"
    "                            units, ranges and defaults, and exit\n"
    "  --gpu-info                print the OpenGL capability report and exit\n"
    "  --max-artwork-memory MIB  memory one picture may take to decode, in MiB;\n"
    "                            a larger one is read smaller, or refused\n"
    "                            (default " + std::to_string(image::ArtworkLimits::DefaultMemory / image::ArtworkLimits::MiB) + ", " + std::to_string(image::ArtworkLimits::MinMemory / image::ArtworkLimits::MiB) + ".." + std::to_string(image::ArtworkLimits::MaxMemory / image::ArtworkLimits::MiB) + ")\n"
    "  --max-artwork-seconds S   time one vector picture (SVG, PDF) may take to\n"
    "                            draw (default " + std::to_string(int(image::ArtworkLimits::DefaultSeconds)) + ", " + std::to_string(int(image::ArtworkLimits::MinSeconds)) + ".." + std::to_string(int(image::ArtworkLimits::MaxSeconds)) + ")\n"
    "                            SVG and PDF are drawn by a helper process\n"
    "                            within both limits, at 8 x the output's longer\n"
    "                            side (at most 8192)\n"
    "  --quiet                   no progress output\n"
    "  --help                    show this text\n"
    "  --version                 show the version\n"
    "\n"
    "Exit codes: 0 done, 1 usage, 2 input not loadable, 3 render or write\n"
    "failed, 4 OpenGL inadequate or Blender missing, 5 some batch rows\n"
    "failed.\n";
}

namespace {

// The whole text must be one decimal number: from_chars takes no leading space or plus sign, and
// reports a number too large for int as an error. `value` can change even on failure: "12x" stores
// 12 and returns false because the end is not reached. Callers that need the old value pass a
// local.
bool parseInt(const std::string& text, int& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, error] = std::from_chars(first, last, value);
    return !text.empty() && error == std::errc() && end == last;
}

bool takesValue(const std::string& option)
{
    // Each option that reads `value` in parseArguments has to be listed here, in every spelling.
    // One left out would be refused as "--option=value", and as "--option value" it would see an
    // empty value while the next argument was parsed on its own.
    static const char* const withValue[] = {"-o",      "--output",     "--size",       "--model",
                                            "--cover", "--turntable", "--background", "--save-preset", "--shape",
                                            "--batch", "--shard",      "--summary",    "--max-artwork-memory",
                                            "--max-artwork-seconds", "--engine", "--samples"};
    for (const char* o : withValue)
        if (option == o)
            return true;
    return false;
}

// "{n}" or "{n:0W}" in an output name; W is the one digit.
const std::regex& framePlaceholder()
{
    // Group 1 is the width digit and stays unmatched for a plain "{n}". "{n:03}" and "{n:3}" both
    // give 3, while "{n:10}" does not match and stays in the name as text. Being static, the
    // expression is compiled once.
    static const std::regex placeholder(R"(\{n(?::0?([1-9]))?\})");
    return placeholder;
}

}  // namespace

bool parseSize(const std::string& text, int& width, int& height)
{
    // Splits at the first x only, so in "800x600x2" the second half is "600x2", which parseInt
    // refuses.
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return false;
    int w = 0, h = 0;
    if (!parseInt(text.substr(0, x), w) || !parseInt(text.substr(x + 1), h))
        return false;
    if (!scene::RenderSizeRange.contains(w) || !scene::RenderSizeRange.contains(h))
        return false;
    width = w;
    height = h;
    return true;
}

bool parseColour(const std::string& text, Colour& colour)
{
    // The exact length rules out the short form #RGB as well as an alpha pair.
    if (text.size() != 7 || text[0] != '#')
        return false;
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data() + 1, text.data() + 7, value, 16);
    // from_chars stops at the first character that is not a hex digit and still reports success,
    // so "#12G456" is caught only by comparing the end.
    if (error != std::errc() || end != text.data() + 7)
        return false;
    // Each channel is one byte scaled to 0..1: "#FF8000" gives red 255/255 = 1, green 128/255,
    // about 0.502, and blue 0.
    colour.red = float((value >> 16) & 0xFF) / 255.0f;
    colour.green = float((value >> 8) & 0xFF) / 255.0f;
    colour.blue = float(value & 0xFF) / 255.0f;
    return true;
}

void splitCover(const std::string& text, std::string& part, std::string& image)
{
    const size_t eq = text.find('=');
    // Without a slash find() returns npos, the largest value, so the comparison holds.
    // "front=art/a.png" splits into "front" and "art/a.png"; "dir/a=b.png" has its slash first and
    // stays whole. A bare "a=b.png" is read as part "a", and writing it "./a=b.png" avoids that.
    if (eq != std::string::npos && eq > 0 && text.find('/') > eq) {
        part = text.substr(0, eq);
        image = text.substr(eq + 1);
    } else {
        part.clear();
        image = text;
    }
}

std::string frameFileName(const std::string& pattern, int frame, int frames)
{
    const std::regex& placeholder = framePlaceholder();
    std::smatch match;
    if (std::regex_search(pattern, match, placeholder)) {
        // A plain "{n}" gets width 1, which means no padding. The width is a minimum: "{n:02}"
        // writes frame 7 as 07 and frame 100 as 100.
        const int digits = match[1].matched ? match[1].str()[0] - '0' : 1;
        char number[32];
        std::snprintf(number, sizeof number, "%0*d", digits, frame);
        // Replaces each placeholder in the pattern, all with the width of the first one.
        return std::regex_replace(pattern, placeholder, number);
    }
    // Sized for the last frame number, not the count, so that the names sort in frame order: 36
    // frames end at 35 and get two digits, 10 frames end at 9 and get one. max() keeps a count of
    // 0 from measuring the minus sign of -1.
    const int digits = int(std::to_string(std::max(frames - 1, 0)).size());
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, "-%0*d", digits, frame);
    const size_t slash = pattern.rfind('/');
    const size_t dot = pattern.rfind('.');
    // A dot before the last slash belongs to a folder, as in "out.d/frame", and one right after
    // the slash starts a hidden file's name. Neither marks an extension, so the number then goes
    // at the very end.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    if (!hasExtension)
        return pattern + suffix;
    return pattern.substr(0, dot) + suffix + pattern.substr(dot);
}

std::string batchFileName(const std::string& pattern, const std::string& name, int frame, int frames)
{
    // The frame number goes in before the row's name. A name that holds "{n}" or a dot is thus
    // neither numbered nor mistaken for the extension: "{name}-{n:02}.png" with frame 3 and name
    // "mug" first becomes "{name}-03.png", then "mug-03.png".
    std::string file = frames > 0                                      ? frameFileName(pattern, frame, frames)
                       : std::regex_search(pattern, framePlaceholder()) ? frameFileName(pattern, 0, 1)
                                                                        : pattern;
    static const std::string Name = "{name}";
    // The search resumes behind the inserted name, so a name that itself contains "{name}" is not
    // expanded again, which would never end.
    for (size_t at = file.find(Name); at != std::string::npos; at = file.find(Name, at + name.size()))
        file.replace(at, Name.size(), name);
    return file;
}

bool parseShard(const std::string& text, int& index, int& count)
{
    const size_t slash = text.find('/');
    int k = 0, n = 0;
    if (slash == std::string::npos || !parseInt(text.substr(0, slash), k) || !parseInt(text.substr(slash + 1), n))
        return false;
    // A count of at least 1 keeps the modulo that picks the rows defined. "0/1" is the whole
    // batch, and "4/4" is refused because indices run from 0 to 3.
    if (n < 1 || k < 0 || k >= n)
        return false;
    index = k;
    count = n;
    return true;
}

// Stops at the first problem, and `o` then keeps whatever was stored before it, so it is usable
// only when this returns true. `error` is written without a check and must not be null.
bool parseArguments(const std::vector<std::string>& arguments, Options& o, std::string* error)
{
    auto fail = [&](const std::string& reason) {
        *error = reason;
        return false;
    };
    // Kept apart from Options because "--shard 0/1" stores exactly the defaults, and the batch
    // check below could not tell that it was given.
    bool shardGiven = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string a = arguments[i];
        std::string value;
        // Only the first '=' separates option and value, so "--cover=front=a.png" passes
        // "front=a.png" on to splitCover. Short options are not split this way.
        if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
            value = a.substr(a.find('=') + 1);
            a = a.substr(0, a.find('='));
            if (!takesValue(a))
                return fail("option '" + a + "' takes no value");
        } else if (takesValue(a)) {
            if (i + 1 >= arguments.size())
                return fail("option '" + a + "' needs a value");
            // Takes the next argument whatever it looks like, even when it begins with a dash, and
            // moves the index so that it is not parsed again as an option.
            value = arguments[++i];
        }

        if (a == "-h" || a == "--help")
            o.help = true;
        else if (a == "--version")
            o.version = true;
        else if (a == "-o" || a == "--output") {
            if (value.empty())
                return fail("the output file name is empty");
            // A second output is refused, whereas a repeated --size or --engine simply replaces
            // the earlier one.
            if (!o.output.empty())
                return fail("only one output file may be given");
            o.output = value;
        } else if (a == "--size") {
            int w = 0, h = 0;
            if (!parseSize(value, w, h))
                return fail("--size wants WxH with both sides " + scene::RenderSizeRange.text() + ", not '" + value +
                            "'");
            o.width = w;
            o.height = h;
        } else if (a == "--model") {
            if (value.empty())
                return fail("--model wants a file or a library name");
            // Models, covers, shapes and demos all go into this one list, because a cover's target
            // depends on what was added before it.
            o.steps.push_back({SceneStep::Kind::Model, value, {}});
        } else if (a == "--cover") {
            SceneStep step{SceneStep::Kind::Cover, {}, {}};
            splitCover(value, step.part, step.value);
            if (step.value.empty())
                return fail("--cover wants an image file");
            o.steps.push_back(step);
        } else if (a == "--shape") {
            // Hides the outer `error` pointer within this branch; fail() captured the outer one
            // and still writes to the caller's string.
            std::string error;
            // Parsed here only to refuse a bad description early. The step keeps the text, not the
            // parsed shape.
            if (!shapes::parseShape(value, &error))
                return fail("--shape '" + value + "': " + error);
            o.steps.push_back({SceneStep::Kind::Shape, value, {}});
        } else if (a == "--demo")
            o.steps.push_back({SceneStep::Kind::Demo, {}, {}});
        else if (a == "--turntable") {
            // Can parse straight into the option, since a bad value ends the parsing anyway.
            if (!parseInt(value, o.turntable) || o.turntable < 1 || o.turntable > 3600)
                return fail("--turntable wants a number of frames 1..3600, not '" + value + "'");
        } else if (a == "--engine") {
            if (value != "opengl" && value != "cycles")
                return fail("--engine wants opengl or cycles, not '" + value + "'");
            o.engine = value;
        } else if (a == "--samples") {
            int samples = 0;
            if (!parseInt(value, samples) || samples < 1 || samples > 65536)
                return fail("--samples wants a number 1..65536, not '" + value + "'");
            o.samples = samples;
        } else if (a == "--transparent")
            o.transparent = true;
        else if (a == "--background") {
            // A leading '#' always means a colour, so a picture whose name starts with one has to
            // be given as "./#name.png". Colour and picture clear each other, which makes the last
            // --background win.
            if (!value.empty() && value[0] == '#') {
                Colour c;
                if (!parseColour(value, c))
                    return fail("--background wants #RRGGBB or an image file, not '" + value + "'");
                o.backgroundColour = c;
                o.backgroundImage.clear();
            } else if (value.empty()) {
                return fail("--background wants #RRGGBB or an image file");
            } else {
                o.backgroundImage = value;
                o.backgroundColour.reset();
            }
        } else if (a == "--save-preset") {
            if (value.empty())
                return fail("--save-preset wants a file name");
            o.savePreset = value;
        } else if (a == "--batch") {
            if (value.empty())
                return fail("--batch wants a CSV file or a folder of pictures");
            o.batch = value;
        } else if (a == "--shard") {
            if (!parseShard(value, o.shardIndex, o.shardCount))
                return fail("--shard wants K/N with 0 <= K < N, not '" + value + "'");
            shardGiven = true;
        } else if (a == "--skip-existing")
            o.skipExisting = true;
        else if (a == "--summary") {
            if (value.empty())
                return fail("--summary wants a file name");
            o.summary = value;
        } else if (a == "--list-models")
            o.listModels = true;
        else if (a == "--list-shapes")
            o.listShapes = true;
        else if (a == "--gpu-info")
            o.gpuInfo = true;
        else if (a == "-q" || a == "--quiet")
            o.quiet = true;
        else if (a == "--max-artwork-memory") {
            using L = image::ArtworkLimits;
            int mib = 0;
            // The lower bound is compared as int first, so a negative number is refused before the
            // conversion to size_t.
            if (!parseInt(value, mib) || mib < int(L::MinMemory / L::MiB) || size_t(mib) > L::MaxMemory / L::MiB)
                return fail("--max-artwork-memory wants MiB " + std::to_string(L::MinMemory / L::MiB) + ".." +
                            std::to_string(L::MaxMemory / L::MiB) + ", not '" + value + "'");
            // Converted before multiplying, because the byte count may not fit an int.
            o.maxArtworkMemory = size_t(mib) * L::MiB;
        } else if (a == "--max-artwork-seconds") {
            using L = image::ArtworkLimits;
            int seconds = 0;
            // Only whole seconds are accepted, although the option is stored as a double: "2.5" is
            // refused.
            if (!parseInt(value, seconds) || seconds < L::MinSeconds || seconds > L::MaxSeconds)
                return fail("--max-artwork-seconds wants seconds " + std::to_string(int(L::MinSeconds)) + ".." +
                            std::to_string(int(L::MaxSeconds)) + ", not '" + value + "'");
            o.maxArtworkSeconds = seconds;
        }
        else if (a.size() > 1 && a[0] == '-')
            return fail("unknown option '" + a + "'");
        else {
            // What reaches this point is no option, so it is taken as the preset; a lone "-"
            // counts as a name too.
            if (!o.preset.empty())
                return fail("only one preset may be given ('" + o.preset + "' and '" + a + "')");
            o.preset = a;
        }
    }
    // These requests need no output file, so the checks on combinations are skipped. The values
    // were already checked in the loop, so a malformed one is refused even next to --help.
    if (o.help || o.version || o.listModels || o.listShapes || o.gpuInfo)
        return true;
    // The batch-only options are refused without --batch instead of being ignored, and the message
    // names the first one found. With --batch, an output holding {name} is required even if
    // --save-preset is given.
    if (o.batch.empty()) {
        if (shardGiven || o.skipExisting || !o.summary.empty())
            return fail(std::string(shardGiven ? "--shard" : o.skipExisting ? "--skip-existing" : "--summary") +
                        " belongs to a batch (--batch JOBS)");
    } else if (o.output.find("{name}") == std::string::npos) {
        // Without it every row would write the same file.
        return fail(o.output.empty() ? "--batch needs an output name with {name}: give -o 'OUT/{name}.png'"
                                     : "with --batch the output name needs {name}, as in -o 'OUT/{name}.png'");
    }
    // Saving a preset is a complete job by itself, so either kind of output will do.
    if (o.output.empty() && o.savePreset.empty())
        return fail("no output file: give -o OUT.png");
    if (!o.output.empty()) {
        // Asked while parsing, so that an unsuitable output name fails before anything is loaded
        // or rendered; an empty answer means no objection.
        const std::string refusal = image::outputRefusal(o.output, false);
        if (!refusal.empty())
            return fail("cannot write '" + o.output + "': " + refusal);
    }
    // Checked after the loop because the two options may come in either order.
    if (o.transparent && (o.backgroundColour || !o.backgroundImage.empty()))
        return fail("--transparent and --background exclude each other");
    // Reached only when --save-preset stands in for the output, since having neither was refused
    // above.
    if (o.turntable > 0 && o.output.empty())
        return fail("--turntable needs an output file (-o)");
    return true;
}

}  // namespace cli
