#pragma once
// A model standing in the scene: its parts, their materials, its placement
// and its boxes. Every loader fills an empty Model and then calls prepare().

#include "model/Material.h"
#include "model/Mesh.h"

#include <functional>
#include <string>
#include <vector>

namespace model {

class Model {
public:
    std::vector<Material> materials;   // indexed by Mesh::materialIndex
    std::vector<Mesh> meshes;          // drawn in order
    std::string path;                  // model file; empty for text models
    std::string modelFont;             // text models: font face or font-model folder
    std::string modelText;             // non-empty marks a text model
    std::string shape;                 // non-empty marks a shape: its canonical "kind:name=value,..."
    int fontWeight = 400;
    bool fontSystem = false;
    bool fontItalic = false;
    float fontExtrusion = 1.0f;
    float boundsMin[3] = {0, 0, 0};
    float boundsMax[3] = {0, 0, 0};
    float worldMin[3] = {0, 0, 0};
    float worldMax[3] = {0, 0, 0};
    float rotateX = 0, rotateY = 0, rotateZ = 0;
    float translateX = 0, translateY = 0, translateZ = 0;
    float scaleX = 1, scaleY = 1, scaleZ = 1;
    float floorLift = 0;
    float modelMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float modelViewMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    Model() = default;
    ~Model();   // prints "unloading model"
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Textures named by the file, tangents (for meshes drawn textured),
    // bounds, normalise, model matrix, world bounds, vertex buffers, in that
    // order. `afterStep`, when given,
    // hears the name of each of the four stages as it ends: "textures",
    // "tangents", "normalisation" (bounds to world bounds), "upload".
    void prepare(const std::function<void(const char* stage)>& afterStep = {});
    // prepare() in two halves, the same model in the end: the geometry on
    // any thread (tangents to world bounds), then with the GL context
    // current the textures and the vertex buffers (at once, or in steps
    // with StagedFinish).
    void prepareWithoutGl();
    void finishPrepare();
    void loadMaterialTextures(const std::string& folder);
    // The file loadMaterialTextures loads a material's texture from.
    static std::string textureFileOf(const Material& material, const std::string& folder);
    void computeTangents();
    void computeBounds();
    void normalise();
    // m <- m * T(translate + floorLift) * S * Rx * Ry * Rz
    void computeModelMatrix(float m[16]) const;
    void computeWorldBounds();
    // Every mesh's vertex buffer, tangents made for it when missing; the
    // meshes keep positions, normals and texture coordinates, not tangents.
    // The texturing arrays go into the buffers of meshes drawn textured only.
    void uploadBuffers();
    void uploadMesh(Mesh& mesh);
    // Texture coordinates and a loaded picture: the mesh is drawn textured.
    bool drawsTextured(const Mesh& mesh) const;
    // Uploads again the meshes that have got a picture since their buffer
    // was made without the texturing arrays; true when one was.
    bool readyTexturedBuffers();
    void buildNormalMaps();
    // The copy made by paste: placement, bounds, text fields, deep copies of
    // the meshes (uploaded) and materials (textures loaded again), normal maps.
    void copyFrom(const Model& source);

private:
    friend class StagedFinish;
    // Bounds, normalise, model matrix, world bounds.
    void placeInWorld();
    // One chunk of a mesh's buffers; the tangent frame a mesh does not hold
    // is made for the chunk alone.
    void storeMeshChunk(Mesh& mesh, int chunk);
    // The frame a mesh held is dropped once in its buffers.
    void finishMeshBuffer(Mesh& mesh);
};

// Model::finishPrepare spread over several calls, for a program that paints
// between them: the first call loads the textures, every call stores whole
// chunks of the vertex buffers, in order, until it has stored `bytes` (at
// least one chunk). Drawing the model before step() has said true would
// find buffers missing; dropping it meanwhile leaves nothing behind (its
// meshes delete their buffers).
class StagedFinish {
public:
    explicit StagedFinish(Model& model) : m_model(model) {}
    // True once the model is as finishPrepare leaves it.
    bool step(size_t bytes);

private:
    Model& m_model;
    bool m_texturesLoaded = false;
    size_t m_mesh = 0;   // the mesh being stored
    int m_chunk = 0;     // its next chunk
};

// m <- m * R(angle, axis), R as glRotatef builds it; the axis is normalised
// with fastInverseSqrt, so the result is not exactly orthonormal.
void rotateMatrix(float m[16], float angleDegrees, float x, float y, float z);

// One Newton step from the magic constant 0x5F375A86; for x = 1 it gives
// about 0.99831. Its numbers are part of every picture.
float fastInverseSqrt(float x);

}  // namespace model
