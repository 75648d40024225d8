// quillon-bench-batch: what a batch saves. The same renders, one cover per
// row, are made once as one `quillon-render --batch` process and once as
// one quillon-render process per cover, the two taking turns so that a
// machine whose load drifts treats both alike.
//
//   quillon-bench-batch [--rows N] [--rounds R] [--sizes 256,1024] [--render PROGRAM]
//
// The scene is --demo: the library's default model when the model library
// is installed beside quillon-render, else a plain box. Covers are written
// into a temporary folder. Figures go to stdout; nothing is checked but
// that both ways write the same files.

#include "image/Png.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Handed to each spawned render, so variables set for the bench reach both ways of rendering
// alike.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The defaults are those of an empty sum, so main can add the runs of a round onto a fresh Timing.
struct Timing {
    double wall = 0;
    double cpu = 0;   // user + system of the processes, their threads included
    bool ok = true;
};

// Runs one program to its end with `folder` as its working directory, which is why callers can
// pass names such as jobs.csv without a path. The calling thread blocks meanwhile, so no two
// renders compete with each other.
Timing runProcess(const std::vector<std::string>& arguments, const std::string& folder)
{
    // posix_spawn wants writable, null-terminated strings; argv points into these copies, which
    // must outlive the call.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Timing t;
    // Started before the spawn, so the wall time includes the cost of starting a process, which is
    // part of what a batch saves.
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        t.ok = false;
        return t;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    // wait4 rather than waitpid, because it also reports the usage of this one child;
    // RUSAGE_CHILDREN would add up all children so far.
    wait4(pid, &status, 0, &usage);
    t.wall = std::chrono::duration<double>(Clock::now() - start).count();
    t.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // Death by a signal counts as a failure just as a non-zero exit code does.
    t.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return t;
}

// A cover with structure and a colour of its own, at a typical artwork size.
bool writeCover(const std::string& path, int index)
{
    image::PixelImage cover;
    cover.width = 600;
    cover.height = 800;
    cover.channels = 3;
    cover.pixels.resize(size_t(cover.width) * size_t(cover.height) * 3);
    for (int y = 0; y < cover.height; ++y)
        for (int x = 0; x < cover.width; ++x) {
            uint8_t* p = &cover.pixels[(size_t(y) * size_t(cover.width) + size_t(x)) * 3];
            // Bands are 40 rows high, one in five, and move with the index: cover 0 has them at
            // rows 0-39 and 200-239, cover 1 at 160-199.
            const bool band = (y / 40 + index) % 5 == 0;
            // Outside the bands red runs left to right, shifted by 37 per cover: at x = 300 cover
            // 1 gets 127 + 37 = 164. The modulo wraps sums past 255.
            p[0] = uint8_t(band ? 240 : (x * 255 / cover.width + index * 37) % 256);
            p[1] = uint8_t(band ? 230 : (y * 255 / cover.height) % 256);
            p[2] = uint8_t(band ? 200 : (index * 53 + (x ^ y) % 64) % 256);
        }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = image::writePng(file, cover, nullptr);
    // fclose comes first so that the file is closed even after a failed write; its result matters
    // because buffered data may only reach the disk here.
    return std::fclose(file) == 0 && ok;
}

// Reads the whole file as raw bytes; one that cannot be opened gives an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes a copy, as sorting would disturb the caller's order of rounds. {3, 1, 2} gives 2, {4, 1,
// 3, 2} gives 2.5, and no values at all, when every round failed, give 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<int> parseSizes(const std::string& text)
{
    std::vector<int> sizes;
    for (size_t at = 0; at <= text.size();) {
        // The last item has no comma, so npos is clamped to the length: in "256,1024" the commas
        // are at 3 and then 8, and at = 9 ends the loop.
        const size_t comma = std::min(text.find(',', at), text.size());
        sizes.push_back(std::atoi(text.substr(at, comma - at).c_str()));
        at = comma + 1;
    }
    return sizes;
}

}  // namespace

