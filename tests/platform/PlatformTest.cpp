/*
 * Checks path conversion, UTF-8 decoding, system names, URL building and byte-range arithmetic by
 * direct calls, and the huge-page restart by running real processes. For the restart, one test
 * forks, and the child sets its environment and executes this same program with only the probe
 * selected. The probe writes what it finds to a file whose path travels in
 * QUILLON_HUGE_PAGE_PROBE, and the parent waits for it and compares the text. Without that
 * variable the probe skips itself, so a plain run of all the tests leaves it idle.
 */
#include "platform/Bounds.h"
#include "platform/HugePages.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "platform/Text.h"
#include "platform/Url.h"

#include "support/GlTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

TEST(Paths, StoredPathsBecomeNativeAndResolveBelowTheProgramFolder)
{
    EXPECT_EQ(toNativePath(".\\models\\software_boxes\\Box01.3DS"), "./models/software_boxes/Box01.3DS");
    // The program folder is shared by the whole process, so it is saved here and put back at the
    // end for tests that run later. EXPECT, unlike ASSERT, does not leave the test early, so a
    // mismatch still reaches the restoring line.
    std::string saved = programFolder();
    setProgramFolder("/opt/quillon");
    EXPECT_EQ(resolveProgramPath(".\\models\\software_boxes\\Box01.3DS"), "/opt/quillon/models/software_boxes/Box01.3DS");
    EXPECT_EQ(resolveProgramPath("./user_manual/index.html"), "/opt/quillon/user_manual/index.html");
    EXPECT_EQ(resolveProgramPath("/home/a/cover.png"), "/home/a/cover.png");
    EXPECT_EQ(resolveProgramPath("\\share\\cover.png"), "/share/cover.png");
    // A drive letter counts as absolute: only the separators change, and the program folder is not
    // put in front.
    EXPECT_EQ(resolveProgramPath("C:\\art\\cover.png"), "C:/art/cover.png");
    setProgramFolder(saved);
}

TEST(Paths, ExtensionAndNameParts)
{
    EXPECT_EQ(extensionOf("a/b.tar.gz"), ".gz");
    // Without a dot the whole name comes back, so an empty result is not the sign of a missing
    // extension.
    EXPECT_EQ(extensionOf("noext"), "noext");
    EXPECT_EQ(fileNameOf("a\\b/c.png"), "c.png");
    EXPECT_EQ(folderOf("a\\b/c.png"), "a\\b");
    EXPECT_EQ(folderOf("c.png"), "");
}

TEST(Text, Utf8CodePointsRoundTripAndMalformedBytesAreKept)
{
    auto cps = utf8ToCodePoints("A\xC3\xA8\xE2\x82\xAC\xF0\x9F\x98\x80");
    ASSERT_EQ(cps.size(), 4u);
    EXPECT_EQ(cps[1], char32_t(232));
    EXPECT_EQ(codePointsToUtf8(cps), "A\xC3\xA8\xE2\x82\xAC\xF0\x9F\x98\x80");
    // C3 announces a second byte, but '(' is no continuation, so C3 alone becomes U+FFFD and '('
    // is read afresh. C0 80 gives one U+FFFD for each byte: malformed bytes keep their count, not
    // their value.
    auto bad = utf8ToCodePoints("a\xC3(\xC0\x80");
    EXPECT_EQ(bad, (std::vector<char32_t>{'a', 0xFFFD, '(', 0xFFFD, 0xFFFD}));
}

