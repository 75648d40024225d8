/*
 * Renders a batch of pictures from one scene, one job for a row of a CSV list or for a picture in
 * a folder. readJobList turns the list or folder into jobs and checks the fixed headings; runBatch
 * then ties the other headings to model parts and plans the rows before any rendering starts.
 * Problems with the whole batch return a Failure at once, while a bad row keeps its error in its
 * plan or outcome and the run goes on. For a row that needs drawing, the shared scene is put back
 * to its set-up state, dressed with what the row asks for and rendered frame by frame.
 * SceneBaseline holds the set-up state, so it must be made before the first row touches the scene.
 */
#include "Batch.h"

#include "Csv.h"
#include "Engine.h"
#include "Progress.h"

#include "image/ImageFiles.h"
#include "platform/Paths.h"
#include "platform/ReplaceFile.h"
#include "platform/Text.h"
#include "render/Renderer.h"
#include "scene/Parts.h"
#include "scene/RenderSize.h"
#include "scene/Scene.h"
#include "shapes/ShapeModel.h"
#include "shapes/ShapeParams.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <unistd.h>

namespace cli {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string inQuotes(const std::string& text)
{
    return "'" + text + "'";
}

// Strips blanks and tabs from both ends. Text of nothing else gives an empty string, which the
// callers below read as "not given".
std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // A first character was found, so a last one exists too and the length is at least 1: "  ab "
    // has first 2 and last 3, giving 2 characters.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// ---- reading the job list ------------------------------------------------

// The columns with a fixed meaning; every other heading names a part.
struct Columns {
    // Column indexes count from 0; -1 means the list has no such column.
    int name = -1;
    int size = -1;
    int background = -1;
    int transparent = -1;
    int turntable = -1;
    int shape = -1;
    std::vector<std::pair<int, int>> parts;   // column, part
};

// "jobs.csv, row 3, column "front"", the place a message is about.
std::string placeOf(const JobList& list, int row, int column = -1)
{
    std::string place = list.source + ", row " + std::to_string(row);
    if (column >= 0) {
        const std::string& heading = list.headings[size_t(column)];
        // A column without a heading is named by its position counted from 1, so index 2 reads
        // "column 3".
        place += heading.empty() ? ", column " + std::to_string(column + 1) : ", column \"" + heading + "\"";
    }
    return place;
}

// Matches headings without regard to ASCII case and reports the first problem from the left.
// Headings that are not fixed ones pass here and are left to findPartColumns.
Failure findFixedColumns(const JobList& list, Columns& columns)
{
    for (int c = 0; c < int(list.headings.size()); ++c) {
        const std::string key = platform::asciiLower(list.headings[size_t(c)]);
        // A pointer to the matching field lets one duplicate check and one assignment serve the
        // six fixed columns.
        int* column = key == "name"          ? &columns.name
                      : key == "size"        ? &columns.size
                      : key == "background"  ? &columns.background
                      : key == "transparent" ? &columns.transparent
                      : key == "turntable"   ? &columns.turntable
                      : key == "shape"       ? &columns.shape
                                             : nullptr;
        // This has to come before the skip below: an empty heading matches no fixed name either
        // and would pass as a part.
        if (key.empty())
            return {ExitInput, placeOf(list, 1, c) + ": the column has no heading (\"name\", a part, \"size\", "
                                                     "\"background\", \"transparent\", \"turntable\" or \"shape\")"};
        if (!column)
            continue;
        // The field is set already when an earlier heading matched it, so "Size" and "size" in one
        // list count as a duplicate.
        if (*column >= 0)
            return {ExitInput, placeOf(list, 1, c) + ": a second \"" + key + "\" column"};
        *column = c;
    }
    if (columns.name < 0)
        return {ExitInput, placeOf(list, 1) + ": no \"name\" column; the first row must head the columns, one of "
                                              "them \"name\""};
    return {};
}

// Makes one job per picture file lying directly in the folder. Such jobs have row 0 and no cells,
// only the path of the picture.
Failure readFolder(const std::string& path, JobList& list)
{
    list.folder = true;
    std::vector<std::string> files;
    std::error_code error;
    // A failure to open the folder or to step to the next entry ends the loop with `error` set,
    // and the check after the loop reports it, so a listing cut short is not taken for a complete
    // one.
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        const std::string file = it->path().filename().string();
        // Hidden files include other programs' leftovers and our own
        // half-written outputs.
        std::error_code ignored;
        // The separate error code keeps one entry that cannot be examined from ending the listing;
        // it is passed over instead.
        if (file.empty() || file[0] == '.' || !it->is_regular_file(ignored))
            continue;
        if (image::findImageFormat(platform::extensionOf(file)))
            files.push_back(file);
    }
    if (error)
        return {ExitInput, "cannot list the folder " + inQuotes(path) + ": " + error.message()};
    if (files.empty())
        return {ExitInput, "the folder " + inQuotes(path) + " holds no pictures (" + image::imageFormatList() + ")"};
    // Directory order is unspecified. Sorting gives the jobs the same indexes in every process
    // that sees the same files, which the split into shards in runBatch relies on.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files)
        list.jobs.push_back({0, {}, (fs::path(path) / file).string()});
    return {};
}

}  // namespace

