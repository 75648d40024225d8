// Batch rendering as a user runs it: job lists and folders, output
// templates, shards started from the cluster examples, resuming, and what
// bad input reports.
#include "CliHarness.h"

#include <algorithm>
#include <regex>
#include <set>

using namespace cli_test;

namespace {

// Every test works in `dir`, the folder the command lines' relative paths refer to: `-o
// single.png` is read back as `dir/single.png`. On top of the base class's files the fixture adds
// two more colours and a preset, so that a wrong or leftover cover shows as a different colour.
class Batch : public Cli {
protected:
    // The base class must be set up first, because the pictures and the preset go into `dir`. The
    // preset is written by the program itself and then edited, so it follows the program's current
    // format. A failed assertion here is fatal, and the test body is then not run.
    void SetUp() override
    {
        Cli::SetUp();
        solidPng("red.png", 230, 0, 0);
        solidPng("yellow.png", 240, 220, 0);
        // The box seen from its right, so that two parts show.
        ASSERT_EQ(run({"--model", "box.3ds", "--size", "40x40", "--save-preset", "scene.preset"}).exitCode, 0);
        const std::string preset = testing_support::readTextFile(dir + "/scene.preset");
        // Only the first `rotateY` attribute is changed. If the preset had none, the text would be
        // written back unchanged and the right side would stay out of view, which the cover
        // comparisons depend on.
        write("scene.preset", std::regex_replace(preset, std::regex(R"re(rotateY="[^"]*")re"), "rotateY=\"-34\"",
                                                 std::regex_constants::format_first_only));
    }

    // Creates the parent folders first, so a name such as `jobs/list.csv` works without any
    // preparation. For a plain name the parent is `dir` itself, and creating it again does
    // nothing.
    void write(const std::string& name, const std::string& text)
    {
        fs::create_directories(fs::path(dir + "/" + name).parent_path());
        testing_support::writeFile(dir + "/" + name, text);
    }
    // True for folders as well as files; the tests use it on `out` to see that no output folder
    // was made.
    bool exists(const std::string& name) const { return fs::exists(dir + "/" + name); }

    // Every file below `folder`, relative to it, sorted.
    std::vector<std::string> files(const std::string& folder) const
    {
        // A missing folder gives an empty list, where the directory iterator would throw.
        // Subfolders are entered but not listed themselves, so a folder that merely has a
        // picture's name does not count as an output.
        std::vector<std::string> found;
        if (!exists(folder))
            return found;
        for (const auto& entry : fs::recursive_directory_iterator(dir + "/" + folder))
            if (entry.is_regular_file())
                found.push_back(fs::relative(entry.path(), dir + "/" + folder).string());
        // Directory iteration has no defined order, so the lists the tests compare with must be
        // written in sorted order too, for example `four.png`, `one.png`, `three, quoted.png`,
        // `two.png`.
        std::sort(found.begin(), found.end());
        return found;
    }

    // The names of the rows a summary gives `status`.
    std::set<std::string> rowsWith(const std::string& summary, const std::string& status) const
    {
        // Reads the summary as text, not as parsed JSON. A summary without matching records gives
        // an empty set, and two rows that share a name and a status merge into one entry.
        const std::string json = testing_support::readTextFile(dir + "/" + summary);
        // Depends on each record standing on one line with name, row, output and status in that
        // order. `[^\n]*` keeps a match from running into the next record and borrowing its
        // status. A name containing an escaped quote would not match.
        static const std::regex record(R"re(\{"name": "([^"]*)", "row": \d+, "output": [^\n]*"status": "(\w+)")re");
        std::set<std::string> names;
        for (std::sregex_iterator it(json.begin(), json.end(), record), end; it != end; ++it)
            if ((*it)[2] == status)
                names.insert((*it)[1]);
        return names;
    }

    // Takes the first list by value, so the caller's list, such as a scene shared by several runs,
    // is left unchanged.
    static std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

using Names = std::set<std::string>;
using Files = std::vector<std::string>;

// Rows dress two parts, one leaves a cell empty after a row that dressed
// it, and size, background and transparency change from row to row: each
// output must be, pixel for pixel, the render of its own command line.
TEST_F(Batch, EachRowRendersTheSamePixelsAsItsSingleCommand)
{
    // The list lies in `jobs` and its pictures in `jobs/art`, while the program runs one level
    // higher. A cell resolved against the working folder instead of the list's folder would
    // therefore find no file.
    fs::create_directories(dir + "/jobs/art");
    for (const char* picture : {"red.png", "green.png", "blue.png"})
        fs::copy_file(dir + "/" + picture, dir + "/jobs/art/" + picture);
    // Paths in cells are relative to the list's folder; part names ignore case.
    write("jobs/list.csv", "name,front,RIGHT,size,background,transparent\r\n"
                           "one,art/red.png,art/blue.png,40x32,#336699,\r\n"
                           "two,art/green.png,,,,\r\n"
                           "\"three, quoted\",art/blue.png,art/red.png,,,1\r\n"
                           "four,,art/green.png,24x24,art/blue.png,\r\n");
    // The yellow right side is the command line's default beneath all rows. Row two leaves its
    // `right` cell empty, so it must come out yellow, not in the blue of row one.
    const std::vector<std::string> scene{"scene.preset", "--cover", "right=yellow.png"};
    const RunResult batch = run(joined(scene, {"--batch", "jobs/list.csv", "-o", "out/{name}.png", "--quiet"}));
    ASSERT_EQ(batch.exitCode, 0) << batch.err;
    EXPECT_EQ(batch.err, "");
    EXPECT_EQ(files("out"), (Files{"four.png", "one.png", "three, quoted.png", "two.png"}));

    // Each entry spells out as options what the row's filled cells say; an empty cell adds
    // nothing, which leaves the value to the preset or to `scene`. The paths begin with `jobs/`
    // here because options are not relative to the list.
    struct Row {
        std::string name;
        std::vector<std::string> options;
    } rows[] = {
        {"one",
         {"--cover", "front=jobs/art/red.png", "--cover", "right=jobs/art/blue.png", "--size", "40x32",
          "--background", "#336699"}},
        {"two", {"--cover", "front=jobs/art/green.png"}},
        {"three, quoted", {"--cover", "front=jobs/art/blue.png", "--cover", "right=jobs/art/red.png", "--transparent"}},
        {"four", {"--cover", "right=jobs/art/green.png", "--size", "24x24", "--background", "jobs/art/blue.png"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(run(joined(joined(scene, row.options), {"-o", "single.png", "--quiet"})).exitCode, 0);
        const RgbaImage fromBatch = load("out/" + row.name + ".png"), single = load("single.png");
        EXPECT_EQ(fromBatch.width, single.width);
        EXPECT_EQ(fromBatch.height, single.height);
        // The pixels are compared as decoded RGBA, which does not tell how the file stored them,
        // so the PNG colour type is compared separately. Row three, being transparent, makes this
        // matter.
        EXPECT_EQ(pngInfo(dir + "/out/" + row.name + ".png").colourType, pngInfo(dir + "/single.png").colourType);
        EXPECT_TRUE(fromBatch.rgba == single.rgba);
    }
    // The right side shows: row two would differ had it kept row one's blue.
    ASSERT_EQ(run(joined(scene, {"--cover", "front=green.png", "--cover", "right=blue.png", "-o", "kept.png"})).exitCode,
              0);
    // Guards the test itself: were the right side hidden, this picture would equal row two's and a
    // cover carried over from row one would go unnoticed.
    EXPECT_FALSE(load("kept.png").rgba == load("out/two.png").rgba);
}

// Just the pictures directly in the folder become rows: `inner/c.png`, the text file and the
// hidden file must be passed over, while the upper-case `.PNG` counts. The output takes the file's
// name without its extension, so `a-blue.PNG` becomes `a-blue.png`.
TEST_F(Batch, AFolderPutsEachPictureOnTheMainPart)
{
    fs::create_directories(dir + "/covers/inner");
    fs::copy_file(dir + "/green.png", dir + "/covers/b-green.png");
    fs::copy_file(dir + "/blue.png", dir + "/covers/a-blue.PNG");
    fs::copy_file(dir + "/red.png", dir + "/covers/inner/c.png");
    write("covers/notes.txt", "not a picture");
    write("covers/.hidden.png", "not a picture either, and hidden");

    const RunResult r = run({"scene.preset", "--batch", "covers", "-o", "out/{name}.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(files("out"), (Files{"a-blue.png", "b-green.png"}));
    // The positions in the error output show the order as well as the presence: `a-blue` must be
    // announced before `b-green`, although it was copied later.
    const size_t first = r.err.find("[1/2] a-blue \u2026\n"), second = r.err.find("[2/2] b-green \u2026\n");
    EXPECT_NE(first, std::string::npos) << r.err;
    EXPECT_NE(second, std::string::npos) << r.err;
    EXPECT_LT(first, second);

    // A `--cover` without a part name is the single command that a folder row has to match.
    ASSERT_EQ(run({"scene.preset", "--cover", "covers/b-green.png", "-o", "single.png", "--quiet"}).exitCode, 0);
    EXPECT_TRUE(load("out/b-green.png").rgba == load("single.png").rgba);

    // Outputs among the pictures would be taken for pictures next time.
    EXPECT_RUN(run({"scene.preset", "--batch", "covers", "-o", "covers/{name}-box.png"}), 1, "the folder of pictures");
    // With no preset and no `--model` the command line itself is incomplete, hence exit code 1;
    // the empty folder below is unusable input and gives 2.
    EXPECT_RUN(run({"--batch", "covers", "-o", "out/{name}.png"}), 1, "no model to put the pictures on");
    fs::create_directories(dir + "/empty");
    EXPECT_RUN(run({"scene.preset", "--batch", "empty", "-o", "out/{name}.png"}), 2,
               "the folder 'empty' holds no pictures");
}

TEST_F(Batch, TemplatesNameStillsAndTurntableFrames)
{
    // An empty turntable cell takes the command line's, 0 makes a still.
    write("jobs.csv", "name,turntable\nspin,3\nstill,\nflat,0\n");
    // `spin` gives 3 frames, `still` takes the 2 from the command line, and `flat` gives one
    // picture that still gets a number. `{n:03}` pads to three digits, so frame 2 is `f002.png`,
    // and `{name}` in a folder position makes one folder per row.
    const RunResult r =
        run({"scene.preset", "--batch", "jobs.csv", "--turntable", "2", "-o", "out/{name}/f{n:03}.png", "--quiet"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(files("out"), (Files{"flat/f000.png", "spin/f000.png", "spin/f001.png", "spin/f002.png",
                                   "still/f000.png", "still/f001.png"}));
    ASSERT_EQ(run({"scene.preset", "--turntable", "3", "-o", "single-{n}.png", "--quiet"}).exitCode, 0);
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(load("out/spin/f00" + std::to_string(n) + ".png").rgba ==
                    load("single-" + std::to_string(n) + ".png").rgba)
            << n;
    // A still must equal frame 0 of a turntable, so the turn has to start at the preset's own
    // angle.
    EXPECT_TRUE(load("out/flat/f000.png").rgba == load("single-0.png").rgba);

    // Without {n} the frames are numbered before the extension.
    write("spin.csv", "name,turntable\nbox,2\n");
    ASSERT_EQ(run({"scene.preset", "--batch", "spin.csv", "-o", "plain/{name}.png", "--quiet"}).exitCode, 0);
    EXPECT_EQ(files("plain"), (Files{"box-0.png", "box-1.png"}));
}

// The command lines of the cluster examples, run here as the scheduler
// would: shards running at once render disjoint sets of rows whose union is
// the batch, each the rows whose position modulo N is its index.
TEST_F(Batch, ShardsOfTheClusterExamplesSplitTheBatch)
{
    const std::string examples = testing_support::sourceDir() + "/../examples/batch";
    std::string csv = "name,front\n";
    std::vector<std::string> names;
    // Seven rows do not divide evenly by two: shard 0 gets covers 0, 2, 4 and 6, shard 1 gets 1, 3
    // and 5.
    for (int i = 0; i < 7; ++i) {
        names.push_back("cover" + std::to_string(i));
        csv += names.back() + "," + (i % 2 ? "green.png" : "blue.png") + "\n";
    }
    write("jobs.csv", csv);
    // Expects the shards in index order and already started, so that waiting for them one after
    // another here does not keep them from overlapping. Each shard's summary is checked against
    // its own rows, a failed insert into `all` reveals a row rendered twice, and the final
    // comparison reveals a row left out. `renders` has to be emptied between two uses, or old
    // pictures would satisfy the last check.
    auto checkShards = [&](const std::vector<Started>& shards) {
        const int count = int(shards.size());
        Names all;
        for (int k = 0; k < count; ++k) {
            SCOPED_TRACE("shard " + std::to_string(k));
            const RunResult r = finish(shards[size_t(k)]);
            EXPECT_EQ(r.exitCode, 0) << r.err;
            Names expected;
            for (int i = k; i < int(names.size()); i += count)
                expected.insert(names[size_t(i)]);
            const Names rendered = rowsWith("renders/summary-" + std::to_string(k) + ".json", "rendered");
            EXPECT_EQ(rendered, expected);
            for (const std::string& name : rendered)
                EXPECT_TRUE(all.insert(name).second) << name << " rendered twice";
        }
        EXPECT_EQ(all, Names(names.begin(), names.end()));
        for (const std::string& name : names)
            EXPECT_TRUE(exists("renders/" + name + ".png")) << name;
    };

    // Slurm: the array script itself, two tasks at once.
    const std::string path = "PATH=" + fs::path(program).parent_path().string() + ":/usr/bin:/bin";
    std::vector<Started> tasks;
    // The task ids are 5 and 6 with a minimum of 5, so the script passes only if it subtracts the
    // minimum to get shard indices 0 and 1.
    for (int k = 0; k < 2; ++k)
        tasks.push_back(start({examples + "/quillon-covers.sbatch"},
                              {path, "SLURM_ARRAY_TASK_ID=" + std::to_string(k + 5), "SLURM_ARRAY_TASK_MIN=5",
                               "SLURM_ARRAY_TASK_COUNT=2"},
                              "/bin/sh", std::to_string(k)));
    checkShards(tasks);

    // Kubernetes: the manifest's command and arguments, every index at once.
    fs::remove_all(dir + "/renders");
    // The manifest is searched as text, so its layout matters: `completions` indented by two
    // spaces, `command` exactly as written below, and `args` in brackets on a single line. The
    // match results point into this string, which must outlive them.
    const std::string manifest = testing_support::readTextFile(examples + "/quillon-covers-job.yaml");
    std::smatch completions, args;
    ASSERT_TRUE(std::regex_search(manifest, completions, std::regex(R"(\n  completions: (\d+)\n)")));
    ASSERT_NE(manifest.find("command: [\"quillon-render\"]"), std::string::npos);
    ASSERT_TRUE(std::regex_search(manifest, args, std::regex(R"(\n *args: \[(.*)\]\n)")));
    const std::string list = args[1];
    std::vector<std::string> arguments;
    const std::regex quoted(R"re("([^"]*)")re");
    for (std::sregex_iterator it(list.begin(), list.end(), quoted), end; it != end; ++it)
        arguments.push_back((*it)[1]);
    // The N of `--shard K/N` has to equal the number of completions. With 4 completions the
    // argument must read `$(JOB_COMPLETION_INDEX)/4`; a larger N would leave rows that no pod
    // renders.
    const int pods = std::stoi(completions[1]);
    ASSERT_NE(std::find(arguments.begin(), arguments.end(), "$(JOB_COMPLETION_INDEX)/" + std::to_string(pods)),
              arguments.end())
        << "--shard must count the completions";
    std::vector<Started> indexed;
    for (int k = 0; k < pods; ++k) {
        std::vector<std::string> withIndex = arguments;
        // Kubernetes replaces `$(NAME)` in arguments before it starts a container. No cluster is
        // involved here, so the test does the replacement itself, in each argument.
        for (std::string& a : withIndex)
            a = std::regex_replace(a, std::regex(R"(\$\(JOB_COMPLETION_INDEX\))"), std::to_string(k));
        indexed.push_back(start(withIndex, {}, {}, std::to_string(k)));
    }
    checkShards(indexed);
}

TEST_F(Batch, SkipExistingRendersOnlyTheMissingOutputs)
{
    write("jobs.csv", "name,front\na,red.png\nb,green.png\nc,blue.png\n");
    // The same command runs twice, and the second run overwrites the summary, so each check of it
    // sees the latest run only.
    const std::vector<std::string> command{"scene.preset", "--batch",  "jobs.csv", "--skip-existing", "-o",
                                           "out/{name}.png", "--summary", "summary.json"};
    ASSERT_EQ(run(command).exitCode, 0);
    EXPECT_EQ(rowsWith("summary.json", "rendered"), (Names{"a", "b", "c"}));
    // An unchanged write time proves that `a.png` was left alone; comparing pixels could not,
    // since a second render would look the same.
    const auto untouched = fs::last_write_time(dir + "/out/a.png");
    fs::remove(dir + "/out/b.png");

    const RunResult again = run(command);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(files("out"), (Files{"a.png", "b.png", "c.png"}));
    EXPECT_EQ(rowsWith("summary.json", "rendered"), (Names{"b"}));
    EXPECT_EQ(rowsWith("summary.json", "skipped"), (Names{"a", "c"}));
    EXPECT_NE(again.err.find("[1/3] a: done already, skipped\n"), std::string::npos) << again.err;
    EXPECT_EQ(fs::last_write_time(dir + "/out/a.png"), untouched);
}

// What no row could survive stops the batch before anything is drawn, with
// the usual exit codes.
TEST_F(Batch, JobListsNoRowCanUseFailBeforeRendering)
{
    // Exit code 2 goes with a job list that cannot be used, 1 with a command line that does not
    // fit it. Rows are counted with the headings as row 1, so the unclosed quote after `b` is in
    // row 3.
    struct Case {
        const char* csv;   // null: no jobs.csv
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    } cases[] = {
        {nullptr, {}, 2, "cannot read the job list 'jobs.csv': No such file or directory"},
        {"", {}, 2, "jobs.csv is empty"},
        {"name\n\n", {}, 2, "jobs.csv has no rows below its headings"},
        {"front,size\nred.png,\n", {}, 2, "jobs.csv, row 1: no \"name\" column"},
        {"name,front,\na,red.png,\n", {}, 2, "jobs.csv, row 1, column 3: the column has no heading"},
        {"name,lid\na,red.png\n", {}, 2, "jobs.csv, row 1, column \"lid\": the model has no part \"lid\""},
        {"name,front,FRONT\na,red.png,\n", {}, 2, "column \"FRONT\": the part is dressed by column \"front\" already"},
        {"name,front\na,red.png\nb,\"green.png\nc,blue.png\n", {}, 2, "jobs.csv, row 3: a quoted field is not closed"},
        {"name,front\na,red.png\n", {"-o", "out.png"}, 1, "with --batch the output name needs {name}"},
        {"name,front\na,red.png\n", {"--shard", "2/2"}, 1, "--shard wants K/N with 0 <= K < N, not '2/2'"},
        {"name,front\na,red.png\n", {"--no-scene"}, 1, "column \"front\": there is no model whose part it could dress"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Removes the previous case's list, without which the case that has none would read an old
        // one. A null `csv` means no file at all, an empty string a file without content.
        fs::remove(dir + "/jobs.csv");
        if (c.csv)
            write("jobs.csv", c.csv);
        // `--no-scene` is a marker of this table and is never passed on: it drops `scene.preset`,
        // the first argument. The usual output template is added only when the case has no `-o` of
        // its own.
        std::vector<std::string> arguments{"scene.preset", "--batch", "jobs.csv"};
        if (!c.arguments.empty() && c.arguments[0] == "--no-scene")
            arguments.erase(arguments.begin());
        else
            arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        if (std::find(arguments.begin(), arguments.end(), "-o") == arguments.end())
            arguments.insert(arguments.end(), {"-o", "out/{name}.png"});
        EXPECT_RUN(run(arguments), c.exitCode, c.message);
        // Not even the output folder may appear, which shows that the batch stopped before it
        // wrote anything.
        EXPECT_FALSE(exists("out"));
    }
    EXPECT_RUN(run({"-o", "a.png", "--skip-existing"}), 1, "--skip-existing belongs to a batch");
}

// A bad row is reported with its file, row and column, and the rows around
// it still render.
TEST_F(Batch, BadRowsAreReportedAndTheOthersRender)
{
    write("junk.png", "this is no PNG");
    // A folder that occupies the output's name makes the row `taken` fail on writing, although its
    // picture is fine.
    fs::create_directories(dir + "/out/taken.png");
    write("jobs.csv", "name,front,size,transparent,background\n"
                      "first,red.png,,,\n"
                      "first,green.png,,,\n"
                      "odd,green.png,64,,\n"
                      "lost,missing.png,,,\n"
                      "junk,junk.png,,,\n"
                      "../up,red.png,,,\n"
                      "clear,red.png,,1,#FFFFFF\n"
                      "half,red.png\n"
                      "gone,,,,nowhere.png\n"
                      "taken,green.png,,,\n"
                      "last,blue.png,,,\n");
    const RunResult r = run({"scene.preset", "--batch", "jobs.csv", "-o", "out/{name}.png", "--quiet", "--summary",
                             "summary.json"});
    EXPECT_EQ(r.exitCode, 5) << r.err;
    // Nine failures and the closing total, ten lines in all, which the line count below relies on.
    // Rows 3 to 11 fail and rows 2 and 12 render, so another bad row in the list needs its own
    // message here and a new total.
    const char* const messages[] = {
        "jobs.csv, row 3, column \"name\": \"first\" is the name of row 2 already",
        "jobs.csv, row 4, column \"size\": a size is WxH with both sides 16..8192, not '64'",
        "jobs.csv, row 5, column \"front\": cannot load picture 'missing.png': No such file or directory",
        "jobs.csv, row 6, column \"front\": cannot load picture 'junk.png': not a readable image",
        "jobs.csv, row 7, column \"name\": \"../up\": a name may not hold '/'",
        "jobs.csv, row 8, column \"background\": a transparent row has no background",
        "jobs.csv, row 9: 2 cells where the headings have 5",
        "jobs.csv, row 10, column \"background\": cannot load picture 'nowhere.png': No such file or directory",
        "jobs.csv, row 11: cannot write 'out/taken.png': it is a folder",
        "9 of 11 rows failed",
    };
    for (const char* message : messages)
        EXPECT_NE(r.err.find(std::string("quillon-render: ") + message), std::string::npos)
            << message << "\n" << r.err;
    // --quiet leaves the failures, nothing else.
    EXPECT_EQ(size_t(std::count(r.err.begin(), r.err.end(), '\n')), std::size(messages)) << r.err;
    EXPECT_EQ(files("out"), (Files{"first.png", "last.png"}));
    // `../up` put into the template would give `out/../up.png`, a file outside the output folder.
    EXPECT_FALSE(exists("up.png"));

    // `first` names both a rendered row and a refused one; the refused duplicate must not replace
    // the earlier row's picture or its record.
    EXPECT_EQ(rowsWith("summary.json", "rendered"), (Names{"first", "last"}));
    const std::string summary = testing_support::readTextFile(dir + "/summary.json");
    EXPECT_NE(summary.find(R"("error": "jobs.csv, row 3, column \"name\": \"first\" is the name of row 2 already"})"),
              std::string::npos)
        << summary;
    // The expected text stops before the number of seconds, which differs from run to run. The
    // last of the 11 rows is row 12 because the headings count.
    EXPECT_NE(summary.find(R"({"name": "last", "row": 12, "output": "out/last.png", "status": "rendered", "seconds": )"),
              std::string::npos)
        << summary;
}

}  // namespace