int main(int argc, char** argv)
{
    int rows = 20, rounds = 3;
    std::vector<int> sizes{256, 1024};
    // Found through the running executable, so the default does not depend on the current folder.
    std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "quillon-render").string();
    // Options are read in pairs of name and value; an unknown name is skipped together with its
    // value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--rows")
            rows = std::max(1, std::atoi(value.c_str()));
        else if (option == "--rounds")
            rounds = std::max(1, std::atoi(value.c_str()));
        else if (option == "--sizes")
            sizes = parseSizes(value);
        else if (option == "--render")
            program = value;
    }
    if (!fs::exists(program)) {
        std::fprintf(stderr, "quillon-bench-batch: no quillon-render at %s (give --render)\n", program.c_str());
        return 1;
    }
    // A writable array, because mkdtemp replaces the X's in place.
    char folderTemplate[] = "/tmp/quillon-bench-batch-XXXXXX";
    if (!mkdtemp(folderTemplate)) {
        std::perror("quillon-bench-batch: mkdtemp");
        return 1;
    }
    const std::string folder = folderTemplate;
    std::string csv = "name,front\n";
    for (int i = 0; i < rows; ++i) {
        const std::string name = "cover" + std::to_string(i);
        if (!writeCover(folder + "/" + name + ".png", i)) {
            std::fprintf(stderr, "quillon-bench-batch: cannot write the covers in %s\n", folder.c_str());
            return 1;
        }
        csv += name + "," + name + ".png\n";
    }
    // The temporary stream is closed at the end of this statement, so the table is complete on
    // disk before the first render reads it.
    std::ofstream(folder + "/jobs.csv") << csv;

    std::printf("quillon-render: %s\n%d rows of a 600 x 800 cover each, %d rounds, the two ways taking turns\n\n",
                program.c_str(), rows, rounds);
    std::printf("%-6s %5s  %-26s %-26s %s\n", "size", "round", "batch: wall s (cpu s)", "processes: wall s (cpu s)",
                "per row: processes / batch, wall (cpu)");
    for (int side : sizes) {
        const std::string size = std::to_string(side) + "x" + std::to_string(side);
        std::vector<double> wallRatios, cpuRatios, batchWall, singleWall;
        bool identical = true;
        for (int round = 0; round < rounds; ++round) {
            // Pictures of an earlier round or size must not remain, or the comparison below could
            // read them in place of new ones.
            fs::remove_all(folder + "/batch");
            fs::remove_all(folder + "/single");
            fs::create_directories(folder + "/single");
            const Timing batch = runProcess(
                {program, "--demo", "--size", size, "--batch", "jobs.csv", "-o", "batch/{name}.png", "--quiet"},
                folder);
            Timing single;
            for (int i = 0; i < rows; ++i) {
                const std::string name = "cover" + std::to_string(i);
                const Timing one = runProcess({program, "--demo", "--cover", name + ".png", "--size", size, "-o",
                                               "single/" + name + ".png", "--quiet"},
                                              folder);
                // The runs follow one another, so their wall times add up to what the whole set
                // takes this way.
                single.wall += one.wall;
                single.cpu += one.cpu;
                single.ok = single.ok && one.ok;
            }
            // Compared outside the timed runs. The first difference ends the check and stays
            // recorded for the remaining rounds of this size.
            for (int i = 0; i < rows && identical; ++i) {
                const std::string name = "/cover" + std::to_string(i) + ".png";
                identical = readFile(folder + "/batch" + name) == readFile(folder + "/single" + name);
            }
            // A failed round would give meaningless times, so it stays out of the medians.
            if (!batch.ok || !single.ok) {
                std::printf("%-6d %5d  a render failed\n", side, round + 1);
                continue;
            }
            // Above 1 the batch is faster: 20 s of single runs against a batch of 5 s gives 4.
            wallRatios.push_back(single.wall / batch.wall);
            cpuRatios.push_back(single.cpu / batch.cpu);
            batchWall.push_back(batch.wall / rows);
            singleWall.push_back(single.wall / rows);
            std::printf("%-6d %5d  %8.2f (%7.2f)          %8.2f (%7.2f)          %6.2f x (%5.2f x)\n", side, round + 1,
                        batch.wall, batch.cpu, single.wall, single.cpu, wallRatios.back(), cpuRatios.back());
            std::fflush(stdout);
        }
        // The factor is the median of the per-round ratios, not the ratio of the two medians: both
        // halves of a ratio ran close together in time, so slow drift largely cancels. It can
        // therefore differ slightly from dividing the printed seconds.
        std::printf("%-6d median: %.3f s a row as a batch, %.3f s as processes; %.2f x faster (cpu %.2f x); "
                    "outputs %s\n\n",
                    side, median(batchWall), median(singleWall), median(wallRatios), median(cpuRatios),
                    identical ? "identical" : "DIFFER");
    }
    fs::remove_all(folder);
    return 0;
}
