// quillon-render --engine cycles end to end: the failure paths with a
// stand-in for Blender (tests/cli/fake/blender.py), and, where Blender is
// installed, both engines on the same scenes.
#include "CliHarness.h"

#include "cycles/Cycles.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <thread>

namespace cli_test {
namespace {

using Clock = std::chrono::steady_clock;

// Base of the tests that drive the Cycles engine. It puts a script in Blender's place through the
// environment, so each failure can be called up by a mode name, and it judges the run from
// outside: exit code, stderr, the files in the test's folder and the log that shows whether the
// script was started.
class Cycles : public Cli {
protected:
    void SetUp() override
    {
        // The base goes first because it creates `dir`, under which the temporary folder is made.
        Cli::SetUp();
        fake = testing_support::sourceDir() + "/cli/fake/blender.py";
        ASSERT_TRUE(fs::exists(fake)) << fake;
        // `fakeEnvironment()` points TMPDIR here, so the folder has to exist before a run, and
        // `temporaryFilesLeft()` needs it as well: `fs::is_empty` throws on a missing path.
        fs::create_directories(dir + "/tmp");
    }

    // Waits at most `seconds` for the program; one that takes longer is
    // killed and the test fails.
    static RunResult finishWithin(const Started& started, int seconds)
    {
        // This function hides the base class's `finishWithin()`, which takes a double and reports
        // a timeout only through exit code -1. Tests of this class get the version that also
        // records a failure.
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        // With WNOHANG, `waitpid` returns 0 while the program still runs. Once it has ended, the
        // call returns its pid, fills `status` and reaps it, so the status can be collected only
        // here.
        while (started.pid > 0 && waitpid(started.pid, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(started.pid, SIGKILL);
                ADD_FAILURE() << "quillon-render did not end within " << seconds << " s";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // A pid of -1 makes `finish()` skip its own wait and only read the two output files. The
        // exit code it returns is then just the default, which is why the next line sets it from
        // `status`.
        RunResult result = finish(Started{-1, started.outPath, started.errPath});
        // A program ended by a signal is reported as a shell would do it: SIGINT, number 2,
        // becomes 130.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return result;
    }

    std::vector<std::string> fakeEnvironment(const std::string& mode) const
    {
        // `start()` puts these entries first and drops inherited ones of the same name, so a
        // QUILLON_BLENDER or TMPDIR set by whoever runs the tests has no effect here.
        return {"QUILLON_BLENDER=" + fake, "FAKE_BLENDER_MODE=" + mode, "FAKE_BLENDER_LOG=" + dir + "/fake.log",
                "TMPDIR=" + dir + "/tmp"};
    }

    RunResult runWith(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                      int seconds = 60)
    {
        return finishWithin(start(arguments, environment), seconds);
    }

    // The log stays for the whole test. After one run has started the script this remains true, so
    // a test that asks again for a later run must remove the file first.
    bool fakeRan() const { return fs::exists(dir + "/fake.log"); }
    bool temporaryFilesLeft() const
    {
        // Looks only at the top level of the test's folder, so leftovers in a subfolder such as
        // `rows` do not count. The folder `tmp` itself does not match, as its name has no dot.
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().find(".tmp") != std::string::npos)
                return true;
        return !fs::is_empty(dir + "/tmp");
    }

    std::string fake;
};

TEST_F(Cycles, BadSampleCountsAreUsageErrors)
{
    // The first two values lie just outside the range 1..65536 on either side; the others are a
    // negative number, a word and an empty argument.
    for (const char* samples : {"0", "65537", "-4", "many", ""}) {
        SCOPED_TRACE(samples);
        EXPECT_RUN(runWith({"--demo", "--engine", "cycles", "--samples", samples, "-o", "x.png"}, fakeEnvironment("ok")),
                   1, "--samples wants a number 1..65536");
    }
    EXPECT_RUN(runWith({"--demo", "--engine", "raytracer", "-o", "x.png"}, {}), 1, "--engine wants opengl or cycles");
    // A bad count must be refused while the arguments are read, before the script is started even
    // once.
    EXPECT_FALSE(fakeRan());
}

// Without Blender the Cycles engine says which package brings it and exits
// 4; the OpenGL engine goes on working, and an earlier picture is kept.
TEST_F(Cycles, WithoutBlenderTheMessageNamesThePackage)
{
    fs::create_directories(dir + "/empty");
    solidPng("old.png", 1, 2, 3);
    const std::string before = testing_support::readTextFile(dir + "/old.png");
    // The first case empties the variable and leaves PATH without a Blender. The other two keep
    // the inherited PATH, so they also require that a set but unusable QUILLON_BLENDER is an error
    // and not a reason to search PATH.
    const std::vector<std::vector<std::string>> environments = {
        {"PATH=" + dir + "/empty", "QUILLON_BLENDER="},
        {"QUILLON_BLENDER=" + dir + "/no/such/blender"},
        {"QUILLON_BLENDER=" + dir},   // a folder, not a program
    };
    for (const auto& environment : environments) {
        SCOPED_TRACE(environment.front());
        const RunResult r = runWith({"--demo", "--size", "32x32", "--engine", "cycles", "-o", "old.png"}, environment);
        EXPECT_RUN(r, 4, "Debian package 'blender'");
        EXPECT_EQ(testing_support::readTextFile(dir + "/old.png"), before);
        // The empty text is found in any stderr, so this checks the exit code alone.
        EXPECT_RUN(runWith({"--demo", "--size", "32x32", "-o", "gl.png"}, environment), 0, "");
        EXPECT_TRUE(pngInfo(dir + "/gl.png").ok);
    }
}

// Blender crashing, failing or writing nothing: exit 3 with its last lines,
// no new file, the previous one untouched, nothing left behind.
TEST_F(Cycles, BlenderFailuresLeaveThePreviousPicture)
{
    solidPng("old.png", 1, 2, 3);
    const std::string before = testing_support::readTextFile(dir + "/old.png");
    const struct {
        const char* mode;
        const char* message;
        const char* lastLine;
    } cases[] = {
        {"crash", "Blender was ended by signal 11", "Writing: crash log"},
        {"fail", "Blender failed (exit 1)", "something broke in the scene"},
        {"nothing", "Blender wrote no picture", "Sample 4/4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Each failure is tried over an existing picture and with a name not yet taken, because
        // keeping the old file and creating no new one are separate promises.
        for (const char* output : {"old.png", "new.png"}) {
            const RunResult r =
                runWith({"--demo", "--size", "32x32", "--engine", "cycles", "--samples", "4", "-o", output},
                        fakeEnvironment(c.mode));
            EXPECT_RUN(r, 3, c.message);
            EXPECT_NE(r.err.find(c.lastLine), std::string::npos) << r.err;
        }
        EXPECT_EQ(testing_support::readTextFile(dir + "/old.png"), before);
        EXPECT_FALSE(fs::exists(dir + "/new.png"));
        EXPECT_FALSE(temporaryFilesLeft());
    }
}

// A picture that did not load stops the render before Blender starts.
TEST_F(Cycles, ASceneCyclesCannotTakeFailsBeforeBlenderStarts)
{
    model::Model box;
    render::buildBoxModel(box, 1.0f, 1.0f, 1.0f);
    model_fixtures::File3ds file;
    model_fixtures::Material3ds material;
    material.name = "front";
    material.texture = "missing.png";
    file.materials.push_back(material);
    model_fixtures::Mesh3ds mesh;
    mesh.name = "front";
    const model::Mesh& first = box.meshes.front();
    // The box has y up and 3DS has z up, so (x, y, z) is written as (x, -z, y): (0.5, 1, 0.3)
    // becomes (0.5, -0.3, 1). `writeBox3ds()` turns its points the same way.
    for (int v = 0; v < first.vertexCount; ++v) {
        const float* p = &first.positions[size_t(v) * 3];
        mesh.points.push_back({p[0], -p[2], p[1]});
        mesh.texels.push_back({first.texCoords[size_t(v) * 2], first.texCoords[size_t(v) * 2 + 1]});
    }
    // The mesh shares no vertices between triangles, so each run of three is a face: 0, 1, 2, then
    // 3, 4, 5. The indices are cast to 16 bits, which limits the mesh to 65536 vertices.
    for (int v = 0; v < first.vertexCount; v += 3)
        mesh.faces.push_back({uint16_t(v), uint16_t(v + 1), uint16_t(v + 2), "front", 0});
    file.meshes.push_back(mesh);
    ASSERT_TRUE(model_fixtures::write3ds(dir + "/lost.3ds", file));

    // The script is in its working mode, so exit 3 has to come from the missing texture and not
    // from a failing Blender.
    const RunResult r =
        runWith({"--model", "lost.3ds", "--size", "32x32", "--engine", "cycles", "-o", "x.png"}, fakeEnvironment("ok"));
    EXPECT_RUN(r, 3, "missing.png");
    EXPECT_FALSE(fakeRan());
    EXPECT_FALSE(fs::exists(dir + "/x.png"));
}

// What Blender returns goes under the background as the OpenGL render lays
// it, or stays as it is for a transparent render; its sample lines are the
// progress (silenced by --quiet); file names with quotes and spaces reach
// it as one argument; a turntable runs it once a frame.
TEST_F(Cycles, BlendersPictureBecomesTheOutput)
{
    // A shell would change this name by its quotes, its space and the `$(x)`. Loading the picture
    // under the literal name shows that it arrived intact.
    const std::string name = "it's a \"shot\" $(x).png";
    RunResult r = runWith({"--demo", "--size", "40x20", "--engine", "cycles", "--samples", "4", "--background",
                           "#204060", "-o", name},
                          fakeEnvironment("ok"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("50%"), std::string::npos) << r.err;
    const RgbaImage opaque = load(name);
    ASSERT_EQ(opaque.width, 40);
    ASSERT_EQ(opaque.height, 20);
    // The script's picture is clear on the left half and (200, 100, 50) with alpha 128 on the
    // right. Over #204060 the left shows the background, 32, 64, 96, and the right gives 116, 82,
    // 73; red, for example, is 200 * 0.502 + 32 * 0.498.
    const float a = 128.0f / 255.0f;
    const int expected[2][3] = {{0x20, 0x40, 0x60},
                                {int(std::lround(200 * a + 0x20 * (1 - a))), int(std::lround(100 * a + 0x40 * (1 - a))),
                                 int(std::lround(50 * a + 0x60 * (1 - a)))}};
    // Columns 19 and 20 sit on either side of the middle of a picture 40 wide, so a shift by one
    // pixel or a mirrored picture fails; rows 0 and 19 are the outer edges.
    for (int y : {0, 19})
        for (int x : {0, 19, 20, 39})
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(opaque.at(x, y)[k], expected[x >= 20][k], 1) << x << ", " << y;
    // Blender got the scene folder as one argument after "--", no shell.
    const std::string log = testing_support::readTextFile(dir + "/fake.log");
    EXPECT_NE(log.find("\"-b\", \"--factory-startup\""), std::string::npos) << log;

    r = runWith({"--demo", "--size", "40x20", "--engine", "cycles", "--transparent", "--turntable", "2", "--quiet",
                 "-o", "spin.png"},
                fakeEnvironment("ok"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* frame : {"spin-0.png", "spin-1.png"}) {
        const RgbaImage clear = load(frame);
        ASSERT_EQ(clear.width, 40);
        EXPECT_EQ(clear.at(5, 5)[3], 0);
        // The colour must come through exactly and not multiplied by its alpha, which would turn
        // 200 into about 100.
        EXPECT_EQ(std::vector<int>(clear.at(30, 5), clear.at(30, 5) + 4), (std::vector<int>{200, 100, 50, 128}));
    }
    EXPECT_FALSE(temporaryFilesLeft());

    // A batch renders every row through Blender.
    testing_support::writeFile(dir + "/jobs.csv", std::string("name\nfirst\nsecond\n"));
    // Nothing here creates the folder `rows`, so the program has to make it for the output
    // pattern.
    r = runWith({"--demo", "--size", "40x20", "--engine", "cycles", "--batch", "jobs.csv", "-o", "rows/{name}.png"},
                fakeEnvironment("ok"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* row : {"rows/first.png", "rows/second.png"})
        EXPECT_EQ(load(row).width, 40) << row;
}

// Ctrl+C ends Blender's whole process group with the render: no output, no
// temporary files, and the program ends as the signal ends it.
TEST_F(Cycles, InterruptEndsBlenderAndLeavesNoOutput)
{
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // Without this the second round would find the first round's log, take the script for
        // started and send the signal too early.
        fs::remove(dir + "/fake.log");
        const Started started =
            start({"--demo", "--size", "32x32", "--engine", "cycles", "-o", "stopped.png"}, fakeEnvironment("hang"));
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!fakeRan() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(fakeRan());
        // The log's existence only shows that the script has begun; the pause gives it time to
        // finish writing and settle into its hang.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Only the program gets the signal, not its process group, so the script can end only if
        // the program sees to it.
        kill(started.pid, signal);
        const RunResult r = finishWithin(started, 10);
        EXPECT_EQ(r.exitCode, 128 + signal) << r.err;
        const std::string log = testing_support::readTextFile(dir + "/fake.log");
        // The search text is 7 characters long, so the number starts right after it, and `atoi`
        // stops at the first character that is not a digit.
        const int fakePid = std::atoi(log.substr(log.find("\"pid\": ") + 7).c_str());
        // Must hold before the calls below, since `kill` with pid 0 addresses the test's own
        // process group.
        ASSERT_GT(fakePid, 0);
        // Signal 0 delivers nothing and only asks whether the process exists, so a nonzero result
        // means it is gone.
        EXPECT_NE(kill(fakePid, 0), 0) << "the stand-in for Blender is still running";
        if (kill(fakePid, 0) == 0)
            kill(fakePid, SIGKILL);
        EXPECT_FALSE(fs::exists(dir + "/stopped.png"));
        EXPECT_FALSE(temporaryFilesLeft());
    }
}

// ---- with Blender ------------------------------------------------------

double luminance(const uint8_t* p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; }

// Uses the real Blender: its runs add nothing to the environment, so the program inherits the one
// in which `findBlender()` searches here. A skip in `SetUp()` keeps the test body from running.
class WithBlender : public Cycles {
protected:
    void SetUp() override
    {
        Cycles::SetUp();
        if (cycles::findBlender().empty())
            GTEST_SKIP() << "Blender is not installed";
        if (!fs::exists(fs::path(program).parent_path() / "models"))
            GTEST_SKIP() << "the model library was not generated";
        // Artwork with structure: four quadrants of different colours.
        RgbaImage art;
        art.width = art.height = 64;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool right = x >= 32, bottom = y >= 32;
                // Gives (20, 30, 200) top left, (240, 30, 40) top right, (20, 220, 40) bottom left
                // and (240, 220, 200) bottom right. The quadrants differ in brightness too, which
                // the correlation below relies on.
                const uint8_t r = right ? 240 : 20, g = bottom ? 220 : 30, b = right == bottom ? 200 : 40;
                art.rgba.insert(art.rgba.end(), {r, g, b, 255});
            }
        ASSERT_TRUE(testing_support::savePng(dir + "/art.png", art));
    }
};

// Both engines frame the scene alike and show the same artwork; a
// transparent Cycles render over a colour equals the Cycles render with that
// background. Small pictures and few samples keep each Blender run short.
TEST_F(WithBlender, BothEnginesAgreeOnTheDemoSceneAndADvdCase)
{
    const std::vector<std::vector<std::string>> scenes = {{"--demo"},
                                                          {"--model", "DVD Case 1", "--cover", "art.png"}};
    for (const auto& scene : scenes) {
        SCOPED_TRACE(scene.back());
        // Runs the program on the current scene and loads the result. The run is checked with
        // EXPECT because gtest's ASSERT macros need a function that returns void. Output names
        // repeat from scene to scene, so each picture is loaded before the next run overwrites it.
        auto render = [&](std::vector<std::string> extra, const std::string& output) {
            std::vector<std::string> arguments = scene;
            arguments.insert(arguments.end(), {"--size", "96x96", "--samples", "8", "--quiet", "-o", output});
            arguments.insert(arguments.end(), extra.begin(), extra.end());
            const RunResult r = runWith(arguments, {}, 120);
            EXPECT_EQ(r.exitCode, 0) << r.err;
            return load(output);
        };
        // The models' silhouettes, without the floor's shadow and reflection.
        testing_support::writeFile(dir + "/bare.preset", std::string("<Scene>\n    <Quillon v=\"3\"/>\n"
                                                                     "    <Shadows enabled=\"0\"/>\n"
                                                                     "    <Reflection enabled=\"0\"/>\n"
                                                                     "</Scene>\n"));
        const RgbaImage glBare = render({"bare.preset", "--transparent"}, "gl-bare.png");
        const RgbaImage tracedBare = render({"bare.preset", "--transparent", "--engine", "cycles"}, "cycles-bare.png");
        ASSERT_EQ(glBare.width, tracedBare.width);
        // Overlap of the silhouettes is the pixels covered in both pictures divided by those
        // covered in either, with alpha 128 and up counting as covered. Of 2000 pixels in the
        // union, 1960 must be shared.
        int both = 0, either = 0;
        for (int y = 0; y < glBare.height; ++y)
            for (int x = 0; x < glBare.width; ++x) {
                const bool inGl = glBare.at(x, y)[3] >= 128, inTraced = tracedBare.at(x, y)[3] >= 128;
                both += inGl && inTraced;
                either += inGl || inTraced;
            }
        // Keeps an empty or nearly empty picture from passing and the division below from having a
        // zero divisor.
        ASSERT_GT(either, 200);
        EXPECT_GE(double(both) / double(either), 0.98) << both << " of " << either;

        const RgbaImage gl = render({"--transparent"}, "gl.png");
        const RgbaImage traced = render({"--transparent", "--engine", "cycles"}, "cycles.png");
        std::vector<double> a, b;
        for (int y = 0; y < gl.height; ++y)
            for (int x = 0; x < gl.width; ++x)
                if (gl.at(x, y)[3] == 255 && traced.at(x, y)[3] == 255) {
                    a.push_back(luminance(gl.at(x, y)));
                    b.push_back(luminance(traced.at(x, y)));
                }

        // The artwork: the brightness pattern inside the models correlates.
        const double n = double(a.size());
        ASSERT_GT(n, 100);
        double ma = 0, mb = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            ma += a[i] / n;
            mb += b[i] / n;
        }
        double sab = 0, saa = 0, sbb = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            sab += (a[i] - ma) * (b[i] - mb);
            saa += (a[i] - ma) * (a[i] - ma);
            sbb += (b[i] - mb) * (b[i] - mb);
        }
        // This is Pearson's correlation, which ignores overall brightness and contrast: if one
        // engine gave 2a + 10 for each a, the result would still be 1. A picture of one flat
        // brightness gives 0/0, and the comparison with NaN fails the test.
        const double correlation = sab / std::sqrt(saa * sbb);
        EXPECT_GE(correlation, 0.8);
        std::printf("silhouette overlap %.4f, artwork correlation %.3f\n", double(both) / double(either),
                    correlation);

        for (const char* colour : {"#808080", "#14182A"}) {
            SCOPED_TRACE(colour);
            const RgbaImage coloured = render({"--engine", "cycles", "--background", colour}, "over.png");
            // The six digits are read as one number and split into bytes: #14182A gives 20, 24,
            // 42.
            unsigned value = 0;
            std::sscanf(colour + 1, "%x", &value);
            const int backdrop[3] = {int(value >> 16), int((value >> 8) & 0xFF), int(value & 0xFF)};
            int worst = 0;
            for (int y = 0; y < traced.height; ++y)
                for (int x = 0; x < traced.width; ++x) {
                    const uint8_t* t = traced.at(x, y);
                    const double alpha = t[3] / 255.0;
                    for (int k = 0; k < 3; ++k) {
                        // Alpha is not multiplied into the stored colour, so it is applied here:
                        // 200 at alpha 128 over 128 gives about 164.
                        const double over = t[k] * alpha + backdrop[k] * (1 - alpha);
                        worst = std::max(worst, int(std::lround(std::fabs(over - coloured.at(x, y)[k]))));
                    }
                }
            // The allowance covers rounding, as `traced` already holds colour and alpha in 8 bits.
            // The two pictures come from separate Blender runs, so it leaves little room for
            // sampling noise that differs between them.
            EXPECT_LE(worst, 2);
        }
    }
}

}  // namespace
}  // namespace cli_test
