#pragma once
// The renderer: the one Scene, and behind a small interface everything that
// draws it: the GLSL programs that give the picture its look, the fixed
// fallback textures, the shadow and final-render framebuffers, and the tiled
// final render to a PNG file.
//
// It never makes a context: whoever owns one (the desktop program's view
// window, the headless renderer, the benchmark, the tests) makes it current,
// then constructs the Renderer, keeps it, and destroys it again while the
// context is still current. Every member function needs that context
// current. There is no program-wide renderer: each owner hands its own to
// whoever needs it.
//
// Where a frame goes: drawFrame draws into whatever the caller has bound,
// with the viewport the caller has set to the frame's size, and binds that
// target again after the passes that draw into framebuffers of their own.

#include "gl/FrameBuffer.h"
#include "gl/ShaderProgram.h"
#include "image/Png.h"
#include "image/Texture.h"
#include "render/FrameState.h"
#include "render/KeptFrame.h"
#include "render/PassTimer.h"
#include "scene/Scene.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace model {
class Mesh;
class Model;
class Material;
}  // namespace model

namespace render {

// Supersampling of the final render in each direction.
constexpr int Supersampling = 8;

// The longer side vector artwork is drawn at for a final render of
// outputWidth x outputHeight: the supersampled image's longer side, which no
// part of the picture can exceed, capped at image::VectorRasterSide.
int vectorArtSide(int outputWidth, int outputHeight);

// Draws again, at `side`, the scene's vector artwork (cover pictures, sphere
// maps, the background) that was drawn smaller. A drawing that fails keeps
// the smaller picture (the reason is on stderr). Needs the GL context.
void redrawVectorArt(scene::Scene& scene, int side);
// The files redrawVectorArt(scene, side) would draw again, each once: a
// program can draw them on another thread first (image::decodePicture with
// image::decodeSides(side)) and hold them while the redraw finds them.
std::vector<std::string> vectorArtToRedraw(scene::Scene& scene, int side);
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

// The background picture covers the frame, its excess cropped equally on
// both sides: the texture coordinates s0..1-s0 and t0..1-t0 span the frame.
void backgroundCrop(int frameWidth, int frameHeight, int imageWidth, int imageHeight, float& s0, float& t0);

// The colour a part is drawn with in the picking image.
using PickingColour = std::function<std::array<unsigned char, 3>(int modelIndex, int materialIndex)>;

enum class Pass { Opaque, Transparent };

class Renderer {
public:
    scene::Scene scene;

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

    // ---- the live view ---------------------------------------------------
    // The view's size changed: the GL viewport and the view's frame.
    void setViewSize(int width, int height);
    // The view's frame into the bound target.
    void drawFrame();
    // What the view's last frame derived (and its size).
    const FrameState& viewFrame() const { return view_; }

    // While the user drags the camera the view may draw a cheaper frame:
    // into a multisampled target it draws with one sample a pixel and
    // copies the result in (a software rasteriser pays for every sample),
    // and a soft shadow (blur 8 and more) is made at half the mask's
    // resolution with a quarter of the blur rounds, which blurs as far in
    // the picture. The frame after the drag ends is full again.
    void setDragging(bool dragging) { dragging_ = dragging; }
    bool dragging() const { return dragging_; }

    // Any frame into the bound target: the view's, a tile of the final
    // render, or one a test sets up. Fills in the frame's derived values.
    void drawFrame(FrameState& frame);

    // The picking image of the view: the target cleared to white, every
    // opaque part flat in colourOf(model index, material index), placed as
    // the last frame placed it, with the view's camera.
    void drawPickingImage(const PickingColour& colourOf);

    // ---- the final render ------------------------------------------------
    // Both run a FinalRenderJob (FinalRenderJob.h) to its end; a program
    // that must stay responsive steps one itself.
    // Renders the scene at outputWidth x outputHeight (each within
    // scene::FinalRenderSizeRange, 1..8192) and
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

    // Times every pass from now on (benchmarks); null stops timing.
    void setPassTimer(PassTimer* timer) { passTimer_ = timer; }

private:
    // The tests look at the objects below through their own accessor.
    friend class RendererTestAccess;
    friend class FinalRenderJob;

    FrameState view_;
    PassTimer* passTimer_ = nullptr;
    bool dragging_ = false;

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
    gl::ShaderProgram depthOnlyProgram;
    // The view's drag frames, one sample a pixel; kept at the view's size.
    gl::FrameBuffer dragBuffer;
    // The view's last full frame, shown again while everything it was
    // drawn from (viewFrameKey) stays the same.
    KeptFrame keptFrame_;
    std::vector<double> frameKey_;

