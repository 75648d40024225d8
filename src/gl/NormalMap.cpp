/*
 * Draws a normal map from a height texture with one full-viewport quad and a Sobel fragment
 * shader. buildNormalMapProgram stores the uniform locations in the slots that renderNormalMap
 * reads, so it must have succeeded first. renderNormalMap makes the target on first use, draws
 * into it and then fills its mipmaps. Both need a current GL context.
 */
#include "gl/NormalMap.h"

namespace gl {
namespace {

const char* const VertexSource = R"(
void main()
{
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
)";

// dy is the row below minus the row above, dx the right column minus the left
// one, both weighted 1, 2, 1; (dx, dy, 1, 0) normalised and mapped to 0..1.
const char* const FragmentSource = R"(
uniform sampler2D image;
uniform float textureWidth;
uniform float textureHeight;

float grey(float a, float b)
{
    vec3 c = texture2D(image, (gl_FragCoord.xy + vec2(a, b)) / vec2(textureWidth, textureHeight)).rgb;
    return (c.r + c.g + c.b) / 3.0;
}

void main()
{
    float dy = -1.0 * grey(-1.0, 1.0) - 2.0 * grey(0.0, 1.0) - 1.0 * grey(1.0, 1.0)
             + 1.0 * grey(-1.0, -1.0) + 2.0 * grey(0.0, -1.0) + 1.0 * grey(1.0, -1.0);
    float dx = -1.0 * grey(-1.0, -1.0) - 2.0 * grey(-1.0, 0.0) - 1.0 * grey(-1.0, 1.0)
             + 1.0 * grey(1.0, -1.0) + 2.0 * grey(1.0, 0.0) + 1.0 * grey(1.0, 1.0);
    vec4 n = normalize(vec4(dx, dy, 1.0, 0.0));
    gl_FragColor = (n + 1.0) / 2.0;
}
)";

}  // namespace

bool buildNormalMapProgram(ShaderProgram& program)
{
    if (!program.build(VertexSource, FragmentSource))
        return false;
    program.uniforms[0] = program.uniformLocation("image");
    program.uniforms[1] = program.uniformLocation("textureWidth");
    program.uniforms[2] = program.uniformLocation("textureHeight");
    return true;
}

void renderNormalMap(const ShaderProgram& program, GLuint heightTexture, int width, int height, FrameBuffer& target)
{
    if (target.framebuffer == 0 && target.loadFunctions()) {
        // The texture takes its size only here, so later calls with the same target need the same
        // width and height.
        target.createColourTexture(width, height, true);
        target.functions.glGenFramebuffersEXT(1, &target.framebuffer);
        target.bind();
        target.functions.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                                   target.colourTexture, 0);
        (void)target.functions.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
        target.unbind();
    }
    if (target.framebuffer == 0)
        return;

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // With both matrices at identity the corners at -1 and 1 reach clip space unchanged and cover
    // the viewport.
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();

    glBindTexture(GL_TEXTURE_2D, heightTexture);
    target.bind();
    program.use();
    // The sampler reads unit 0, so that unit must be active on entry for the bind above to reach
    // it.
    program.setInt(program.uniforms[0], 0);
    program.setFloat(program.uniforms[1], static_cast<float>(width));
    program.setFloat(program.uniforms[2], static_cast<float>(height));

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glViewport(0, 0, width, height);
    // Where grey rises by 0.25 per column, dx is 4 * 0.5 = 2 and dy is 0; (2, 0, 1) normalises to
    // (0.894, 0, 0.447) and is stored as about (0.95, 0.5, 0.72).
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();

    program.stopUsing();
    target.unbind();
    glBindTexture(GL_TEXTURE_2D, target.colourTexture);
    // The smaller levels are computed from level 0, so this has to follow the draw. The colour
    // texture stays bound on return.
    target.functions.glGenerateMipmapEXT(GL_TEXTURE_2D);

    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

}  // namespace gl