// Fills `list` from a folder or a CSV file. A Failure that tests true holds the reason; `list` may
// be partly filled by then.
Failure readJobList(const std::string& path, JobList& list)
{
    list = JobList{};
    list.source = path;
    std::error_code error;
    // A path that cannot be examined counts as no directory here and goes on to the checks below,
    // which report it.
    if (fs::is_directory(path, error))
        return readFolder(path, list);
    if (std::string reason = scene::unreadableReason(path); !reason.empty())
        return {ExitInput, "cannot read the job list " + inQuotes(path) + ": " + reason};
    // Binary mode hands parseCsv the bytes of the file unchanged, line ends included.
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return {ExitInput, "cannot read the job list " + inQuotes(path)};

    std::vector<CsvRecord> records;
    std::string reason;
    if (!parseCsv(text, records, &reason))
        return {ExitInput, path + ", " + reason};
    if (records.empty())
        return {ExitInput, path + " is empty: its first row must head the columns, one of them \"name\""};
    // Headings are trimmed once here, while the cells stay as written and are trimmed where they
    // are read.
    for (const std::string& heading : records[0].fields)
        list.headings.push_back(trimmed(heading));
    // Relative picture paths in the list start from this folder. Going through the absolute path
    // matters for a bare "jobs.csv", whose parent path would be empty.
    list.baseFolder = fs::absolute(path, error).parent_path().string();
    for (size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
        // Spreadsheets end their files with empty rows; they are no jobs.
        if (std::all_of(record.fields.begin(), record.fields.end(),
                        [](const std::string& f) { return trimmed(f).empty(); }))
            continue;
        // The record's own row number goes along, because the index in `jobs` falls behind it once
        // an empty row has been left out.
        list.jobs.push_back({record.row, record.fields, {}});
    }
    // The indexes found here are thrown away; the call serves to refuse bad headings early.
    // findPartColumns works them out again from the same headings.
    Columns columns;
    if (Failure f = findFixedColumns(list, columns))
        return f;
    if (list.jobs.empty())
        return {ExitInput, path + " has no rows below its headings"};
    return {};
}