TEST(SystemInfo, PlatformTableAndOsRelease)
{
    struct Case {
        const char* machine;
        const char* shown;
        const char* query;
    } cases[] = {{"x86_64", "x64 (64 bit)", "x64"}, {"i686", "x86 (32 bit)", "x86"},
                 {"i386", "x86 (32 bit)", "x86"},   {"aarch64", "ARM64 (64 bit)", "arm64"},
                 {"riscv64", "Unknown", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(platformName(c.machine).shown, c.shown) << c.machine;
        EXPECT_EQ(platformName(c.machine).query, c.query) << c.machine;
    }
    std::string dir = testing_support::makeTempDir("osrelease");
    testing_support::writeFile(dir + "/os-release", std::string("NAME=X\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"));
    EXPECT_EQ(operatingSystemName(dir + "/os-release").shown, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_FALSE(operatingSystemName(dir + "/missing").shown.empty());
}

TEST(Url, QueryValuesArePercentEncoded)
{
    EXPECT_EQ(percentEncode("Mesa/X.org"), "Mesa%2FX.org");
    // An & or = inside a value is encoded so that it cannot split the query. The base already ends
    // in '?', so the first pair follows it directly.
    EXPECT_EQ(buildQuery("http://h/p?", {{"Vendor", "A&B=C"}, {"Opengl", "4.5 (Compat) Mesa"}}),
              "http://h/p?Vendor=A%26B%3DC&Opengl=4.5%20%28Compat%29%20Mesa");
    EXPECT_EQ(graphicsProblemQueryBase(), std::string(ProductSite) + "/quillon-graphics-problem/index.php?");
}

TEST(Bounds, SectionsFitOnlyWhenEveryByteIsInsideWhateverTheNumbers)
{
    constexpr uint64_t Max64 = UINT64_MAX;
    // Exact fits and one byte too many.
    EXPECT_TRUE(sectionFits(0, 10, 4, 40));
    EXPECT_FALSE(sectionFits(0, 11, 4, 40));
    EXPECT_TRUE(sectionFits(28, 3, 4, 40));
    EXPECT_FALSE(sectionFits(29, 3, 4, 40));
    // A section with no entries may start at the very end, 40 of 40, but not beyond it, though it
    // would read nothing.
    EXPECT_TRUE(sectionFits(40, 0, 4, 40));
    EXPECT_FALSE(sectionFits(41, 0, 4, 40));
    EXPECT_TRUE(sectionFits(40, 5, 0, 40));
    // Products and sums that wrap in 64 bits: (40 + 4 * 0x7FFFFFF7) frames
    // of 0x7FFFFFFF make 2^64 - 4, a count of 2^62 entries of 4 bytes makes 0.
    EXPECT_FALSE(sectionFits(68, 0x7FFFFFFF, 40 + uint64_t(4) * 0x7FFFFFF7, 124));
    EXPECT_FALSE(sectionFits(0, uint64_t(1) << 62, 4, 100));
    EXPECT_FALSE(sectionFits(Max64, 2, 1, 100));
    EXPECT_FALSE(sectionFits(1, Max64, 1, Max64));
    EXPECT_TRUE(sectionFits(1, Max64 - 1, 1, Max64));
    // Signed file fields: negative values never fit, whatever else is small.
    EXPECT_FALSE(sectionFits(int32_t(-4), 1, 4, 100));
    EXPECT_FALSE(sectionFits(0, int32_t(-1), 4, 100));
    // The product is 0 here, so only a sign check on the count itself refuses it.
    EXPECT_FALSE(sectionFits(0, int16_t(-1), 0, 100));
    EXPECT_FALSE(sectionFits(0, 1, int64_t(-4), 100));
    EXPECT_FALSE(sectionFits(0, 0, 1, -1));
    EXPECT_TRUE(sectionFits(int32_t(4), int16_t(24), 4, 100));
    static_assert(sectionFits(0, 3, 4, 12) && !sectionFits(0, 4, 4, 12));
}

// ---- huge-page heap ---------------------------------------------------------
// The second start is this test program again, running only the probe below,
// which writes what it was started with and what the programs it would run
// get.

namespace {

std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// GLIBC_TUNABLES as the process was started with it ("(unset)" when not).
std::string startingTunables()
{
    const std::string environment = readWhole("/proc/self/environ");
    const std::string key = "GLIBC_TUNABLES=";
    for (size_t at = 0; at < environment.size(); at = environment.find('\0', at) + 1) {
        if (environment.compare(at, key.size(), key) == 0)
            return environment.substr(at + key.size(), environment.find('\0', at) - at - key.size());
        // Without this break, a last entry lacking its NUL would make find return npos, and npos +
        // 1 = 0 would start the search again from the beginning, without end.
        if (environment.find('\0', at) == std::string::npos)
            break;
    }
    return "(unset)";
}

}  // namespace

TEST(HugePageHeap, Probe)
{
    const char* report = std::getenv("QUILLON_HUGE_PAGE_PROBE");
    if (!report)
        GTEST_SKIP() << "run by SecondStartHasTheTunableAndItsChildrenTheVariableAsItWas";
    // Read before the call below, which is to take the marker out of the environment; the report's
    // third line checks that it is gone.
    const bool second = std::getenv("QUILLON_GLIBC_TUNABLES") != nullptr;
    platform::startWithHugePageHeap(nullptr);   // the second start: puts the variable back
    const char* now = std::getenv("GLIBC_TUNABLES");
    // glibc rewrites a list of tunables in place as it reads it, so only a
    // single one shows in the process's environment as it was given.
    std::ofstream(report) << (second ? "second start " : "first start ") << startingTunables() << "\n"
                          << (now ? now : "(unset)") << "\n"
                          << (std::getenv("QUILLON_GLIBC_TUNABLES") ? "marker left" : "no marker") << "\n";
}

TEST(HugePageHeap, SecondStartHasTheTunableAndItsChildrenTheVariableAsItWas)
{
    const std::string report = testing_support::makeTempDir("huge-pages") + "/report.txt";
    struct Case {
        const char* before;   // nullptr: unset
        const char* started;
        const char* children;
    } cases[] = {
        {nullptr, "second start glibc.malloc.hugetlb=1", "(unset)"},
        {"glibc.malloc.check=0", "second start glibc.malloc.check=0", "glibc.malloc.check=0"},
        {"glibc.malloc.hugetlb=0", "first start glibc.malloc.hugetlb=0", "glibc.malloc.hugetlb=0"},   // the user's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before ? c.before : "(unset)");
        // A report left by the case before could otherwise pass for this one's if the probe wrote
        // nothing.
        std::remove(report.c_str());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (c.before)
                setenv("GLIBC_TUNABLES", c.before, 1);
            else
                unsetenv("GLIBC_TUNABLES");
            setenv("QUILLON_HUGE_PAGE_PROBE", report.c_str(), 1);
            std::string self = readWhole("/proc/self/cmdline");
            self = self.substr(0, self.find('\0'));
            char filter[] = "--gtest_filter=HugePageHeap.Probe";
            char* argv[] = {self.data(), filter, nullptr};
            platform::startWithHugePageHeap(argv);
            // Not started again (the user's own setting): the probe runs here.
            execv("/proc/self/exe", argv);
            // Reached only if the exec fails. Returning instead would let the forked copy go on
            // running the parent's remaining tests; 99 makes the status check below fail.
            _exit(99);
        }
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        pid_t done = 0;
        // With WNOHANG, waitpid gives 0 while the child still runs, so 0 after the loop means the
        // deadline passed. The killed child is waited for once more so that no zombie stays.
        while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the probe did not finish within 60 s";
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // A skipped probe also exits with 0, so it is this comparison that proves the probe ran.
        EXPECT_EQ(readWhole(report), std::string(c.started) + "\n" + c.children + "\nno marker\n");
    }
}
