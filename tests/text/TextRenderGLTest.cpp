// Extruded text drawn as a lit solid, compared with baselines. The drawing
// here is plain fixed-function GL, so the pictures show the geometry (caps,
// walls, their normals) and nothing of the renderer.

#include "gl/Extensions.h"
#include "gl/ViewTarget.h"
#include "model/text/GlyphOutlines.h"
#include "model/text/TextModels.h"

#include "support/GlTest.h"
#include "support/ImageCompare.h"

namespace {

using testing_support::GlTest;
using testing_support::RgbaImage;

// Renders one word as a lit solid into an offscreen target, reads the pixels back and compares
// them with a stored baseline. Control runs from the font check through building and preparing the
// model to drawing it. The model must be prepared before it is drawn, because drawing uses its
// bounds and vertex buffers. Drawing pops the matrices it pushed and disables the states it
// enabled, so that one picture does not affect the next.
class TextRenderGLTest : public GlTest {
protected:
    RgbaImage draw(const model::Model& m)
    {
        const int width = 320, height = 120;
        useViewTarget(width, height);
        gl::bindViewTarget();
        glViewport(0, 0, width, height);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        // The frustum is 0.72 by 0.27, the same 8:3 ratio as the 320 by 120 viewport, so the text
        // is not stretched.
        glFrustum(-0.36, 0.36, -0.135, 0.135, 1.0, 20.0);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        const GLfloat towardsLight[4] = {-0.4f, 0.5f, 1.0f, 0.0f};
        const GLfloat white[4] = {1, 1, 1, 1};
        const GLfloat ambient[4] = {0.25f, 0.25f, 0.25f, 1};
        // GL transforms the light by the modelview matrix current at this call. Set while that is
        // the identity, the light stays fixed to the viewer; after the rotations it would turn
        // with the text. The zero w makes it a direction.
        glLightfv(GL_LIGHT0, GL_POSITION, towardsLight);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        // The text stands on the floor at y = -1 after prepare; look at its
        // middle from the front, turned so that its walls show.
        glTranslatef(-0.06f, 0, -3.4f);
        glRotatef(20, 1, 0, 0);
        glRotatef(-25, 0, 1, 0);
        // Vertices meet this step first, so the text turns about its middle height. Bounds of -1
        // and -0.4, for example, give a shift of 0.7.
        glTranslatef(0, -0.5f * (m.boundsMin[1] + m.boundsMax[1]), 0);

        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        // Under lighting glColor has no effect by itself; colour material feeds it into the
        // ambient and diffuse terms, which the per-mesh colours below depend on.
        glEnable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        // Caps amber, walls blue.
        const GLfloat colours[3][3] = {{0.95f, 0.65f, 0.2f}, {0.3f, 0.5f, 0.95f}, {0.95f, 0.65f, 0.2f}};
        for (const model::Mesh& mesh : m.meshes) {
            if (mesh.vertexCount == 0)
                continue;
            glColor3fv(colours[mesh.materialIndex]);
            // From the vertex buffer that prepare uploaded, as the renderer draws.
            auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
            // Bind before setting the pointers: each pointer call records the buffer bound at that
            // moment and reads its last argument as a byte offset into it.
            gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh.vertexBuffer);
            glVertexPointer(3, GL_FLOAT, 0, at(model::Mesh::positionsOffset(mesh.vertexCount)));
            glNormalPointer(GL_FLOAT, 0, at(model::Mesh::normalsOffset(mesh.vertexCount)));
            glDrawArrays(GL_TRIANGLES, 0, mesh.vertexCount);
        }
        gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisable(GL_COLOR_MATERIAL);
        glDisable(GL_LIGHT0);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);

        RgbaImage image;
        image.width = width;
        image.height = height;
        image.rgba.resize(size_t(width) * height * 4);
        std::vector<uint8_t> rows(image.rgba.size());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        // GL returns the bottom row first, while the image starts at the top: output row 0 comes
        // from row 119.
        for (int y = 0; y < height; ++y)
            std::copy_n(rows.begin() + ptrdiff_t(height - 1 - y) * width * 4, width * 4,
                        image.rgba.begin() + ptrdiff_t(y) * width * 4);
        return image;
    }

    void expectRendered(const char* family, int weight, bool italic, const char* baseline)
    {
        std::optional<text::FontMatch> font = text::matchFont(family, weight, italic);
        ASSERT_TRUE(font.has_value());
        // A substituted font would otherwise show up only as a puzzling picture mismatch.
        ASSERT_EQ(font->family, family) << "the test fonts come from fonts-dejavu-core and fonts-liberation";
        model::Model m;
        ASSERT_TRUE(text::buildSystemFontText(family, "Quillon", weight, italic, 3.0f, m));
        m.prepare();
        EXPECT_TRUE(testing_support::matchesBaseline(draw(m), baseline));
    }
};

TEST_F(TextRenderGLTest, BoldFaceAsASolid)
{
    expectRendered("DejaVu Sans", 700, false, "text_quillon_bold");
}

TEST_F(TextRenderGLTest, ItalicFaceAsASolid)
{
    expectRendered("Liberation Serif", 400, true, "text_quillon_italic");
}

}  // namespace
