#pragma once
// The renderer: the one Scene, the GLSL programs that give the picture its
// look, the fixed fallback textures, the shadow and final-render
// framebuffers, and the tiled final render to a PNG file.
//
// It never makes a context: whoever owns one (the desktop program's view
// window, the headless renderer, the tests) makes it current, then
// constructs the Renderer, and destroys it again while the context is still
// current. Every member function needs that context current.
//
// Where a frame goes: drawFrame draws into whatever the caller has bound,
// with the viewport the caller has set to scene.viewport. Passes that use an
// offscreen framebuffer return to the view target (gl::bindViewTarget), or
// to the tile framebuffer while the final render draws a tile.
//
// Picking (pickAt in Interaction.cpp) needs nothing private: it calls
// setupCamera(false) and draws every model with the `modelMatrix` that the
// last drawFrame left in it (drawFrame rebuilds modelMatrix and
// modelViewMatrix of every model before it draws). materialOf() gives the
// material a mesh is drawn with.

#include "gl/FrameBuffer.h"
#include "gl/ShaderProgram.h"
#include "image/Png.h"
#include "image/Texture.h"
#include "render/PassTimer.h"
#include "scene/Scene.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace model {
class Mesh;
class Model;
class Material;
}  // namespace model

namespace render {

// The state of the tiled final render. currentTile is -1 whenever no final
// render runs; setupCamera, setOrthoForTile and drawShadow narrow their
// projections to the current tile only while it is not.
struct TileState {
    int imageWidth = 0;    // supersampled image: 8 x the output
    int imageHeight = 0;
    int tileWidth = 0;     // nominal tile size
    int tileHeight = 0;
    int tileRows = 0;
    int tileColumns = 0;
    int currentTile = -1;  // row-major index
    int currentTileWidth = 0;
    int currentTileHeight = 0;
    int currentRow = 0;
    int currentColumn = 0;
};

// Supersampling of the final render in each direction.
constexpr int Supersampling = 8;
// Side of the two shadow framebuffers; the blur stages divide by it.
constexpr int ShadowBufferSize = 256;

// The largest tile side for a renderbuffer limit: at most 4096, and 2048 on
// cards whose limit is exactly 4096 (they are known to fail at their limit).
int tileSizeLimit(int maxRenderbufferSize);

// The tiles of an output of outputWidth x outputHeight with tiles of at most
// `limit` pixels a side: sizes, rows and columns, currentTile 0. The limit is
// rounded down to a multiple of 8 (at least 8) so every tile reduces to
// whole output pixels; real limits are powers of two and stay as they are.
TileState planTiles(int outputWidth, int outputHeight, int limit);

// The size of tile `index` in a plan, and where its reduced pixels go in
// the output (x, y from the bottom left).
struct TilePlacement {
    int row = 0;
    int column = 0;
    int width = 0;    // supersampled
    int height = 0;
    int outputX = 0;
    int outputY = 0;
};
TilePlacement tilePlacement(const TileState& plan, int index);

// The final render's pixels: RGB, or RGBA with a transparent background,
// rows bottom row first, no padding.
using RenderedImage = image::PixelImage;

// Reports the share of tiles done, 0..99, once per tile as it finishes
// (the first tile reports 0).
using ProgressCallback = std::function<void(int percent)>;

enum class Pass { Opaque, Transparent };

class Renderer {
public:
    scene::Scene scene;
    gl::FrameBuffer shadowBuffer;
    gl::FrameBuffer shadowBlurBuffer;
    gl::ShaderProgram blurVerticalProgram;
    gl::ShaderProgram blurHorizontalProgram;
    gl::ShaderProgram litProgram;
    gl::ShaderProgram litTexturedProgram;
    gl::ShaderProgram reflectionProgram;
    gl::ShaderProgram reflectionTexturedProgram;
    gl::ShaderProgram shadowProgram;
    gl::ShaderProgram shadowTexturedProgram;
    image::Texture sphereMapTexture;
    image::Texture defaultDepthTexture;
    image::Texture defaultNormalTexture;
    gl::FrameBuffer tileBuffer;
    gl::FrameBuffer downsampleBuffer;
    gl::ShaderProgram downsampleProgram;
    TileState tileState;
    int savedViewport[4] = {0, 0, 0, 0};

