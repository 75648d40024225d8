// The passes of one frame, in the order drawFrame runs them. Every pass ends
// with depth test, blending, culling, stencil and scissor tests and
// texturing off, depth writes on, no program and no vertex buffer bound, so
// the next pass starts from a known state.
//
// A software rasteriser pays for every fragment a pass shades, so passes
// draw only where they can change a pixel: the shadow only where its
// blurred mask is not clear, the blur only where the mask can have spread
// to, and the mask and its blur only when something they are made of has
// changed since the frame that made them.

#include "render/Renderer.h"

#include "gl/Extensions.h"
#include "gl/ViewTarget.h"
#include "model/Model.h"
#include "render/MaskBlur.h"
#include "render/PassSupport.h"
#include "render/ProgramSlots.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace render {
namespace {

using slots::slot;

constexpr float Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

const void* bufferOffset(size_t bytes) { return reinterpret_cast<const void*>(bytes); }

// m <- m * T(x, y, z)
void multiplyTranslation(float m[16], float x, float y, float z)
{
    for (int row = 0; row < 4; ++row)
        m[12 + row] += m[row] * x + m[4 + row] * y + m[8 + row] * z;
}

// Reflection about the plane a*x + b*y + c*z + d = 0, column-major.
void mirrorMatrix(const float p[4], float m[16])
{
    const float a = p[0], b = p[1], c = p[2], d = p[3];
    const float values[16] = {1 - 2 * a * a, -2 * a * b,    -2 * a * c,    0,
                              -2 * a * b,    1 - 2 * b * b, -2 * b * c,    0,
                              -2 * a * c,    -2 * b * c,    1 - 2 * c * c, 0,
                              -2 * a * d,    -2 * b * d,    -2 * c * d,    1};
    std::memcpy(m, values, sizeof values);
}

// The camera's frustum for the whole picture (setupCamera narrows it to a
// tile): the half-height at the near plane is tan(fov / 2) itself.
struct Frustum {
    double left, right, bottom, top, zNear, zFar;
};
Frustum wholeFrustum(const scene::Scene& scene, const FrameState& frame)
{
    const double w = frame.width;
    const double h = frame.height > 0 ? frame.height : 1;
    const double t = std::tan(double(scene.fov) * std::numbers::pi / 360.0);
    return {-t * w / h, t * w / h, -t, t, double(scene.perspective) + 0.5, double(scene.perspective) + 150.0};
}

void transformPoint(const float m[16], const float p[3], float out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = m[i] * p[0] + m[4 + i] * p[1] + m[8 + i] * p[2] + m[12 + i];
}

bool isTransparent(const model::Material* material) { return material && material->transparency < 1.0f; }

// The one walk over every part of every model, in list and mesh order, that
// the passes and picking share. With `placed`, each model's matrix is
// multiplied onto the model-view matrix around its meshes; the shadow stages
// apply the model matrix themselves and walk unplaced.
template <typename Draw>
void forEachPart(const scene::Scene& scene, bool placed, Draw&& draw)
{
    for (size_t mi = 0; mi < scene.models.size(); ++mi) {
        const model::Model* m = scene.models[mi].get();
        if (!m)
            continue;
        if (placed) {
            glPushMatrix();
            glMultMatrixf(m->modelMatrix);
        }
        for (const model::Mesh& mesh : m->meshes)
            draw(int(mi), *m, mesh);
        if (placed)
            glPopMatrix();
    }
}

// A part belongs to exactly one of the two passes. Parts without a material
// are opaque; drawing them in both passes would blend their reflection twice.
bool skipInPass(const model::Material* material, Pass pass)
{
    return pass == Pass::Opaque ? isTransparent(material) : !isTransparent(material);
}

// Only a buffer with the texturing arrays can be drawn textured; drawFrame
// gives a mesh that has got a picture such a buffer first.
bool drawsTextured(const model::Mesh& mesh, const model::Material* material)
{
    return mesh.texturedBuffer && material && material->texture.loaded;
}

void cullUnlessTwoSided(const model::Material* material)
{
    if (material && !material->twoSided)
        glEnable(GL_CULL_FACE);
}

// Uniform setters shared by programs whose slot lists name the same
// uniforms at different positions.
template <const auto& Names>
void setEnvironmentUniforms(const gl::ShaderProgram& p, float envStrength)
{
    p.setInt(p.uniforms[slot(Names, "texEnv")], 1);
    p.setFloat(p.uniforms[slot(Names, "sphereMapStrength")], envStrength);
}

template <const auto& Names>
void setTextureUniforms(const gl::ShaderProgram& p, const model::Material& material)
{
    p.setInt(p.uniforms[slot(Names, "tex")], 0);
    p.setInt(p.uniforms[slot(Names, "texNormal")], 3);
    p.setInt(p.uniforms[slot(Names, "texDepth")], 2);
    p.setFloat(p.uniforms[slot(Names, "depthStrength")], material.depthStrength);
}

template <const auto& Names>
void setMirrorUniforms(const gl::ShaderProgram& p, const scene::Scene& scene, const FrameState& frame,
                       const model::Model& model)
{
    p.setVec4(p.uniforms[slot(Names, "plane")], scene.floorPlane);
    p.setFloat(p.uniforms[slot(Names, "length")], scene.reflectionLength);
    p.setFloat(p.uniforms[slot(Names, "intensity")], scene.reflectionOpacity);
    p.setVec3(p.uniforms[slot(Names, "eyeVec")], frame.reflectedEyeVector);
    p.setMatrix4(p.uniforms[slot(Names, "unreflectedMatrix")], false, model.modelViewMatrix);
    p.setMatrix4(p.uniforms[slot(Names, "modelMatrix")], true, model.modelMatrix);
}

}  // namespace