namespace {

// ---- what each row asks for ----------------------------------------------

struct RowPicture {
    // One picture to put on one part of the model. The path as written goes into messages, the
    // resolved one is loaded and compared.
    int part = 0;
    int column = -1;     // -1: a folder's picture
    std::string file;    // as written
    std::string path;    // resolved
};

// A row's cells turned into values before rendering starts. An optional left empty means the cell
// was blank or the column absent, and then the scene or the options decide. `job` points into the
// JobList, which must outlive the plan.
struct RowPlan {
    const BatchJob* job = nullptr;
    std::string name;
    std::string place;   // where messages about the row point
    std::vector<RowPicture> pictures;
    // Width, then height.
    std::optional<std::pair<int, int>> size;
    std::optional<bool> transparent;
    std::optional<Colour> backgroundColour;
    std::string backgroundImage;   // resolved
    std::string backgroundFile;    // as written
    std::string backgroundPlace;
    std::optional<int> turntable;
    std::optional<shapes::ShapeParams> shape;
    std::string shapePlace;
    std::string error;             // found before rendering: a bad cell, a name taken
};

// Ties the headings that are not fixed columns to parts of the model. A list with nothing but
// fixed columns other than "shape" passes without a model; a folder needs one, since its pictures
// go on the main part.
Failure findPartColumns(const JobList& list, model::Model* target, bool quiet, Columns& columns)
{
    if (list.folder) {
        if (!target)
            return {ExitUsage, "--batch " + list.source + ": there is no model to put the pictures on (add one "
                                                          "with --model)"};
        return {};
    }
    (void)findFixedColumns(list, columns);   // readJobList has checked them
    // A model with an empty shape text was not built from measures, so there is nothing to rebuild
    // it from.
    if (columns.shape >= 0 && (!target || target->shape.empty()))
        return {ExitUsage, placeOf(list, 1, columns.shape) + ": new measures need a model made with --shape"};
    // Keyed by part and not by heading, so that two different headings which findPart resolves to
    // the same part are caught.
    std::map<int, int> columnOfPart;
    for (int c = 0; c < int(list.headings.size()); ++c) {
        if (c == columns.name || c == columns.size || c == columns.background || c == columns.transparent ||
            c == columns.turntable || c == columns.shape)
            continue;
        const std::string& heading = list.headings[size_t(c)];
        if (!target)
            return {ExitUsage, placeOf(list, 1, c) + ": there is no model whose part it could dress (add one "
                                                     "with --model)"};
        const int part = scene::findPart(*target, heading);
        if (part < 0)
            return {ExitInput, placeOf(list, 1, c) + ": the model has no part \"" + heading + "\" (its parts: " +
                                   scene::partNames(*target) + ")"};
        if (auto [it, fresh] = columnOfPart.emplace(part, c); !fresh)
            return {ExitInput, placeOf(list, 1, c) + ": the part is dressed by column \"" +
                                   list.headings[size_t(it->second)] + "\" already"};
        columns.parts.push_back({c, part});
        // A warning only: the column is kept and its rows are still rendered.
        if (!quiet && !scene::partShowsPictures(*target, part))
            std::fprintf(stderr,
                         "quillon-render: warning: %s: part %d of the model has no texture coordinates; its pictures "
                         "will not show\n",
                         placeOf(list, 1, c).c_str(), part);
    }
    return {};
}

// Relative paths count from the folder of the list, not from the working directory: with
// "/work/jobs" as base, "../art/a.png" becomes "/work/art/a.png". The normal form also lets
// SceneBaseline recognise one picture written in two ways, since it compares paths as text.
std::string resolvedPath(const JobList& list, const std::string& file)
{
    const fs::path path(file);
    return (path.is_absolute() ? path : fs::path(list.baseFolder) / path).lexically_normal().string();
}

// Names become file names: nothing in them may lead out of the output's
// folder or into another.
std::string nameProblem(const std::string& name)
{
    if (name.empty())
        return "the name is empty";
    // These two hold no separator but stand for folders, so the character check below would let
    // them through.
    if (name == "." || name == "..")
        return "\"" + name + "\" cannot name a file";
    // Read as unsigned, the bytes of UTF-8 letters are 0x80 and above; as signed characters they
    // could be negative and pass for control characters.
    for (unsigned char c : name) {
        if (c == '/' || c == '\\')
            return "\"" + name + "\": a name may not hold '/' or '\\', it becomes part of a file name";
        if (c < 0x20 || c == 0x7F)
            return "a name may not hold control characters";
    }
    return {};
}

// The optional columns of one row; the first bad cell is the row's error.
void readSettings(const JobList& list, const Columns& columns, RowPlan& plan)
{
    // planRows has matched the number of cells to the headings before this call, so a column index
    // taken from the headings is valid for the row's cells.
    const BatchJob& job = *plan.job;
    // An absent column reads like a blank cell, so both leave the setting unset.
    auto cell = [&](int column) { return column >= 0 ? trimmed(job.cells[size_t(column)]) : std::string(); };
    auto bad = [&](int column, const std::string& why) {
        // Keeps an error that planRows has already found in the name, too; a later bad cell does
        // not replace it.
        if (plan.error.empty())
            plan.error = placeOf(list, job.row, column) + ": " + why;
    };
    if (std::string size = cell(columns.size); !size.empty()) {
        int w = 0, h = 0;
        if (parseSize(size, w, h))
            plan.size = std::make_pair(w, h);
        else
            bad(columns.size,
                "a size is WxH with both sides " + scene::RenderSizeRange.text() + ", not '" + size + "'");
    }
    if (std::string transparent = cell(columns.transparent); !transparent.empty()) {
        if (transparent == "0" || transparent == "1")
            plan.transparent = transparent == "1";
        else
            bad(columns.transparent, "transparent is 0 or 1, not '" + transparent + "'");
    }
    // The whole cell must be a number, so "12x" and "3.5" are refused because parsing stops before
    // the end. 0 is a real value: it gives the row a still picture even when the options ask for a
    // turntable.
    if (std::string frames = cell(columns.turntable); !frames.empty()) {
        int n = -1;
        auto [end, error] = std::from_chars(frames.data(), frames.data() + frames.size(), n);
        if (error == std::errc() && end == frames.data() + frames.size() && n >= 0 && n <= 3600)
            plan.turntable = n;
        else
            bad(columns.turntable, "a turntable is a number of frames 0..3600, not '" + frames + "'");
    }
    // This checks the text alone. Whether the model can take the shape shows later, in
    // SceneBaseline::reshape.
    if (std::string shape = cell(columns.shape); !shape.empty()) {
        std::string error;
        plan.shape = shapes::parseShape(shape, &error);
        plan.shapePlace = placeOf(list, job.row, columns.shape);
        if (!plan.shape)
            bad(columns.shape, error);
    }
    if (std::string background = cell(columns.background); !background.empty()) {
        Colour colour;
        plan.backgroundPlace = placeOf(list, job.row, columns.background);
        // The first character decides: '#' starts a colour, anything else is a picture path. A
        // file whose name starts with '#' can be written "./#name.png".
        if (background[0] != '#') {
            plan.backgroundFile = background;
            plan.backgroundImage = resolvedPath(list, background);
        } else if (parseColour(background, colour))
            plan.backgroundColour = colour;
        else
            bad(columns.background, "a background is #RRGGBB or a picture, not '" + background + "'");
        // Needs the transparent column read first, as it is above. A row with transparent 0 may
        // have a background.
        if (plan.transparent.value_or(false))
            bad(columns.background, "a transparent row has no background");
    }
}

// Plans the rows in list order, so that the plan at index i belongs to job i. It covers the whole
// list and not just one shard, so two rows of one name clash even when different shards would
// render them.
std::vector<RowPlan> planRows(const JobList& list, const Columns& columns, model::Model* target)
{
    std::vector<RowPlan> plans(list.jobs.size());
    // The first holder of a name keeps it and the later ones get the error. For a list the value
    // is the row number used in that message.
    std::map<std::string, int> rowOfName;
    for (size_t i = 0; i < list.jobs.size(); ++i) {
        const BatchJob& job = list.jobs[i];
        RowPlan& plan = plans[i];
        plan.job = &job;
        if (list.folder) {
            // The output is named after the file without its extension, so "front.png" and
            // "front.jpg" in one folder clash.
            plan.name = fs::path(job.picture).stem().string();
            plan.place = job.picture;
            // findPartColumns has refused a folder without a model, so `target` is not null here.
            plan.pictures.push_back({scene::mainPart(*target), -1, job.picture, job.picture});
            if (std::string problem = nameProblem(plan.name); !problem.empty())
                plan.error = job.picture + ": " + problem;
            else if (!rowOfName.emplace(plan.name, int(i)).second)
                plan.error = job.picture + ": another picture of the folder has the name \"" + plan.name + "\"";
            continue;
        }
        plan.place = placeOf(list, job.row);
        // Must come before any cell is picked by column index: a short row would be read past its
        // end.
        if (job.cells.size() != list.headings.size()) {
            plan.error = plan.place + ": " + std::to_string(job.cells.size()) + " cells where the headings have " +
                         std::to_string(list.headings.size());
            continue;
        }
        plan.name = trimmed(job.cells[size_t(columns.name)]);
        if (std::string problem = nameProblem(plan.name); !problem.empty())
            plan.error = placeOf(list, job.row, columns.name) + ": " + problem;
        else if (auto [it, fresh] = rowOfName.emplace(plan.name, job.row); !fresh)
            plan.error = placeOf(list, job.row, columns.name) + ": \"" + plan.name + "\" is the name of row " +
                         std::to_string(it->second) + " already";
        for (auto [column, part] : columns.parts) {
            const std::string& file = job.cells[size_t(column)];
            // A blank cell adds no picture, and the part shows the scene's own.
            if (!trimmed(file).empty())
                plan.pictures.push_back({part, column, file, resolvedPath(list, file)});
        }
        readSettings(list, columns, plan);
    }
    return plans;
}

// ---- the scene between rows ----------------------------------------------

// What a row may change, as the scene was set up, and the way back to it.
// The scene's own pictures are moved aside while a row shows its own, not
// reloaded, so going back costs nothing and is exact.
class SceneBaseline {
public:
    // Takes the snapshot that restore and reshape go back to. The scene and the model are held by
    // reference and pointer and must outlive this object.
    SceneBaseline(scene::Scene& scene, model::Model* target)
        : scene_(scene),
          target_(target),
          width_(scene.renderWidth),
          height_(scene.renderHeight),
          aspect_(scene.renderAspect),
          rotateY_(scene.cameraRotateY),
          transparent_(scene.transparentBackground),
          shape_(target ? target->shape : std::string())
    {
        std::copy(scene.backgroundColour, scene.backgroundColour + 3, colour_);
    }