    // Shadow-mask texels x0 <= x < x1, y0 <= y < y1.
    struct MaskRect {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool empty() const { return x0 >= x1 || y0 >= y1; }
    };
    // The blurred shadow mask is kept while what it is made from stays the
    // same (shadowMaskKey): a repaint, a selection, a material colour or a
    // final render's later tiles find it made.
    std::vector<double> shadowKey_;
    bool shadowKept_ = false;
    // The mask fills the lower left maskSize x maskSize texels of the
    // shadow buffers (all of them but while dragging), blurred maskRounds
    // times.
    int maskSize_ = ShadowBufferSize;
    int maskRounds_ = 0;
    MaskRect shadowRegion_;   // where the blurred mask is not clear
    // On a software rasteriser the blur runs on the processor: there each
    // round of the stages is two full draws with a flush between them.
    bool blurOnProcessor_ = false;
    bool drawInPieces_ = false;   // big draws in pieces, each waited for (software rasterisers)

    void buildShadersAndTextures();
    // A drag frame for a multisampled target; false (nothing drawn) when
    // the target has one sample or the buffer cannot be made.
    bool drawDragFrame();
    // Light 0's colours from the scene; the light-model ambient is black.
    void applyLightState();
    // Fixed-function material and current colour of one mesh; enables the
    // stencil test for the selected part when markSelection is true.
    void applyMaterial(const model::Model& model, int modelIndex, int materialIndex, bool markSelection);
    // The material a mesh of `model` is drawn with, or null (no material,
    // or an index the model does not have).
    static const model::Material* materialOf(const model::Model& model, const model::Mesh& mesh);
    int renderbufferLimit() const;

    // ---- the passes of a frame (Frame.cpp) --------------------------------
    void setupCamera(FrameState& frame, bool tiled);
    void setOrthoForTile(const FrameState& frame, double left, double right, double bottom, double top,
                         double zNear, double zFar);
    void drawBackground(const FrameState& frame);
    void drawBackgroundImage(const FrameState& frame);
    void drawFloorGrid();
    void computeReflectedEye(FrameState& frame);
    // The depth of every opaque part, colour writes off, for a pass that
    // then draws with GL_LEQUAL. Its vertices must land exactly where that
    // pass's stages put them: `positions` computes them as they do, null
    // takes the fixed-function transform (the stages that use ftransform()).
    void drawOpaqueDepth(const gl::ShaderProgram* positions);
    // The parts that hide what lies behind them (not transparent), placed
    // and culled as their material asks: draw(modelIndex, mesh). The depth
    // passes and the picking image share it.
    template <typename Draw>
    void forEachOpaquePart(Draw&& draw) const;
    void drawReflection(const FrameState& frame, Pass pass);
    void shadowMaskKey(const FrameState& frame, std::vector<double>& key) const;
    // Everything a frame of the view is drawn from: the scene, every model,
    // part and material with their pictures' revisions, the view and the
    // target it is drawn into.
    void viewFrameKey(std::vector<double>& key) const;
    MaskRect shadowSilhouetteBounds(const FrameState& frame, int maskSize) const;
    // Dragging, and a blur soft enough that half the resolution keeps its
    // look and saves time worth having.
    bool halfShadowMask() const { return dragging_ && scene.shadowBlurCount >= 8; }
    void updateShadowMask(FrameState& frame);
    void renderShadowMask(FrameState& frame);
    void blurShadowMask(const MaskRect& silhouette);
    void blurShadowMaskOnProcessor(const MaskRect& silhouette);
    void drawShadow(const FrameState& frame);
    void drawSelectionBox(const FrameState& frame);
    void drawModels(const FrameState& frame, Pass pass);
    void drawSelectionOutline(const FrameState& frame);
    void drawAspectBars(const FrameState& frame);

    // The meshes of every model for drawModels (mirrored false) or
    // drawReflection (true), with the pass's GL state already set.
    void drawSurfaces(const FrameState& frame, Pass pass, bool mirrored);
    void bindSurfaceTextures(const model::Material& material);
    // The arrays a draw of a mesh reads besides positions (their client
    // states enabled by the caller).
    enum MeshArrays : unsigned { PositionsOnly = 0, WithNormals = 1, WithTexCoords = 2, WithTangentFrame = 4 };
    // GL_TRIANGLES of every chunk of the mesh's buffers, each with its own
    // array pointers; leaves a buffer bound.
    void drawMeshTriangles(const model::Mesh& mesh, unsigned arrays = PositionsOnly) const;
    // Meshes that have got a picture since their upload get the texturing
    // arrays in their buffers, whichever road the picture came by.
    void readyTexturedBuffers();
    void enableTangentArrays() const;
    void disableTangentArrays() const;
};

}  // namespace render
