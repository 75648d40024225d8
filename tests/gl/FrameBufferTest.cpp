/*
 * Exercises framebuffers, the normal-map pass and solid textures on a live GL context, mostly by
 * asking GL for its state or reading texels back instead of relying on the wrappers' own fields.
 * Objects are created, inspected through their GL names and then released by the test, after which
 * those names must read 0.
 */
#include "gl/FrameBuffer.h"
#include "gl/NormalMap.h"
#include "gl/ShaderProgram.h"
#include "gl/ViewTarget.h"
#include "image/Texture.h"

#include "support/GlTest.h"

#include <vector>

using testing_support::GlTest;

class FrameBuffers : public GlTest {};

TEST_F(FrameBuffers, MipmappedTargetsFilterTrilinearlyWithTheChosenAnisotropy)
{
    struct Case {
        bool mipmaps;
        GLint minFilter;
    } cases[] = {{true, GL_LINEAR_MIPMAP_LINEAR}, {false, GL_LINEAR}};
    for (const auto& c : cases) {
        gl::FrameBuffer fb;
        ASSERT_TRUE(fb.create(128, 64, true, c.mipmaps));
        EXPECT_NE(fb.depthBuffer, 0u);
        EXPECT_EQ(fb.width, 128);
        EXPECT_EQ(fb.height, 64);
        glBindTexture(GL_TEXTURE_2D, fb.colourTexture);
        // Starts at 0, which is no valid filter, so a query that writes nothing cannot pass.
        GLint minFilter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        EXPECT_EQ(minFilter, c.minFilter);
        GLfloat anisotropy = 0;
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        if (c.mipmaps)
            EXPECT_FLOAT_EQ(anisotropy, gl::textureAnisotropy());
        else
            EXPECT_FLOAT_EQ(anisotropy, 1.0f);   // the GL default: never set
        // Starts at -1 because 0 is a real answer, the default framebuffer.
        GLint bound = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
        EXPECT_EQ(GLuint(bound), gl::viewTargetFramebuffer()) << "create must return to the view target";
        // Deleting is not enough: GL may hand a freed name out again, so a stale one could later
        // refer to someone else's object.
        fb.release();
        EXPECT_EQ(fb.framebuffer, 0u);
        EXPECT_EQ(fb.colourTexture, 0u);
        EXPECT_EQ(fb.width, 0);
    }
}

TEST_F(FrameBuffers, ReleasingEmptyObjectsOnlyZeroesThem)
{
    // create has not run, so width is set by hand to give release something visible to clear.
    gl::FrameBuffer fb;
    fb.width = 5;
    fb.release();
    EXPECT_EQ(fb.width, 0);
    gl::ShaderProgram never;
    never.release();
    EXPECT_EQ(never.program, 0u);
}

TEST_F(FrameBuffers, FlatHeightMapGivesStraightUpNormals)
{
    image::Texture height;
    ASSERT_TRUE(height.createSolid(16, 16, 128, 128, 128));
    gl::ShaderProgram program;
    ASSERT_TRUE(gl::buildNormalMapProgram(program));
    gl::FrameBuffer normals;
    gl::renderNormalMap(program, height.textureId, 16, 16, normals);
    // Success is judged by the framebuffer name, and the test stops here if there is no picture to
    // read.
    ASSERT_NE(normals.framebuffer, 0u);
    std::vector<uint8_t> texels(16 * 16 * 4);
    glBindTexture(GL_TEXTURE_2D, normals.colourTexture);
    // Alignment 1 stores rows without padding, so the 16 x 16 x 4 = 1024 bytes fill the vector
    // exactly.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // A flat height has no slope, so the normal is (0, 0, 1). Scaled by n * 0.5 + 0.5, x and y
    // become 127.5 of 255, which may round either way, hence the tolerance of 1; z becomes exactly
    // 255.
    for (size_t i = 0; i < texels.size(); i += 4) {
        EXPECT_NEAR(texels[i], 128, 1);
        EXPECT_NEAR(texels[i + 1], 128, 1);
        EXPECT_EQ(texels[i + 2], 255);
    }
    normals.release();
    program.release();
}

TEST_F(FrameBuffers, SolidTextureReadsBackTexelByTexel)
{
    image::Texture t;
    ASSERT_TRUE(t.createSolid(8, 8, 127, 127, 255));
    // The texture is usable although loaded stays false, so that flag does not tell whether a
    // texture exists.
    EXPECT_FALSE(t.loaded);
    EXPECT_EQ(t.storedWidth, 8u);
    std::vector<uint8_t> texels(8 * 8 * 4);
    glBindTexture(GL_TEXTURE_2D, t.textureId);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // Only three colour values were passed; the fourth byte must come back as opaque alpha.
    for (size_t i = 0; i < texels.size(); i += 4)
        EXPECT_EQ((std::vector<uint8_t>(texels.begin() + i, texels.begin() + i + 4)),
                  (std::vector<uint8_t>{127, 127, 255, 255}));
    EXPECT_FALSE(t.createSolid(8, 0, 1, 2, 3));
}
