/*
 * Checks the parts of the report that can run without a GL context: whole-name search in an
 * extension string, detection of framebuffer objects, length-limited formatted lines and the
 * viewport size. Detection takes a lookup callback, here fakeLookup, which answers from the global
 * g_missing; a test must set that before it calls.
 */
#include "gpuinfo/Report.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using gpuinfo::extensionListed;

struct ListedCase {
    const char* extensions;
    const char* name;
    bool listed;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter of a case.
// The null check matters because building a std::string from a null pointer is undefined.
void PrintTo(const ListedCase& c, std::ostream* out)
{
    *out << '"' << c.name << "\" in " << (c.extensions ? '"' + std::string(c.extensions) + '"' : "null");
}

class ExtensionListed : public testing::TestWithParam<ListedCase> {};

TEST_P(ExtensionListed, MatchesWholeNamesOnly)
{
    const ListedCase& c = GetParam();
    EXPECT_EQ(extensionListed(c.extensions, c.name), c.listed);
}

// The name is tried first, in the middle, last and before a trailing space, as each place has its
// own boundary. "GL_ARB_a GL_ARB_b" and " GL_ARB_b" do occur in their lists as text, but with a
// space inside they are not names.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtensionListed,
    testing::Values(
        ListedCase{"GL_NVX_gpu_memory_info GL_ARB_a GL_ARB_b", "GL_NVX_gpu_memory_info", true},
        ListedCase{"GL_ARB_a GL_NVX_gpu_memory_info GL_ARB_b", "GL_NVX_gpu_memory_info", true},
        ListedCase{"GL_ARB_a GL_ARB_b GL_NVX_gpu_memory_info", "GL_NVX_gpu_memory_info", true},
        ListedCase{"GL_ARB_a GL_NVX_gpu_memory_info ", "GL_NVX_gpu_memory_info", true},
        // Only a longer name that begins with the one asked for.
        ListedCase{"GL_ARB_a GL_NVX_gpu_memory_info_extended GL_ARB_b", "GL_NVX_gpu_memory_info", false},
        ListedCase{"GL_NVX_gpu_memory_info_extended", "GL_NVX_gpu_memory_info", false},
        // A rejected hit must not end the search.
        ListedCase{"GL_NVX_gpu_memory_info_extended GL_NVX_gpu_memory_info", "GL_NVX_gpu_memory_info", true},
        ListedCase{"XGL_NVX_gpu_memory_info", "GL_NVX_gpu_memory_info", false},
        ListedCase{"GL_ARB_a GL_ARB_b", "GL_ARB_a GL_ARB_b", false},
        ListedCase{"GL_ARB_a GL_ARB_b", " GL_ARB_b", false},
        ListedCase{"GL_ARB_a GL_ARB_b", "", false},
        ListedCase{"", "GL_ARB_a", false},
        ListedCase{nullptr, "GL_ARB_a", false}));

// At namespace scope because fakeLookup receives nothing but the name. Its contents carry over
// between calls, hence the clearing.
std::set<std::string> g_missing;

void* fakeLookup(const char* name)
{
    // Its address only has to be non-null; it is not a function and must not be called.
    static int anything;
    return g_missing.count(name) ? nullptr : &anything;
}

TEST(FramebufferObjects, NeedTheExtensionAndAllSeventeenFunctions)
{
    const char* withFbo = "GL_ARB_multitexture GL_EXT_framebuffer_object GL_ARB_vertex_buffer_object";
    g_missing.clear();
    EXPECT_TRUE(gpuinfo::framebufferObjectsAvailable(withFbo, fakeLookup));
    // The assignment replaces the whole set, so exactly one function is missing in each round and
    // every name is shown to be required on its own.
    for (const char* name : gpuinfo::FramebufferFunctionNames) {
        g_missing = {name};
        EXPECT_FALSE(gpuinfo::framebufferObjectsAvailable(withFbo, fakeLookup)) << name << " missing";
    }
    // With all functions found again, the two refusals below can come only from the extension
    // string: a longer name, then null.
    g_missing.clear();
    EXPECT_FALSE(gpuinfo::framebufferObjectsAvailable("GL_ARB_multitexture GL_EXT_framebuffer_objects", fakeLookup));
    EXPECT_FALSE(gpuinfo::framebufferObjectsAvailable(nullptr, fakeLookup));
}

TEST(FormatLine, CutsAt255Characters)
{
    // "Renderer: " takes 10 characters, which leaves 245 of the 300 and no room for the line feed.
    std::string renderer(300, 'r');
    std::string line = gpuinfo::formatLine("Renderer: %s\n", renderer.c_str());
    ASSERT_EQ(line.size(), 255u);
    EXPECT_EQ(line, "Renderer: " + renderer.substr(0, 245));

    // 255 characters, line feed included, come out whole; one more loses the line feed.
    std::string fits(255 - 9, 'v');
    // "Vendor: " and the line feed take 8 + 1 = 9 characters, so 246 letters make exactly 255.
    EXPECT_EQ(gpuinfo::formatLine("Vendor: %s\n", fits.c_str()), "Vendor: " + fits + "\n");
    EXPECT_EQ(gpuinfo::formatLine("Vendor: %s\n", (fits + "w").c_str()), "Vendor: " + fits + "w");

    EXPECT_EQ(gpuinfo::formatLine("Max Viewport Size: %ix%i\n", 16384, 8192), "Max Viewport Size: 16384x8192\n");
}

TEST(Viewport, ZeroHeightBecomesOne)
{
    struct Case {
        int width, height, expectWidth, expectHeight;
    };
    // Only the height is raised: 450 x 0 gives 450 x 1, while a width of 0 stays 0. A height of at
    // least 1 keeps a width / height ratio defined.
    for (const Case& c : {Case{450, 430, 450, 430}, Case{450, 0, 450, 1}, Case{0, 0, 0, 1}, Case{1, 1, 1, 1}}) {
        gpuinfo::Viewport v = gpuinfo::viewportFor(c.width, c.height);
        EXPECT_EQ(v.width, c.expectWidth) << c.width << "x" << c.height;
        EXPECT_EQ(v.height, c.expectHeight) << c.width << "x" << c.height;
    }
}

}  // namespace