void Renderer::drawFrame()
{
    readyTexturedBuffers();
    std::vector<double> key;
    viewFrameKey(key);
    if (keptFrame_.kept() && key == frameKey_) {
        TimedScope timed(passTimer_, TimedPass::KeptFrame);
        if (keptFrame_.show(view_.width, view_.height))
            return;
    }
    keptFrame_.forget();
    // A drag frame is the cheaper picture, and the next one differs anyway.
    if (dragging_ && drawDragFrame())
        return;
    drawFrame(view_);
    frameKey_ = std::move(key);
    TimedScope timed(passTimer_, TimedPass::KeptFrame);
    (void)keptFrame_.keep(view_.width, view_.height);
}

bool Renderer::drawDragFrame()
{
    GLint sampleBuffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    if (sampleBuffers == 0)
        return false;
    GLint target = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &target);
    if (dragBuffer.width != view_.width || dragBuffer.height != view_.height || dragBuffer.framebuffer == 0) {
        dragBuffer.release();
        if (!dragBuffer.create(view_.width, view_.height, true, false, true)) {
            dragBuffer.release();
            shadowBuffer.functions.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(target));
            return false;
        }
    }
    dragBuffer.bind();
    drawFrame(view_);

    TimedScope timed(passTimer_, TimedPass::DragCopy);
    shadowBuffer.functions.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(target));
    gl::glActiveTextureARB(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, dragBuffer.colourTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    pass::pushIdentities();
    pass::drawFullQuad();
    pass::popIdentities();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
    return true;
}

void Renderer::readyTexturedBuffers()
{
    for (auto& m : scene.models)
        if (m)
            (void)m->readyTexturedBuffers();
}

void Renderer::drawFrame(FrameState& frame)
{
    readyTexturedBuffers();
    // The passes with framebuffers of their own come back to this target.
    GLint target = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &target);

    gl::glActiveTextureARB(GL_TEXTURE0_ARB);
    {
        TimedScope timed(passTimer_, TimedPass::Background);
        drawBackground(frame);
    }
    {
        TimedScope timed(passTimer_, TimedPass::BackgroundImage);
        drawBackgroundImage(frame);
    }
    setupCamera(frame, true);

    for (auto& m : scene.models) {
        if (!m)
            continue;
        std::memcpy(m->modelMatrix, Identity, sizeof Identity);
        m->computeModelMatrix(m->modelMatrix);
        std::memcpy(m->modelViewMatrix, frame.viewMatrix, sizeof frame.viewMatrix);
        m->computeModelMatrix(m->modelViewMatrix);
    }

    if (!frame.offscreen) {
        TimedScope timed(passTimer_, TimedPass::FloorGrid);
        drawFloorGrid();
    }

    if (scene.reflectionEnabled) {
        TimedScope timed(passTimer_, TimedPass::Reflection);
        computeReflectedEye(frame);
        glPushMatrix();
        float mirror[16];
        mirrorMatrix(scene.floorPlane, mirror);
        glMultMatrixf(mirror);
        // Set under the mirror, so the light is mirrored with the models.
        glLightfv(GL_LIGHT0, GL_POSITION, scene.lightPosition);
        drawReflection(frame, Pass::Opaque);
        drawReflection(frame, Pass::Transparent);
        glPopMatrix();
    }

    glPushMatrix();
    glLightfv(GL_LIGHT0, GL_POSITION, scene.lightPosition);

    if (scene.shadowsEnabled) {
        updateShadowMask(frame);
        shadowBuffer.functions.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(target));
        TimedScope timed(passTimer_, TimedPass::Shadow);
        drawShadow(frame);
    }

    {
        TimedScope timed(passTimer_, TimedPass::EditingAids);
        drawSelectionBox(frame);
    }
    {
        TimedScope timed(passTimer_, TimedPass::Models);
        drawModels(frame, Pass::Opaque);
        drawModels(frame, Pass::Transparent);
    }
    {
        TimedScope timed(passTimer_, TimedPass::EditingAids);
        drawSelectionOutline(frame);
    }
    glPopMatrix();

    TimedScope timed(passTimer_, TimedPass::EditingAids);
    drawAspectBars(frame);
}

void Renderer::setupCamera(FrameState& frame, bool tiled)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const Frustum whole = wholeFrustum(scene, frame);
    const double w = frame.width;
    const double h = frame.height > 0 ? frame.height : 1;
    const double zNear = whole.zNear;
    double left = whole.left;
    double right = whole.right;
    double bottom = whole.bottom;
    double top = whole.top;

    const double centreDistance = double(scene.cameraDistance) + double(scene.perspective);
    frame.unitsPerPixelX = float((right / zNear) * centreDistance * 2.0 / (w > 0 ? w : 1));
    frame.unitsPerPixelY = float((top / zNear) * centreDistance * 2.0 / h);

    const TileState& ts = frame.tile;
    if (tiled && frame.tiled()) {
        const double W = ts.imageWidth, H = ts.imageHeight;
        const double l = left + (right - left) * ts.currentColumn * ts.tileWidth / W;
        const double r = l + (right - left) * ts.currentTileWidth / W;
        const double b = bottom + (top - bottom) * ts.currentRow * ts.tileHeight / H;
        const double tp = b + (top - bottom) * ts.currentTileHeight / H;
        left = l;
        right = r;
        bottom = b;
        top = tp;
    }
    glFrustum(left, right, bottom, top, zNear, whole.zFar);
    glMatrixMode(GL_MODELVIEW);

    float* v = frame.viewMatrix;
    std::memcpy(v, Identity, sizeof Identity);
    multiplyTranslation(v, scene.cameraTranslateX, scene.cameraTranslateY,
                        -(scene.cameraDistance + scene.perspective));
    model::rotateMatrix(v, scene.cameraRotateX, 1, 0, 0);
    model::rotateMatrix(v, scene.cameraRotateY, 0, 1, 0);
    glLoadMatrixf(v);
}