    // The shape a row asks for, or the one set up; a book made to take a
    // spread keeps its spread and bleed unless the row gives its own.
    // Empty, or why the model cannot take that shape.
    std::string reshape(const std::optional<shapes::ShapeParams>& wanted)
    {
        // Covers a scene without a model, and a row without measures while the model still has the
        // shape it was set up with.
        if (!target_ || (!wanted && target_->shape == shape_))
            return {};
        std::string error;
        // Without measures from the row, the shape set up is parsed again, which undoes the
        // reshaping of an earlier row.
        std::optional<shapes::ShapeParams> params = wanted ? wanted : shapes::parseShape(shape_, &error);
        if (!params)
            return error;
        // Values are carried over only between two shapes of kind "book". If the set-up text gives
        // "wrap" and the row does not, the row gets that value; one the row gives itself stays.
        if (wanted && !shape_.empty()) {
            std::optional<shapes::ShapeParams> first = shapes::parseShape(shape_, &error);
            if (first && first->kind == params->kind && params->kind == "book")
                for (const char* carried : {"wrap", "bleed"})
                    if (!params->isGiven(carried) && first->isGiven(carried))
                        params->set(carried, first->value(carried));
        }
        // Compared after the carrying over, so that rows asking for the same shape one after
        // another do not rebuild the model.
        if (params->text() == target_->shape)
            return {};
        if (!shapes::reshapeModel(*target_, *params, &error))
            return error;
        return {};
    }
    // Puts pictures and settings back when the scope is left by any return. The shape is not part
    // of it; that takes a call of reshape. After an earlier restore with no arguments nothing is
    // aside any more, and only the plain values are set again.
    ~SceneBaseline() { restore(); }
    // A copy would have its own destructor and would put the scene back a second time.
    SceneBaseline(const SceneBaseline&) = delete;
    SceneBaseline& operator=(const SceneBaseline&) = delete;

