/*
 * Checks how extension names are found in a driver's list, how the anisotropy is chosen, how the
 * function groups load, and what the hardware report and the capability check give. The first two
 * tests pass made-up strings and need no fixture; the others work with a GL context. Extensions
 * are hidden through an environment variable, and each change to it is followed by
 * gl::reloadExtensionMask. The mask outlives the test that sets it, so it has to be lifted again
 * within the same process.
 */
#include "gl/CapabilityCheck.h"
#include "gl/Extensions.h"
#include "gl/ShaderProgram.h"
#include "platform/Url.h"

#include "support/GlTest.h"

#include <cstdlib>

using testing_support::GlTest;

TEST(ExtensionListed, WholeWordRules)
{
    // The longer name stands first, so a search that gave up after rejecting its first hit would
    // miss the real entry at the end.
    const char* list = "GL_ARB_vertex_shader_extra GL_EXT_foo GL_ARB_vertex_shader";
    EXPECT_TRUE(gl::extensionListed(list, "GL_ARB_vertex_shader"));   // first hit is a longer name
    EXPECT_TRUE(gl::extensionListed(list, "GL_EXT_foo"));
    EXPECT_FALSE(gl::extensionListed("GL_ARB_vertex_shader_extra", "GL_ARB_vertex_shader"));
    EXPECT_FALSE(gl::extensionListed(list, "GL_ARB_vertex"));          // a prefix of a listed name
    EXPECT_FALSE(gl::extensionListed(list, "EXT_foo"));                // not at a word start
    // This text does occur in the list, with a word boundary at both ends, so boundaries alone
    // would accept it. A query that spans two entries is not a name.
    EXPECT_FALSE(gl::extensionListed(list, "GL_EXT_foo GL_ARB_vertex_shader"));
    EXPECT_FALSE(gl::extensionListed(list, ""));
    EXPECT_FALSE(gl::extensionListed(nullptr, "GL_EXT_foo"));
}

TEST(TextureAnisotropy, DriversMaximumUpToEightExceptOnSoftwareRasterisers)
{
    // An expected 1 comes either from a missing extension, even with a maximum of 16, or from a
    // renderer string that names a software rasteriser. A null renderer is not taken for software:
    // its 16 is cut to 8.
    struct Case {
        bool present;
        float maximum;
        const char* renderer;
        float expected;
    } cases[] = {
        {true, 16, "Example GPU 9000/PCIe/SSE2", 8},
        {true, 4, "Example GPU 9000/PCIe/SSE2", 4},
        {true, 16, nullptr, 8},
        {false, 16, "Example GPU 9000/PCIe/SSE2", 1},
        {true, 16, "llvmpipe (LLVM 15.0.6, 256 bits)", 1},
        {true, 16, "softpipe", 1},
        {true, 16, "Software Rasterizer", 1},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(gl::textureAnisotropy(c.present, c.maximum, c.renderer), c.expected)
            << (c.renderer ? c.renderer : "(no renderer)") << ", maximum " << c.maximum;
}

class Extensions : public GlTest {};

TEST_F(Extensions, GroupsLoadOnThisDriver)
{
    EXPECT_TRUE(gl::hasExtension("GL_ARB_shader_objects"));
    // A prefix of the name that was just found, so a plain substring match would wrongly accept
    // it.
    EXPECT_FALSE(gl::hasExtension("GL_ARB_shader"));
    EXPECT_FALSE(gl::hasExtension("GL_NVX_gpu_memory_info_but_not"));
    gl::FramebufferFunctions fbo;
    EXPECT_TRUE(fbo.load());
    gl::ShaderObjectFunctions shaders;
    EXPECT_TRUE(shaders.load());
    EXPECT_NE(shaders.glCreateProgramObjectARB, nullptr);
    EXPECT_NE(gl::glActiveTextureARB, nullptr);
    EXPECT_NE(gl::glGenBuffersARB, nullptr);
}

TEST_F(Extensions, MaskedExtensionsTakeTheGroupsAway)
{
    // GL_ARB_shader_objects stays visible; the failing load shows that the shader group depends on
    // more than that one name.
    setenv("QUILLON_GL_MASK_EXTENSIONS", "GL_ARB_vertex_shader,GL_EXT_framebuffer_object", 1);
    gl::reloadExtensionMask();
    gl::ShaderObjectFunctions shaders;
    EXPECT_FALSE(shaders.load());
    gl::ShaderProgram program;
    EXPECT_FALSE(program.build("void main(){}", "void main(){}"));
    EXPECT_EQ(program.program, 0u);
    gl::FramebufferFunctions fbo;
    EXPECT_FALSE(fbo.load());
    // The checks above are EXPECTs, which do not leave the test, so this cleanup is reached even
    // when one fails. Loading the same object again shows that an earlier failure does not stick.
    unsetenv("QUILLON_GL_MASK_EXTENSIONS");
    gl::reloadExtensionMask();
    EXPECT_TRUE(shaders.load());
}

TEST_F(Extensions, HardwareReportNamesTheDriverAndEncodesTheQuery)
{
    auto d = gl::hardwareErrorDetails();
    EXPECT_FALSE(d.vendor.empty());
    EXPECT_FALSE(d.renderer.empty());
    EXPECT_EQ(d.supportText, platform::graphicsProblemPage());
    // rfind with position 0 can match only at the start, so this is a starts-with test.
    EXPECT_EQ(d.supportUrl.rfind(platform::graphicsProblemQueryBase() + "Vendor=", 0), 0u);
    EXPECT_NE(d.supportUrl.find("&Renderer=" + platform::percentEncode(d.renderer)), std::string::npos);
    EXPECT_EQ(d.supportUrl.find(' '), std::string::npos);
}

TEST(CapabilityCheckDeath, MissingShaderObjectsEndTheProgramWithTheReport)
{
    // The driver runs threads once a context exists; a forked child must
    // start afresh rather than inherit them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process, so its mask needs no undoing here. Status 99 tells of a
    // missing context and 0 of a check that returned; the test wants the hardware error code and
    // the message on stderr.
    EXPECT_EXIT(
        {
            setenv("QUILLON_GL_MASK_EXTENSIONS", "GL_ARB_fragment_shader", 1);
            gl::reloadExtensionMask();
            if (!testing_support::sharedContext())
                std::exit(99);
            gl::runCapabilityCheck();
            std::exit(0);
        },
        ::testing::ExitedWithCode(platform::HardwareErrorExitCode), "inadequate OpenGL support");
}
