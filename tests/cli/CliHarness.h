#pragma once
// The harness of the quillon-render tests: runs the built program in a fresh
// folder of the test's own, with a box model and two solid pictures there,
// and reads what it wrote.
#include "model/Fixtures.h"
#include "model/Model.h"
#include "render/ModelLibrary.h"
#include "support/GlTest.h"
#include "support/ImageCompare.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <thread>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace cli_test {

namespace fs = std::filesystem;
using testing_support::RgbaImage;

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    long peakKiB = 0;   // the program's largest resident size
};

struct PngInfo {
    bool ok = false;
    int width = 0;
    int height = 0;
    int colourType = -1;
    int bitDepth = 0;
};

inline PngInfo pngInfo(const std::string& path)
{
    PngInfo info;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return info;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop pi = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, pi);
        info.width = int(png_get_image_width(png, pi));
        info.height = int(png_get_image_height(png, pi));
        info.colourType = png_get_color_type(png, pi);
        info.bitDepth = png_get_bit_depth(png, pi);
        info.ok = true;
    }
    png_destroy_read_struct(&png, &pi, nullptr);
    std::fclose(file);
    return info;
}

// The model the tests dress: an upright box, wider than deep, with its
// "front" facing the camera, written as a 3DS file (z up in its axes).
inline void writeBox3ds(const std::string& path)
{
    model::Model box;
    render::buildBoxModel(box, 1.4f, 2.0f, 0.6f);
    model_fixtures::File3ds file;
    for (const model::Material& m : box.materials) {
        model_fixtures::Material3ds material;
        material.name = m.name;
        material.diffuse = {0.8f, 0.8f, 0.8f};
        file.materials.push_back(material);
    }
    for (const model::Mesh& m : box.meshes) {
        model_fixtures::Mesh3ds mesh;
        mesh.name = m.name;
        for (int v = 0; v < m.vertexCount; ++v) {
            const float* p = &m.positions[size_t(v) * 3];
            mesh.points.push_back({p[0], -p[2], p[1]});
            mesh.texels.push_back({m.texCoords[size_t(v) * 2], m.texCoords[size_t(v) * 2 + 1]});
        }
        for (int v = 0; v < m.vertexCount; v += 3)
            mesh.faces.push_back({uint16_t(v), uint16_t(v + 1), uint16_t(v + 2), m.name, 0});
        file.meshes.push_back(mesh);
    }
    ASSERT_TRUE(model_fixtures::write3ds(path, file));
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The build's own path is the fallback for runs outside ctest.
        const char* programDir = std::getenv("QUILLON_PROGRAM_DIR");
        program = programDir ? std::string(programDir) + "/quillon-render" : std::string(QUILLON_RENDER_PROGRAM);
        ASSERT_TRUE(fs::exists(program)) << program;
        dir = testing_support::makeTempDir("cli");
        writeBox3ds(dir + "/box.3ds");
        solidPng("green.png", 0, 200, 0);
        solidPng("blue.png", 0, 0, 255);
    }

    // A started program: finish() waits for it and reads what it wrote.
    struct Started {
        pid_t pid = -1;
        std::string outPath;
        std::string errPath;
    };

    // Starts the program (or `executable`, e.g. a shell) in the test's
    // folder without waiting; `environment` adds NAME=VALUE entries. `tag`
    // keeps the output files of programs running at once apart.
    Started start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                  std::string executable = {}, const std::string& tag = {})
    {
        if (executable.empty())
            executable = program;
        Started started;
        started.outPath = dir + "/.stdout" + tag;
        started.errPath = dir + "/.stderr" + tag;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, started.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, started.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv{executable.data()};
        std::vector<std::string> copies = arguments;
        for (std::string& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables = environment;
        std::vector<char*> envp;
        for (std::string& v : variables)
            envp.push_back(v.data());
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            if (std::none_of(variables.begin(), variables.end(),
                             [&](const std::string& v) { return v.rfind(name, 0) == 0; }))
                envp.push_back(*e);
        }
        envp.push_back(nullptr);
        if (posix_spawn(&started.pid, executable.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            started.pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return started;
    }

    // Waits at most `limit` for the program: one that hangs is killed and
    // fails its test with what it had written, instead of holding up the
    // suite until ctest gives up on the whole program.
    static RunResult finish(const Started& started, std::chrono::seconds limit = std::chrono::seconds(300))
    {
        RunResult result;
        bool hung = false;
        if (started.pid > 0) {
            int status = 0;
            const auto deadline = std::chrono::steady_clock::now() + limit;
            struct rusage usage{};
            while (wait4(started.pid, &status, WNOHANG, &usage) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    kill(started.pid, SIGKILL);
                    wait4(started.pid, &status, 0, &usage);
                    hung = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            result.peakKiB = usage.ru_maxrss;
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        result.out = testing_support::readTextFile(started.outPath);
        result.err = testing_support::readTextFile(started.errPath);
        if (hung) {
            ADD_FAILURE() << "the program did not end within " << limit.count() << " s and was killed";
            result.err += "\n[killed: did not end within " + std::to_string(limit.count()) + " s]";
        }
        return result;
    }

    // Runs the program in the test's folder.
    RunResult run(const std::vector<std::string>& arguments) { return finish(start(arguments)); }

    // finish() for a program that must end within `seconds`: one that does
    // not is killed (exit code -1). `peakKiB`, when given, receives the
    // program's own peak resident memory (VmHWM, its children not counted)
    // as last read while it ran.
    static RunResult finishWithin(const Started& started, double seconds, long* peakKiB = nullptr)
    {
        RunResult result;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        bool ended = started.pid <= 0;
        while (!ended) {
            if (peakKiB) {
                std::ifstream proc("/proc/" + std::to_string(started.pid) + "/status");
                for (std::string line; std::getline(proc, line);)
                    if (line.rfind("VmHWM:", 0) == 0)
                        *peakKiB = std::max(*peakKiB, std::atol(line.c_str() + 6));
            }
            ended = waitpid(started.pid, &status, WNOHANG) == started.pid;
            if (!ended && std::chrono::steady_clock::now() > deadline) {
                kill(started.pid, SIGKILL);
                waitpid(started.pid, &status, 0);
                result.err = testing_support::readTextFile(started.errPath);
                return result;
            }
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (started.pid > 0)
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = testing_support::readTextFile(started.outPath);
        result.err = testing_support::readTextFile(started.errPath);
        return result;
    }

    void solidPng(const std::string& name, uint8_t r, uint8_t g, uint8_t b)
    {
        RgbaImage image;
        image.width = image.height = 16;
        for (int i = 0; i < 16 * 16; ++i)
            image.rgba.insert(image.rgba.end(), {r, g, b, 255});
        ASSERT_TRUE(testing_support::savePng(dir + "/" + name, image));
    }

    RgbaImage load(const std::string& name)
    {
        RgbaImage image;
        EXPECT_TRUE(testing_support::loadPng(dir + "/" + name, image)) << name;
        return image;
    }

    static bool greenish(const uint8_t* p) { return p[1] > p[0] + 60 && p[1] > p[2] + 60; }

    std::string program;
    std::string dir;
};

}  // namespace cli_test

#define EXPECT_RUN(result, code, text)                                                         \
    do {                                                                                       \
        const RunResult& r_ = (result);                                                              \
        EXPECT_EQ(r_.exitCode, code) << r_.err;                                                \
        EXPECT_NE(r_.err.find(text), std::string::npos) << "stderr: " << r_.err;               \
    } while (0)