    // Back to the scene as set up, but a part that `next` gives the picture
    // it shows already keeps it: rows that share a picture load it once.
    void restore(const std::vector<RowPicture>& next = {})
    {
        // The loop steps by hand because erase returns the next entry. With parts 0 and 2 aside
        // and a next row that gives part 0 the path it shows, part 0 stays as it is with its
        // original still aside, while part 2 gets its own picture back.
        for (auto it = aside_.begin(); it != aside_.end();) {
            const image::Texture& shown = target_->materials[size_t(it->first)].texture;
            // A picture that did not load is not kept, so the next row naming it tries again.
            const bool kept = std::any_of(next.begin(), next.end(), [&](const RowPicture& p) {
                return p.part == it->first && shown.loaded && shown.path == p.path;
            });
            if (kept) {
                ++it;
                continue;
            }
            target_->materials[size_t(it->first)].texture = std::move(it->second);
            it = aside_.erase(it);
        }
        // Unlike the parts' pictures, a row's background is not kept for the next row, even when
        // both name the same file.
        if (backgroundAside_) {
            scene_.backgroundImage = std::move(background_);
            backgroundAside_ = false;
        }
        // These values are set whether or not the last row changed them, so a row that gives no
        // size gets the one set up and not its predecessor's.
        scene_.renderWidth = width_;
        scene_.renderHeight = height_;
        scene_.renderAspect = aspect_;
        scene_.cameraRotateY = rotateY_;
        scene_.transparentBackground = transparent_;
        std::copy(colour_, colour_ + 3, scene_.backgroundColour);
    }

    // Puts a picture on its part. It expects restore to have been called with this row's pictures,
    // so that anything still aside belongs to a part that keeps what it shows.
    [[nodiscard]] scene::PartResult dress(const RowPicture& picture)
    {
        image::Texture& shown = target_->materials[size_t(picture.part)].texture;
        // The part must also be aside: that tells a picture put there by a row from the scene's
        // own, which is first moved away below even if the paths are equal.
        if (aside_.count(picture.part) && shown.loaded && shown.path == picture.path)
            return {};
        // Only the scene's own picture may go aside; moving a row's picture there would lose the
        // original.
        if (!aside_.count(picture.part))
            aside_.emplace(picture.part, std::move(shown));
        return scene::setPartPicture(*target_, picture.part, scene::Picture::Base, picture.path);
    }

    // The scene's background picture goes aside; `file` replaces it unless
    // empty.
    [[nodiscard]] bool replaceBackground(const std::string& file)
    {
        // The same rule as for the parts: the first replacement saves the original, a further one
        // before restore must not overwrite it.
        if (!backgroundAside_) {
            background_ = std::move(scene_.backgroundImage);
            backgroundAside_ = true;
        }
        return file.empty() || scene_.backgroundImage.loadFromFile(file);
    }

private:
    scene::Scene& scene_;
    model::Model* target_;
    std::map<int, image::Texture> aside_;   // part -> the scene's own picture
    image::Texture background_;
    // A flag is needed because the scene's own background may itself be empty, so `background_`
    // cannot tell whether it holds something.
    bool backgroundAside_ = false;
    int width_;
    int height_;
    float aspect_;
    float rotateY_;
    bool transparent_;
    // The shape text the model was set up with; empty without a model or for one not made from
    // measures.
    std::string shape_;
    float colour_[3] = {};
};

// ---- progress --------------------------------------------------------------

// "[3/120] name …" per row; on a terminal the tiles' bar follows it.
class BatchProgress {
public:
    BatchProgress(bool quiet, int rows)
        : quiet_(quiet), terminal_(isatty(fileno(stderr)) == 1), rows_(rows), bar_(stderr, quiet, true)
    {
    }