void Renderer::setOrthoForTile(const FrameState& frame, double left, double right, double bottom, double top,
                               double zNear, double zFar)
{
    const TileState& ts = frame.tile;
    if (!frame.tiled()) {
        glOrtho(left, right, bottom, top, zNear, zFar);
        return;
    }
    const double W = ts.imageWidth, H = ts.imageHeight;
    const double l = left + ts.currentColumn * ts.tileWidth * (right - left) / W;
    const double r = l + ts.currentTileWidth * (right - left) / W;
    const double b = bottom + ts.currentRow * ts.tileHeight * (top - bottom) / H;
    const double t = b + ts.currentTileHeight * (top - bottom) / H;
    glOrtho(l, r, b, t, zNear, zFar);
}

void Renderer::drawBackground(const FrameState& frame)
{
    GLfloat c[4];
    if (scene.transparentBackground) {
        const GLfloat offscreen[4] = {0, 0, 0, 0};
        const GLfloat live[4] = {1, 1, 1, 0};
        std::memcpy(c, frame.offscreen ? offscreen : live, sizeof c);
    } else {
        // A background colour is opaque whatever its fourth component says.
        std::memcpy(c, scene.backgroundColour, 3 * sizeof(GLfloat));
        c[3] = 1;
    }
    // Colour and the far depth, 1.0, everywhere: what a quad on the far
    // plane would leave, at the cost of a memory fill instead of a pass.
    glClearColor(c[0], c[1], c[2], c[3]);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(1, 1, 1, 1);
    glDepthFunc(GL_LESS);

    const int w = frame.width;
    const int h = frame.height;
    if (!scene.transparentBackground || frame.offscreen || (w < 20 && h < 20))
        return;
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    pass::pushIdentities();
    glMatrixMode(GL_PROJECTION);
    setOrthoForTile(frame, 0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glColor3ub(240, 240, 240);
    glDepthMask(GL_FALSE);
    const int rows = h / 20 + (h % 20 ? 1 : 0);
    // One square more than whole pairs fit: the odd rows start at 20, and a
    // width of 40k + 20 would otherwise lose its last column on even rows.
    const int squares = w / 40 + 1;
    for (int i = 0; i < rows; ++i) {
        int x = (i % 2) ? 20 : 0;
        for (int n = 0; n < squares; ++n, x += 40)
            glRecti(x, 20 * i, x + 20, 20 * i + 20);
    }
    glDepthMask(GL_TRUE);
    pass::popIdentities();
}

void backgroundCrop(int frameWidth, int frameHeight, int imageWidth, int imageHeight, float& s0, float& t0)
{
    // Cover: fill the view and crop the image's excess equally on both sides.
    const float viewAspect = float(frameWidth) / float(frameHeight);
    const float imageAspect = float(imageWidth) / float(imageHeight);
    s0 = t0 = 0;
    if (viewAspect < imageAspect)
        s0 = (float(imageWidth) - float(imageHeight) * viewAspect) * 0.5f / float(imageWidth);
    else
        t0 = (float(imageHeight) - float(imageWidth) / viewAspect) * 0.5f / float(imageHeight);
}

void Renderer::drawBackgroundImage(const FrameState& frame)
{
    const int w = frame.width;
    const int h = frame.height;
    const image::Texture& image = scene.backgroundImage;
    if (scene.transparentBackground || !image.loaded || w == 0 || h == 0 || image.width <= 0 || image.height <= 0)
        return;

    pass::blendOver();
    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    glDepthMask(GL_FALSE);
    glEnable(GL_TEXTURE_2D);
    pass::pushIdentities();
    glMatrixMode(GL_PROJECTION);
    setOrthoForTile(frame, 0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);

    float s0 = 0, t0 = 0;
    backgroundCrop(w, h, image.width, image.height, s0, t0);

    glBindTexture(GL_TEXTURE_2D, image.textureId);
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex2f(0, 0);
    glTexCoord2f(s0, 1 - t0);
    glVertex2f(0, float(h));
    glTexCoord2f(1 - s0, 1 - t0);
    glVertex2f(float(w), float(h));
    glTexCoord2f(1 - s0, t0);
    glVertex2f(float(w), 0);
    glEnd();

    glDisable(GL_TEXTURE_2D);
    pass::popIdentities();
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void Renderer::drawFloorGrid()
{
    glDepthMask(GL_FALSE);
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_XOR);
    glBegin(GL_LINES);
    glColor3f(0.1f, 0.1f, 0.1f);
    float a = -1;
    for (int i = 0; i < 21; ++i, a += 0.1f) {
        glVertex3f(a, -1, -1);
        glVertex3f(a, -1, 1);
        glVertex3f(-1, -1, a);
        glVertex3f(1, -1, a);
    }
    glColor3f(0.3f, 0.3f, 0.3f);
    float b = -10;
    for (int i = 0; i < 21; ++i, b += 1) {
        glVertex3f(b, -1, -10);
        glVertex3f(b, -1, 10);
        glVertex3f(-10, -1, b);
        glVertex3f(10, -1, b);
    }
    glEnd();
    glDisable(GL_COLOR_LOGIC_OP);
    glDepthMask(GL_TRUE);
}

void Renderer::computeReflectedEye(FrameState& frame)
{
    const float p0[3] = {0, 0, 1}, p1[3] = {-1, 0, 0}, p2[3] = {0, 0, -1};
    float A[3], B[3], C[3];
    transformPoint(frame.viewMatrix, p0, A);
    transformPoint(frame.viewMatrix, p1, B);
    transformPoint(frame.viewMatrix, p2, C);
    const float e1[3] = {A[0] - B[0], A[1] - B[1], A[2] - B[2]};
    const float e2[3] = {C[0] - B[0], C[1] - B[1], C[2] - B[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float inverseLength = model::fastInverseSqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& x : n)
        x *= inverseLength;
    // (0, 0, 1) points from the scene back to the eye; mirror it about the floor.
    float r[3] = {-2 * n[2] * n[0], -2 * n[2] * n[1], 1 - 2 * n[2] * n[2]};
    const float inverseR = model::fastInverseSqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    for (int i = 0; i < 3; ++i)
        frame.reflectedEyeVector[i] = r[i] * inverseR;
}

void Renderer::drawMeshTriangles(const model::Mesh& mesh, unsigned arrays) const
{
    // A software rasteriser sorts a whole draw into its tiles before its
    // threads have drawn much of it: the scenes waiting for them held some
    // 180 MiB for a million triangles. A chunk at a time, each waited for,
    // the sorted triangles of one chunk are all it holds, and the picture is
    // the same (the same triangles in the same order).
    const int chunks = mesh.chunkCount();
    for (int index = 0; index < chunks; ++index) {
        const model::Mesh::Chunk chunk = mesh.chunk(index);
        const int n = chunk.count;
        gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, chunk.buffer);
        glVertexPointer(3, GL_FLOAT, 0, bufferOffset(model::Mesh::positionsOffset(n)));
        if (arrays & WithNormals)
            glNormalPointer(GL_FLOAT, 0, bufferOffset(model::Mesh::normalsOffset(n)));
        if (arrays & (WithTexCoords | WithTangentFrame)) {
            gl::glClientActiveTextureARB(GL_TEXTURE0_ARB);
            glTexCoordPointer(2, GL_FLOAT, 0, bufferOffset(model::Mesh::texCoordsOffset(n)));
        }
        if (arrays & WithTangentFrame) {
            gl::glClientActiveTextureARB(GL_TEXTURE2_ARB);
            glTexCoordPointer(3, GL_FLOAT, 0, bufferOffset(model::Mesh::bitangentsOffset(n)));
            gl::glClientActiveTextureARB(GL_TEXTURE3_ARB);
            glTexCoordPointer(3, GL_FLOAT, 0, bufferOffset(model::Mesh::tangentsOffset(n)));
            gl::glClientActiveTextureARB(GL_TEXTURE0_ARB);
        }
        glDrawArrays(GL_TRIANGLES, 0, n);
        if (drawInPieces_ && chunks > 1)
            glFinish();
    }
}

template <typename Draw>
void Renderer::forEachOpaquePart(Draw&& draw) const
{
    forEachPart(scene, true, [&](int modelIndex, const model::Model& m, const model::Mesh& mesh) {
        const model::Material* material = materialOf(m, mesh);
        if (isTransparent(material))
            return;
        cullUnlessTwoSided(material);
        draw(modelIndex, mesh);
        glDisable(GL_CULL_FACE);
    });
}

void Renderer::drawOpaqueDepth(const gl::ShaderProgram* positions)
{
    glEnable(GL_DEPTH_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnableClientState(GL_VERTEX_ARRAY);
    if (positions)
        positions->use();
    forEachOpaquePart([&](int, const model::Mesh& mesh) { drawMeshTriangles(mesh); });
    if (positions)
        positions->stopUsing();
    gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void Renderer::bindSurfaceTextures(const model::Material& material)
{
    gl::glActiveTextureARB(GL_TEXTURE3_ARB);
    glBindTexture(GL_TEXTURE_2D,
                  material.normalMap.framebuffer ? material.normalMap.colourTexture : defaultNormalTexture.textureId);
    gl::glActiveTextureARB(GL_TEXTURE2_ARB);
    glBindTexture(GL_TEXTURE_2D,
                  material.depthTexture.loaded ? material.depthTexture.textureId : defaultDepthTexture.textureId);
    gl::glActiveTextureARB(GL_TEXTURE1_ARB);
    glBindTexture(GL_TEXTURE_2D,
                  material.envTexture.loaded ? material.envTexture.textureId : sphereMapTexture.textureId);
    gl::glActiveTextureARB(GL_TEXTURE0_ARB);
    if (material.texture.loaded)
        glBindTexture(GL_TEXTURE_2D, material.texture.textureId);
}

void Renderer::enableTangentArrays() const
{
    for (GLenum unit : {GL_TEXTURE3_ARB, GL_TEXTURE2_ARB, GL_TEXTURE0_ARB}) {
        gl::glClientActiveTextureARB(unit);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}

void Renderer::disableTangentArrays() const
{
    for (GLenum unit : {GL_TEXTURE3_ARB, GL_TEXTURE2_ARB, GL_TEXTURE0_ARB}) {
        gl::glClientActiveTextureARB(unit);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}

void Renderer::drawSurfaces(const FrameState& frame, Pass pass, bool mirrored)
{
    forEachPart(scene, true, [&](int modelIndex, const model::Model& m, const model::Mesh& mesh) {
        applyMaterial(m, modelIndex, mesh.materialIndex, !mirrored);
        const model::Material* material = materialOf(m, mesh);
        if (skipInPass(material, pass)) {
            glDisable(GL_STENCIL_TEST);
            return;
        }
        if (material) {
            bindSurfaceTextures(*material);
            cullUnlessTwoSided(material);
        }
        const float envStrength = material ? material->envStrength : 0.0f;
        const bool textured = drawsTextured(mesh, material);
        if (textured) {
            enableTangentArrays();
            if (mirrored) {
                using slots::ReflectionTexturedNames;
                reflectionTexturedProgram.use();
                setMirrorUniforms<ReflectionTexturedNames>(reflectionTexturedProgram, scene, frame, m);
                setEnvironmentUniforms<ReflectionTexturedNames>(reflectionTexturedProgram, envStrength);
                setTextureUniforms<ReflectionTexturedNames>(reflectionTexturedProgram, *material);
            } else {
                using slots::LitTexturedNames;
                litTexturedProgram.use();
                setEnvironmentUniforms<LitTexturedNames>(litTexturedProgram, envStrength);
                setTextureUniforms<LitTexturedNames>(litTexturedProgram, *material);
            }
        } else if (mirrored) {
            reflectionProgram.use();
            setMirrorUniforms<slots::ReflectionNames>(reflectionProgram, scene, frame, m);
            setEnvironmentUniforms<slots::ReflectionNames>(reflectionProgram, envStrength);
        } else {
            litProgram.use();
            setEnvironmentUniforms<slots::LitNames>(litProgram, envStrength);
        }
        drawMeshTriangles(mesh, WithNormals | (textured ? WithTangentFrame : PositionsOnly));
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_CULL_FACE);
        disableTangentArrays();
    });
}

void Renderer::drawReflection(const FrameState& frame, Pass pass)
{
    glCullFace(GL_FRONT);   // the mirror turns the winding round
    if (pass == Pass::Opaque)
        drawOpaqueDepth(nullptr);   // the fixed-function transform, as ftransform()

    pass::blendOver();
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    if (pass == Pass::Transparent)
        glDepthMask(GL_FALSE);
    glColor4f(1, 1, 1, 1);

    drawSurfaces(frame, pass, true);

    gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    reflectionProgram.stopUsing();
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDepthFunc(GL_LESS);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

void Renderer::shadowMaskKey(const FrameState& frame, std::vector<double>& key) const
{
    key.clear();
    auto add = [&key](auto... values) { (key.push_back(double(values)), ...); };
    // The camera as the mask sees it: the whole picture's shape, the field
    // of view and the view matrix (the mask ignores tiles).
    add(double(frame.width) / double(frame.height > 0 ? frame.height : 1), scene.fov, scene.perspective);
    for (float v : frame.viewMatrix)
        add(v);
    for (float v : scene.lightPosition)
        add(v);
    add(scene.shadowLength, scene.shadowOpacity, scene.shadowBlurCount, halfShadowMask());
    forEachPart(scene, false, [&](int modelIndex, const model::Model& m, const model::Mesh& mesh) {
        add(modelIndex);
        for (float v : m.modelMatrix)
            add(v);
        const model::Material* material = materialOf(m, mesh);
        add(mesh.vertexBuffer, mesh.revision, mesh.vertexCount, material && !material->twoSided);
        if (drawsTextured(mesh, material))
            add(material->texture.textureId, material->texture.revision);
        else
            add(-1, -1);
    });
}

void Renderer::viewFrameKey(std::vector<double>& key) const
{
    key.clear();
    auto add = [&key](auto... values) { (key.push_back(double(values)), ...); };
    auto addArray = [&add](const auto& values) {
        for (auto v : values)
            add(v);
    };
    auto addTexture = [&add](const image::Texture& t) { add(t.textureId, t.revision, t.width, t.height); };
    GLint target = 0, viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &target);
    glGetIntegerv(GL_VIEWPORT, viewport);
    add(target, view_.width, view_.height, view_.offscreen, dragging_);
    addArray(viewport);

    const scene::Scene& s = scene;
    add(s.selectedModel, s.selectedMaterial, s.transparentBackground, s.reflectionEnabled, s.shadowsEnabled,
        s.collisionEnabled, s.fullBright, s.cameraRotateY, s.cameraRotateX, s.cameraTranslateX, s.cameraTranslateY,
        s.perspective, s.fov, s.cameraDistance, s.shadowBlurCount, s.shadowOpacity, s.shadowLength, s.lightUpDown,
        s.lightAround, s.reflectionLength, s.reflectionOpacity, s.renderAspect, s.renderWidth, s.renderHeight);
    addArray(s.backgroundColour);
    addArray(s.lightPosition);
    addArray(s.floorPlane);
    addArray(s.lightAmbient);
    addArray(s.lightDiffuse);
    addArray(s.lightSpecular);
    addArray(s.shadowColour);
    addTexture(s.backgroundImage);

    add(s.models.size());
    for (const auto& m : s.models) {
        add(m != nullptr);
        if (!m)
            continue;
        add(m->rotateX, m->rotateY, m->rotateZ, m->translateX, m->translateY, m->translateZ, m->scaleX, m->scaleY,
            m->scaleZ, m->floorLift, m->meshes.size(), m->materials.size());
        addArray(m->boundsMin);
        addArray(m->boundsMax);
        for (const model::Mesh& mesh : m->meshes)
            add(mesh.vertexBuffer, mesh.revision, mesh.vertexCount, mesh.materialIndex);
        for (const model::Material& material : m->materials) {
            addArray(material.ambient);
            addArray(material.diffuse);
            addArray(material.specular);
            addArray(material.colour);
            add(material.shininess, material.transparency, material.twoSided, material.envStrength,
                material.depthStrength, material.normalMap.framebuffer, material.normalMap.colourTexture);
            addTexture(material.texture);
            addTexture(material.envTexture);
            addTexture(material.depthTexture);
        }
    }
}

Renderer::MaskRect Renderer::shadowSilhouetteBounds(const FrameState& frame, int maskSize) const
{
    // Every flattened vertex lies in the flattened box of its model (the
    // flattening is affine), and the camera projects a point of the floor in
    // front of it into the convex hull of the box's projected corners. A
    // corner behind the eye has no such bound: then the whole mask.
    const MaskRect whole{0, 0, maskSize, maskSize};
    const Frustum f = wholeFrustum(scene, frame);
    const float* v = frame.viewMatrix;
    // The light as the stage sees it: its eye-space position (set under the
    // view matrix) times the view matrix, the vector on the left.
    double eyeLight[4], light[4];
    for (int r = 0; r < 4; ++r)
        eyeLight[r] = v[r] * scene.lightPosition[0] + v[4 + r] * scene.lightPosition[1] +
                      v[8 + r] * scene.lightPosition[2] + v[12 + r] * scene.lightPosition[3];
    for (int c = 0; c < 4; ++c)
        light[c] = eyeLight[0] * v[4 * c] + eyeLight[1] * v[4 * c + 1] + eyeLight[2] * v[4 * c + 2] +
                   eyeLight[3] * v[4 * c + 3];

    double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
    bool any = false;
    for (const auto& model : scene.models) {
        if (!model || model->meshes.empty())
            continue;
        const float* m = model->modelMatrix;
        for (int corner = 0; corner < 8; ++corner) {
            const double p[3] = {(corner & 1) ? model->boundsMax[0] : model->boundsMin[0],
                                 (corner & 2) ? model->boundsMax[1] : model->boundsMin[1],
                                 (corner & 4) ? model->boundsMax[2] : model->boundsMin[2]};
            double world[3];
            for (int r = 0; r < 3; ++r)
                world[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
            const double lift = (world[1] + 1) * scene.shadowLength;
            const double floorPoint[3] = {world[0] - lift * light[0], -1, world[2] - lift * light[2]};
            double eye[3];
            for (int r = 0; r < 3; ++r)
                eye[r] = v[r] * floorPoint[0] + v[4 + r] * floorPoint[1] + v[8 + r] * floorPoint[2] + v[12 + r];
            const double depth = -eye[2];
            if (!(depth > 1e-6))
                return whole;
            const double ndcX = (2 * f.zNear * eye[0] / depth - (f.right + f.left)) / (f.right - f.left);
            const double ndcY = (2 * f.zNear * eye[1] / depth - (f.top + f.bottom)) / (f.top - f.bottom);
            lo[0] = std::min(lo[0], ndcX);
            hi[0] = std::max(hi[0], ndcX);
            lo[1] = std::min(lo[1], ndcY);
            hi[1] = std::max(hi[1], ndcY);
            any = true;
        }
    }
    if (!any)
        return {};
    // One texel more on each side for the rasteriser's rounding.
    auto texel = [maskSize](double ndc) { return (ndc + 1) * 0.5 * maskSize; };
    auto clampTexel = [maskSize](double t) { return int(std::clamp(t, 0.0, double(maskSize))); };
    return {clampTexel(std::floor(texel(lo[0])) - 1), clampTexel(std::floor(texel(lo[1])) - 1),
            clampTexel(std::ceil(texel(hi[0])) + 1), clampTexel(std::ceil(texel(hi[1])) + 1)};
}

void Renderer::updateShadowMask(FrameState& frame)
{
    std::vector<double> key;
    shadowMaskKey(frame, key);
    if (shadowKept_ && key == shadowKey_)
        return;
    shadowKey_ = std::move(key);
    // Half the resolution blurs as far with a quarter of the rounds (the
    // spread of repeated blurs adds up as the square of the distance).
    const int rounds = std::max(scene.shadowBlurCount, 0);
    maskSize_ = halfShadowMask() ? ShadowBufferSize / 2 : ShadowBufferSize;
    maskRounds_ = halfShadowMask() ? (rounds + 2) / 4 : rounds;
    const MaskRect silhouette = shadowSilhouetteBounds(frame, maskSize_);
    {
        TimedScope timed(passTimer_, TimedPass::ShadowMask);
        renderShadowMask(frame);
    }
    TimedScope timed(passTimer_, TimedPass::ShadowBlur);
    blurShadowMask(silhouette);
    shadowKept_ = true;
}

void Renderer::renderShadowMask(FrameState& frame)
{
    const float opacity = scene.shadowOpacity;
    glColor4f(1, 1, 1, opacity);
    glDepthMask(GL_FALSE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glClearColor(1, 1, 1, 0);

    pass::pushIdentities();
    shadowBuffer.bind();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glViewport(0, 0, maskSize_, maskSize_);
    glClear(GL_COLOR_BUFFER_BIT);

    // The mask covers the whole image, also while a tile is drawn; each tile
    // samples its share of it.
    setupCamera(frame, false);

    using slots::ShadowNames;
    using slots::ShadowTexturedNames;
    gl::glActiveTextureARB(GL_TEXTURE0_ARB);
    forEachPart(scene, false, [&](int, const model::Model& m, const model::Mesh& mesh) {
        const model::Material* material = materialOf(m, mesh);
        cullUnlessTwoSided(material);
        const bool textured = drawsTextured(mesh, material);
        if (textured) {
            glBindTexture(GL_TEXTURE_2D, material->texture.textureId);
            gl::glClientActiveTextureARB(GL_TEXTURE0_ARB);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            const gl::ShaderProgram& p = shadowTexturedProgram;
            p.use();
            p.setFloat(p.uniforms[slot(ShadowTexturedNames, "length")], scene.shadowLength);
            p.setInt(p.uniforms[slot(ShadowTexturedNames, "tex")], 0);
            p.setMatrix4(p.uniforms[slot(ShadowTexturedNames, "modelMatrix")], true, m.modelMatrix);
        } else {
            const gl::ShaderProgram& p = shadowProgram;
            p.use();
            p.setFloat(p.uniforms[slot(ShadowNames, "length")], scene.shadowLength);
            p.setMatrix4(p.uniforms[slot(ShadowNames, "modelMatrix")], true, m.modelMatrix);
        }
        drawMeshTriangles(mesh, textured ? WithTexCoords : PositionsOnly);
        glDisable(GL_CULL_FACE);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    });

    gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    shadowProgram.stopUsing();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glDepthMask(GL_TRUE);
    glDisableClientState(GL_VERTEX_ARRAY);
    pass::popIdentities();
}

void Renderer::blurShadowMask(const MaskRect& silhouette)
{
    // Each pass spreads the mask by at most 4 texels along its axis (the
    // outer taps fall between the third and the fourth neighbour); outside
    // that, a pass would only write the clear mask again. So each round
    // draws where the mask can have grown to, onto a cleared second buffer.
    shadowRegion_ = silhouette;
    if (silhouette.empty() || maskRounds_ <= 0)
        return;
    if (blurOnProcessor_) {
        blurShadowMaskOnProcessor(silhouette);
        return;
    }
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glViewport(0, 0, maskSize_, maskSize_);
    const float extent = float(maskSize_) / ShadowBufferSize;
    pass::pushIdentities();
    gl::glActiveTextureARB(GL_TEXTURE0_ARB);
    shadowBlurBuffer.bind();
    glClearColor(1, 1, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    const int image = slot(slots::BlurNames, "image");
    for (int i = 0; i < maskRounds_; ++i) {
        MaskRect& r = shadowRegion_;
        r = {std::max(r.x0 - 4, 0), std::max(r.y0 - 4, 0), std::min(r.x1 + 4, maskSize_),
             std::min(r.y1 + 4, maskSize_)};
        glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        shadowBlurBuffer.bind();
        glBindTexture(GL_TEXTURE_2D, shadowBuffer.colourTexture);
        blurVerticalProgram.use();
        blurVerticalProgram.setInt(blurVerticalProgram.uniforms[image], 0);
        pass::drawFullQuad(extent);
        blurVerticalProgram.stopUsing();

        shadowBuffer.bind();
        glBindTexture(GL_TEXTURE_2D, shadowBlurBuffer.colourTexture);
        blurHorizontalProgram.use();
        blurHorizontalProgram.setInt(blurHorizontalProgram.uniforms[image], 0);
        pass::drawFullQuad(extent);
        blurHorizontalProgram.stopUsing();
    }
    glDisable(GL_SCISSOR_TEST);
    pass::popIdentities();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void Renderer::blurShadowMaskOnProcessor(const MaskRect& silhouette)
{
    // The mask is read back where it was drawn, blurred on the processor and
    // stored again where the blur reached: the same rounds of the same
    // kernel as the stages, kept in floats between them.
    const int size = maskSize_;
    const int width = silhouette.x1 - silhouette.x0, height = silhouette.y1 - silhouette.y0;
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    shadowBuffer.bind();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(silhouette.x0, silhouette.y0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<uint8_t> coverage(size_t(size) * size, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            coverage[size_t(silhouette.y0 + y) * size + silhouette.x0 + x] = pixels[(size_t(y) * width + x) * 4 + 3];

    const BlurRect grown = blurMask(coverage, size, {silhouette.x0, silhouette.y0, silhouette.x1, silhouette.y1},
                                    maskRounds_, size == ShadowBufferSize);
    shadowRegion_ = {grown.x0, grown.y0, grown.x1, grown.y1};
    const int grownWidth = grown.x1 - grown.x0, grownHeight = grown.y1 - grown.y0;
    // The colour of the mask is white throughout; only its coverage spreads.
    pixels.assign(size_t(grownWidth) * grownHeight * 4, 255);
    for (int y = 0; y < grownHeight; ++y)
        for (int x = 0; x < grownWidth; ++x)
            pixels[(size_t(y) * grownWidth + x) * 4 + 3] = coverage[size_t(grown.y0 + y) * size + grown.x0 + x];
    glBindTexture(GL_TEXTURE_2D, shadowBuffer.colourTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, grown.x0, grown.y0, grownWidth, grownHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

void Renderer::drawShadow(const FrameState& frame)
{
    // Where the mask is clear the shadow blends in nothing: only the
    // pixels that sample the region (one texel more, for the filtering)
    // are drawn, in this target's pixels (a tile's own, inside the image).
    const MaskRect& r = shadowRegion_;
    if (r.empty())
        return;
    const double toPixelX = double(frame.width) / maskSize_;
    const double toPixelY = double(frame.height) / maskSize_;
    int x0 = int(std::floor((r.x0 - 1) * toPixelX)), y0 = int(std::floor((r.y0 - 1) * toPixelY));
    int x1 = int(std::ceil((r.x1 + 1) * toPixelX)), y1 = int(std::ceil((r.y1 + 1) * toPixelY));
    int targetWidth = frame.width, targetHeight = frame.height;
    if (frame.tiled()) {
        const TileState& ts = frame.tile;
        const int left = ts.currentColumn * ts.tileWidth, bottom = ts.currentRow * ts.tileHeight;
        x0 -= left;
        x1 -= left;
        y0 -= bottom;
        y1 -= bottom;
        targetWidth = ts.currentTileWidth;
        targetHeight = ts.currentTileHeight;
    }
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, targetWidth);
    y1 = std::min(y1, targetHeight);
    if (x0 >= x1 || y0 >= y1)
        return;
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, x1 - x0, y1 - y0);

    glColor4f(scene.shadowColour[0], scene.shadowColour[1], scene.shadowColour[2], 1);
    gl::glActiveTextureARB(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    glDepthMask(GL_FALSE);
    pass::blendOver();
    glEnable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, shadowBuffer.colourTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    pass::pushIdentities();
    glMatrixMode(GL_PROJECTION);
    const TileState& ts = frame.tile;
    if (!frame.tiled()) {
        glOrtho(-1, 1, -1, 1, -1, 1);
    } else {
        const double W = ts.imageWidth, H = ts.imageHeight;
        const double left = ts.currentColumn * ts.tileWidth * 2.0 / W - 1;
        const double bottom = ts.currentRow * ts.tileHeight * 2.0 / H - 1;
        glOrtho(left, left + ts.currentTileWidth * 2.0 / W, bottom, bottom + ts.currentTileHeight * 2.0 / H, -1, 1);
    }
    glMatrixMode(GL_MODELVIEW);
    pass::drawFullQuad(float(maskSize_) / ShadowBufferSize);
    pass::popIdentities();
    glDisable(GL_TEXTURE_2D);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
}

void Renderer::drawSelectionBox(const FrameState& frame)
{
    if (frame.offscreen)
        return;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_XOR);
    if (const model::Model* m = scene.selectedModelPtr()) {
        glPushMatrix();
        glMultMatrixf(m->modelMatrix);
        glLineWidth(1);
        glColor3f(1, 1, 1);
        float lo[3], hi[3];
        for (int i = 0; i < 3; ++i) {
            lo[i] = m->boundsMin[i] * 1.005f;
            hi[i] = m->boundsMax[i] * 1.005f;
        }
        for (float y : {lo[1], hi[1]}) {
            glBegin(GL_LINE_LOOP);
            glVertex3f(lo[0], y, lo[2]);
            glVertex3f(hi[0], y, lo[2]);
            glVertex3f(hi[0], y, hi[2]);
            glVertex3f(lo[0], y, hi[2]);
            glEnd();
        }
        glBegin(GL_LINES);
        for (float x : {lo[0], hi[0]})
            for (float z : {lo[2], hi[2]}) {
                glVertex3f(x, lo[1], z);
                glVertex3f(x, hi[1], z);
            }
        glEnd();
        glPopMatrix();
    }
    glDisable(GL_COLOR_LOGIC_OP);
    glDisable(GL_DEPTH_TEST);
}

void Renderer::drawModels(const FrameState& frame, Pass pass)
{
    // Opaque parts first lay down the nearest depth alone, so each pixel
    // is lit and textured once, however many parts lie behind each other.
    if (pass == Pass::Opaque) {
        drawOpaqueDepth(&depthOnlyProgram);
        glDepthFunc(GL_LEQUAL);
    }
    glEnable(GL_DEPTH_TEST);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glStencilFunc(GL_ALWAYS, 1, 0xFFFFFFFFu);
    glStencilOp(GL_KEEP, GL_REPLACE, GL_REPLACE);
    glColor4ub(255, 255, 255, 255);
    pass::blendOver();
    glEnable(GL_BLEND);
    if (pass == Pass::Transparent)
        glDepthMask(GL_FALSE);

    drawSurfaces(frame, pass, false);

    gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    litProgram.stopUsing();
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

void Renderer::drawSelectionOutline(const FrameState& frame)
{
    if (frame.offscreen || scene.selectedModel == -1 || scene.selectedMaterial == -1)
        return;
    glDepthMask(GL_FALSE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glLineWidth(4);
    glColor3f(1, 0, 0);
    // drawModels left 1 in the stencil wherever the selected part is; the
    // wide lines show only outside it.
    glStencilFunc(GL_NOTEQUAL, 1, 0xFFFFFFFFu);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glEnable(GL_STENCIL_TEST);
    if (const model::Model* m = scene.selectedModelPtr()) {
        glPushMatrix();
        glMultMatrixf(m->modelMatrix);
        for (const model::Mesh& mesh : m->meshes) {
            if (mesh.materialIndex != scene.selectedMaterial)
                continue;
            cullUnlessTwoSided(materialOf(*m, mesh));
            drawMeshTriangles(mesh);
            glDisable(GL_CULL_FACE);
        }
        glPopMatrix();
    }
    gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glLineWidth(1);
    glDepthMask(GL_TRUE);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_STENCIL_TEST);
}

void Renderer::drawAspectBars(const FrameState& frame)
{
    if (frame.offscreen)
        return;
    const float w = float(frame.width);
    const float h = float(frame.height);
    if (w <= 0 || h <= 0)
        return;
    glColor4f(0, 0, 0, 0.2f);
    pass::pushIdentities();
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    pass::blendOver();
    glEnable(GL_BLEND);
    const float x = w / h > scene.renderAspect ? (w - scene.renderAspect * h) * 0.5f : 0.0f;
    glRectf(0, 0, x, h);
    glRectf(w, 0, w - x, h);
    glDisable(GL_BLEND);
    pass::popIdentities();
}

void Renderer::drawPickingImage(const PickingColour& colourOf)
{
    gl::bindViewTarget();
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setupCamera(view_, false);

    // Flat, exact colours whatever the last frame left enabled.
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_COLOR_LOGIC_OP);
    glDisable(GL_STENCIL_TEST);
    glCullFace(GL_BACK);
    glEnable(GL_DEPTH_TEST);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_MULTISAMPLE);
    // Clicks go through transparent parts, and see the back of a part
    // exactly where the frame shows it.
    forEachOpaquePart([&](int modelIndex, const model::Mesh& mesh) {
        const auto colour = colourOf(modelIndex, mesh.materialIndex);
        glColor3ub(colour[0], colour[1], colour[2]);
        drawMeshTriangles(mesh);
    });
    gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_MULTISAMPLE);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopAttrib();
}

}  // namespace render