    // For tests and diagnosis: used in place of GL_MAX_RENDERBUFFER_SIZE
    // when not 0 (tileSizeLimit still applies).
    int renderbufferLimitOverride = 0;

    // Resets the scene, runs the capability check (which ends the program
    // without GLSL shader objects), builds programs, shadow framebuffers and
    // fixed textures, and installs applyLightState as the scene's light hook.
    Renderer();
    // Deletes every model and releases every GL object it owns.
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void buildShadersAndTextures();

    // Light 0's colours from the scene; the light-model ambient is black.
    void applyLightState();
    // Fixed-function material and current colour of one mesh; enables the
    // stencil test for the selected part when markSelection is true.
    void applyMaterial(const model::Model& model, int modelIndex, int materialIndex, bool markSelection);

    // The view's size changed: viewport and scene.viewport.
    void setViewSize(int width, int height);

    // Times every pass from now on (benchmarks); null stops timing.
    void setPassTimer(PassTimer* timer) { passTimer_ = timer; }

    // ---- the frame -------------------------------------------------------
    void drawFrame();
    void setupCamera(bool tiled);
    void setOrthoForTile(double left, double right, double bottom, double top, double zNear, double zFar);
    void drawBackground();
    void drawBackgroundImage();
    void drawFloorGrid();
    void computeReflectedEye();
    void drawReflectionDepth();
    void drawReflection(Pass pass);
    void renderShadowMask();
    void blurShadowMask();
    void drawShadow();
    void drawSelectionBox();
    void drawModels(Pass pass);
    void drawSelectionOutline();
    void drawAspectBars();

    // ---- the final render ------------------------------------------------
    // Both run a FinalRenderJob (FinalRenderJob.h) to its end; a program
    // that must stay responsive steps one itself.
    // Renders the scene at outputWidth x outputHeight (each 1..8192) and
    // writes it in the format the extension of `path` names (see
    // image/ImageWriters.h); an extension without a writer, or JPEG for a
    // transparent render, is refused before anything is drawn. The file is written beside `path` under a
    // temporary name and renamed over it only when complete, so a failure
    // leaves an existing file as it was. False with a reason in *error when
    // the sizes are out of range or the file cannot be written.
    [[nodiscard]] bool renderToFile(const std::string& path, int outputWidth, int outputHeight,
                                    const ProgressCallback& progress = {}, std::string* error = nullptr);
    // The same render into memory (thumbnails, tests).
    [[nodiscard]] bool renderToImage(int outputWidth, int outputHeight, RenderedImage& image,
                                     const ProgressCallback& progress = {});
    // Copies the bound texture's level 0 into `output` (outputWidth wide,
    // `channels` per pixel, bottom row first) at (x, y); a zero-sized
    // texture copies nothing, and rows or columns that would fall outside
    // the output are cut off.
    static void readTile(bool transparent, RenderedImage& output, int x, int y);

    // The material a mesh of `model` is drawn with, or null (no material,
    // or an index the model does not have).
    static const model::Material* materialOf(const model::Model& model, const model::Mesh& mesh);

private:
    friend class FinalRenderJob;
    PassTimer* passTimer_ = nullptr;

    int renderbufferLimit() const;
    // The meshes of every model for drawModels (mirrored false) or
    // drawReflection (true), with the pass's GL state already set.
    void drawSurfaces(Pass pass, bool mirrored);
    void bindSurfaceTextures(const model::Material& material);
    void drawMeshTriangles(const model::Mesh& mesh) const;
    void enableTangentArrays(const model::Mesh& mesh) const;
    void disableTangentArrays() const;
};

// The program-wide renderer; null before the view makes one and after it is
// destroyed.
Renderer* renderer();
void setRenderer(Renderer* renderer);

}  // namespace render