    // Must be called first for a row, as it sets the label that the other messages use. Away from
    // a terminal it prints that label as a plain line; on one the bar shows it.
    void row(int index, const std::string& name)
    {
        label_ = "[" + std::to_string(index + 1) + "/" + std::to_string(rows_) + "] " + name;
        if (!quiet_ && !terminal_)
            std::fprintf(stderr, "%s \u2026\n", label_.c_str());
    }
    void skipped()
    {
        if (!quiet_)
            std::fprintf(stderr, "%s: done already, skipped\n", label_.c_str());
    }
    // `frames` is 0 for a still picture and the label stands alone; for a turntable frame index 2
    // of 36 adds " 3/36".
    void frame(int frame, int frames)
    {
        if (!terminal_)
            return;
        bar_.begin(frames > 0 ? label_ + " " + std::to_string(frame + 1) + "/" + std::to_string(frames) : label_);
        barShown_ = true;
    }
    void update(int percent)
    {
        if (terminal_)
            bar_.update(percent);
    }
    void frameDone()
    {
        if (terminal_)
            bar_.finish();
        barShown_ = false;
    }
    // Failures are reported even when quiet, on a line of their own.
    void fail(const std::string& message)
    {
        // The bar leaves the cursor on its line, so a line break goes out first to keep the
        // message from running into it.
        if (barShown_ && !quiet_)
            std::fputc('\n', stderr);
        barShown_ = false;
        std::fprintf(stderr, "quillon-render: %s\n", message.c_str());
    }

private:
    bool quiet_;
    bool terminal_;
    int rows_;
    Progress bar_;
    std::string label_;
    bool barShown_ = false;
};

// ---- one row -----------------------------------------------------------------

enum class RowStatus { Rendered, Skipped, Failed };

// What became of one row, for the count of failures and the summary. `plan` points into runBatch's
// plans. The outputs are filled in for failed and skipped rows as well, and the seconds stay 0
// where no work was begun.
struct RowOutcome {
    const RowPlan* plan = nullptr;
    std::vector<std::string> outputs;   // one per frame
    bool turntable = false;
    RowStatus status = RowStatus::Rendered;
    double seconds = 0;
    std::string error;
};

// Bundles what the steps of a row share. It holds references only, so it must not outlive the
// objects in runBatch that it refers to.
struct BatchRun {
    const JobList& list;
    render::Renderer& renderer;
    const Options& options;
    SceneBaseline& baseline;
    BatchProgress& progress;
    MessageCapture& capture;
};

// Pictures, background and size of the row; empty, or the reason it failed.
std::string dressScene(BatchRun& run, const RowPlan& plan)
{
    scene::Scene& scene = run.renderer.scene;
    // A failure is blamed on the row's shape cell if it has one, otherwise on the row as a whole,
    // since going back to the set-up shape can fail too.
    if (std::string error = run.baseline.reshape(plan.shape); !error.empty())
        return (plan.shape ? plan.shapePlace : plan.place) + ": " + error;
    // Also resets the size, so that the vector artwork below is measured by the set-up size and
    // not by that of the row before. It has to run before dress, which builds on what it leaves
    // aside.
    run.baseline.restore(plan.pictures);
    // Vector artwork is drawn for the size this row renders at.
    image::setDefaultVectorSide(plan.size ? render::vectorArtSide(plan.size->first, plan.size->second)
                                          : render::vectorArtSide(scene.renderWidth, scene.renderHeight));
    for (const RowPicture& picture : plan.pictures) {
        scene::PartResult loaded = run.baseline.dress(picture);
        run.capture.take();
        if (!loaded)
            return (picture.column < 0 ? plan.place : placeOf(run.list, plan.job->row, picture.column)) +
                   ": cannot load picture " + inQuotes(picture.file) + ": " + loaded.reason;
    }
    // Comes before the background, which turns transparency off: a row with a background gets it
    // even if the scene was set up transparent.
    if (plan.transparent)
        scene.transparentBackground = *plan.transparent;
    // The scene's background picture is moved away as well, leaving the colour without a picture
    // over it. Colour and picture come from one cell, so a row has at most one of them.
    if (plan.backgroundColour) {
        scene.transparentBackground = false;
        scene.backgroundColour[0] = plan.backgroundColour->red;
        scene.backgroundColour[1] = plan.backgroundColour->green;
        scene.backgroundColour[2] = plan.backgroundColour->blue;
        (void)run.baseline.replaceBackground({});
    }
    if (!plan.backgroundImage.empty()) {
        scene.transparentBackground = false;
        // Asked before the scene's picture is moved aside, and it gives a plain reason for a file
        // that cannot be read.
        if (std::string reason = scene::unreadableReason(plan.backgroundImage); !reason.empty())
            return plan.backgroundPlace + ": cannot load picture " + inQuotes(plan.backgroundFile) + ": " + reason;
        const bool loaded = run.baseline.replaceBackground(plan.backgroundImage);
        std::string why = run.capture.take();
        // The picture's own failure text wins over the captured messages; the general text below
        // is used when both are empty.
        if (!scene.backgroundImage.failure.empty())
            why = scene.backgroundImage.failure;
        if (!loaded)
            return plan.backgroundPlace + ": cannot load picture " + inQuotes(plan.backgroundFile) + ": " +
                   (why.empty() ? image::unreadablePictureText(scene.backgroundImage.failure) : why);
    }
    // Done last because the size does not affect the loading above. The aspect is divided as
    // floats: 1920 by 1080 gives about 1.78, where whole numbers would give 1.
    if (plan.size) {
        scene.renderWidth = plan.size->first;
        scene.renderHeight = plan.size->second;
        scene.renderAspect = float(scene.renderWidth) / float(scene.renderHeight);
    }
    return {};
}

// The folders of an output that are missing, made; shards racing to make
// the same one both succeed.
Failure makeFolderOf(const std::string& path)
{
    const fs::path folder = fs::path(path).parent_path();
    std::error_code error;
    // create_directories also returns false when the folder has appeared in the meantime, without
    // an error, so false alone is no failure. A bare file name has an empty parent and needs no
    // folder.
    if (!folder.empty() && !fs::is_directory(folder, error) && !fs::create_directories(folder, error) && error)
        return {ExitRender, "cannot make the folder " + inQuotes(folder.string()) + ": " + error.message()};
    return {};
}

// The row's own turntable goes before the one from the options. No frames still means one picture:
// 36 gives 36 names, 0 gives one, and the name is built with the original 0.
std::vector<std::string> outputsOf(const Options& options, const RowPlan& plan)
{
    const int frames = plan.turntable.value_or(options.turntable);
    std::vector<std::string> outputs;
    for (int frame = 0; frame < std::max(frames, 1); ++frame)
        outputs.push_back(batchFileName(options.output, plan.name, frame, frames));
    return outputs;
}

// The frames of the row that are to be drawn; empty, or the reason one failed.
std::string renderFrames(BatchRun& run, const std::vector<std::string>& outputs, const std::vector<int>& frames,
                         bool turntable)
{
    scene::Scene& scene = run.renderer.scene;
    // Each angle is worked out from this start and not from the previous frame, so rounding does
    // not add up. The angle is left turned at the end; the next restore sets it back.
    const float startAngle = scene.cameraRotateY;
    for (int frame : frames) {
        const std::string& path = outputs[size_t(frame)];
        // The folder has to exist before the file in it can be tested, and both are done before
        // the time is spent on rendering.
        if (Failure f = makeFolderOf(path))
            return f.message;
        if (Failure f = checkWritable(path))
            return f.message;
        // Divides by the full number of outputs and not by the frames left to draw, so a run that
        // skips existing files keeps the angles: frame 9 of 36 is turned by 90 degrees in either
        // case.
        if (turntable)
            scene.cameraRotateY = startAngle + 360.0f * float(frame) / float(outputs.size());
        run.progress.frame(frame, turntable ? int(outputs.size()) : 0);
        const std::string reason =
            renderPicture(run.renderer, path, [&](int percent) { run.progress.update(percent); });
        // The first failure ends the row and leaves the bar open; BatchProgress::fail then closes
        // its line.
        if (!reason.empty())
            return "cannot write " + inQuotes(path) + ": " + reason;
        run.progress.frameDone();
    }
    return {};
}

// Takes one row from plan to outcome. Failures are reported here and returned in the outcome, so
// the caller's loop can go on with the next row.
RowOutcome renderRow(BatchRun& run, const RowPlan& plan)
{
    const auto start = Clock::now();
    RowOutcome outcome;
    outcome.plan = &plan;
    outcome.outputs = outputsOf(run.options, plan);
    outcome.turntable = plan.turntable.value_or(run.options.turntable) > 0;
    if (!plan.error.empty()) {
        // Before looking for outputs: a second row of one name must not
        // pass for done because the first has rendered.
        outcome.status = RowStatus::Failed;
        outcome.error = plan.error;
        run.progress.fail(outcome.error);
        return outcome;
    }
    std::vector<int> frames;
    // Collects the frames still to draw. With skipExisting, a turntable broken off halfway goes on
    // with the missing ones.
    for (int frame = 0; frame < int(outcome.outputs.size()); ++frame) {
        std::error_code error;
        // A file is there only once complete: renders are renamed into place.
        if (!run.options.skipExisting || !fs::exists(outcome.outputs[size_t(frame)], error))
            frames.push_back(frame);
    }
    // A row has at least one output, so this happens only when skipExisting found them all.
    // Returning here saves loading the row's pictures.
    if (frames.empty()) {
        outcome.status = RowStatus::Skipped;
        run.progress.skipped();
        return outcome;
    }
    outcome.error = dressScene(run, plan);
    // Frames are drawn only if the scene could be dressed in full. The reasons from dressScene
    // name their place already; those from renderFrames get it here.
    if (outcome.error.empty())
        if (std::string reason = renderFrames(run, outcome.outputs, frames, outcome.turntable); !reason.empty())
            outcome.error = plan.place + ": " + reason;
    if (!outcome.error.empty()) {
        outcome.status = RowStatus::Failed;
        run.progress.fail(outcome.error);
    }
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return outcome;
}

// ---- the summary -----------------------------------------------------------

std::string summaryJson(const JobList& list, const Options& options, const std::vector<RowOutcome>& outcomes)
{
    // Indexed by the value of RowStatus, so the order must match the enum.
    static const char* const StatusNames[] = {"rendered", "skipped", "failed"};
    std::string json = "{\n  \"batch\": " + jsonString(list.source) + ",\n  \"shard\": \"" +
                       std::to_string(options.shardIndex) + "/" + std::to_string(options.shardCount) +
                       "\",\n  \"rows\": [";
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const RowOutcome& o = outcomes[i];
        std::string output;
        // A turntable gives a list of files even with a single frame, a still picture gives one
        // string. There is at least one output, so the bracket is opened and front() is valid.
        if (o.turntable) {
            for (const std::string& file : o.outputs)
                output += (output.empty() ? "[" : ", ") + jsonString(file);
            output += "]";
        } else {
            output = jsonString(o.outputs.front());
        }
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", o.seconds);
        // The comma goes before each row but the first. Rows of a folder are identified by
        // "picture", those of a list by "row".
        json += std::string(i ? "," : "") + "\n    {\"name\": " + jsonString(o.plan->name) +
                (list.folder ? ", \"picture\": " + jsonString(o.plan->job->picture)
                             : ", \"row\": " + std::to_string(o.plan->job->row)) +
                ", \"output\": " + output + ", \"status\": \"" + StatusNames[int(o.status)] +
                "\", \"seconds\": " + seconds +
                ", \"error\": " + (o.error.empty() ? std::string("null") : jsonString(o.error)) + "}";
    }
    return json + (outcomes.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

// Outputs written into the folder of pictures would be read as pictures by
// the next run, and by shards that list the folder later than others.
Failure checkOutputFolder(const JobList& list, const Options& options, const std::vector<RowPlan>& plans)
{
    // A CSV list cannot pick up its outputs as jobs, so the check concerns folders only.
    if (!list.folder || plans.empty())
        return {};
    fs::path folder = fs::path(batchFileName(options.output, plans.front().name, 0, 0)).parent_path();
    // An output name without a folder goes into the working directory, which may be the folder of
    // pictures.
    if (folder.empty())
        folder = ".";
    std::error_code error;
    // Compares the directories themselves, so another spelling or a link to the same folder is
    // recognised. If the output folder does not exist yet the call returns false, and a new folder
    // is fine.
    if (fs::equivalent(folder, list.source, error))
        return {ExitUsage, "the outputs would go into " + inQuotes(list.source) +
                               ", the folder of pictures, where later runs would take them for pictures; write "
                               "them to another folder"};
    return {};
}

}  // namespace

// Runs the shard's rows over the scene and puts the scene back afterwards. The checks that can
// stop the whole batch come before the first row is rendered.
Failure runBatch(render::Renderer& renderer, const Options& options, const JobList& list)
{
    scene::Scene& scene = renderer.scene;
    // The model added last is the one the batch dresses and reshapes.
    model::Model* target = scene.models.empty() ? nullptr : scene.models.back().get();
    Columns columns;
    if (Failure f = findPartColumns(list, target, options.quiet, columns))
        return f;
    // The shard and the outcomes point into this vector, so it must not change or go away before
    // the summary is written.
    const std::vector<RowPlan> plans = planRows(list, columns, target);
    if (Failure f = checkOutputFolder(list, options, plans))
        return f;
    if (!options.summary.empty()) {
        // Tried before rendering, so that a summary path that cannot be written shows up at the
        // start and not after the last row.
        if (Failure f = makeFolderOf(options.summary))
            return f;
        if (Failure f = checkWritable(options.summary))
            return f;
    }

    std::vector<const RowPlan*> shard;
    // Deals the rows out in turn: with 7 rows and 3 shards, shard 1 takes indexes 1 and 4, shard 0
    // takes 0, 3 and 6. Indexes count from 0, and shardCount must be at least 1.
    for (size_t i = 0; i < plans.size(); ++i)
        if (int(i % size_t(options.shardCount)) == options.shardIndex)
            shard.push_back(&plans[i]);

    MessageCapture capture;
    // Made before the first row is dressed, while the scene still is as it was set up.
    SceneBaseline baseline(scene, target);
    BatchProgress progress(options.quiet, int(shard.size()));
    BatchRun run{list, renderer, options, baseline, progress, capture};
    std::vector<RowOutcome> outcomes;
    int failed = 0;
    for (size_t i = 0; i < shard.size(); ++i) {
        // A row whose name could not be read is announced by its place.
        progress.row(int(i), shard[i]->name.empty() ? shard[i]->place : shard[i]->name);
        outcomes.push_back(renderRow(run, *shard[i]));
        failed += outcomes.back().status == RowStatus::Failed;
    }
    // Without arguments nothing is kept, so the pictures shared between rows go back too. The
    // shape needs its own call, as the destructor does not cover it.
    baseline.restore();
    (void)baseline.reshape({});

    // Written before the failures are counted below, so a run with failed rows has its summary
    // too. If the writing fails, that is what gets returned, ahead of the row count.
    if (!options.summary.empty()) {
        std::string error;
        if (!platform::replaceFile(options.summary, summaryJson(list, options, outcomes), &error))
            return {ExitRender, "cannot write the summary " + inQuotes(options.summary) + ": " + error};
    }
    if (failed > 0)
        return {ExitSomeRowsFailed, std::to_string(failed) + " of " + std::to_string(shard.size()) + " rows failed"};
    return {};
}

// Makes a quoted JSON string, working by code points so that characters of several bytes stay
// whole.
std::string jsonString(const std::string& text)
{
    std::string json = "\"";
    for (char32_t c : platform::utf8ToCodePoints(text)) {
        switch (c) {
        case '"': json += "\\\""; break;
        case '\\': json += "\\\\"; break;
        case '\n': json += "\\n"; break;
        case '\r': json += "\\r"; break;
        case '\t': json += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
                json += escaped;
            } else {
                // Everything else is written as UTF-8 without an escape.
                json += platform::codePointsToUtf8({c});
            }
        }
    }
    return json + "\"";
}

}  // namespace cli
