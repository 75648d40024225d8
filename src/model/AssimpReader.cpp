// Every model format without a reader of its own goes through Assimp's plain
// function interface.

#include "model/ModelLoader.h"
#include "platform/Paths.h"

#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <mutex>

namespace model {
namespace {

// The real-time preset at its best quality less the steps that change
// nothing we draw. Every triangle is unrolled into three vertices of its own
// here, drawn from one vertex array, and prepare() makes the tangents, so
// these only cost time and memory (for a model of a million triangles over
// half the import's time and twice its memory):
// - joining identical vertices, and ordering triangles for the vertex cache
//   that goes with them: only indexed meshes gain;
// - Assimp's tangent space: ours replaces it;
// - splitting large meshes: it keeps index lists small and here only makes
//   more draw calls (a million-triangle sphere came in four parts, and
//   mesh optimisation then spent as long again trying to join them).
// What remains: triangulation, smooth normals, limited bone weights,
// validation, redundant materials, sort by primitive type, degenerates
// (which also settles the primitive types that addNode checks), invalid
// data, UV generation, instances, mesh optimisation.
constexpr unsigned ImportFlags =
    aiProcessPreset_TargetRealtime_MaxQuality & ~unsigned(aiProcess_JoinIdenticalVertices |
                                                          aiProcess_ImproveCacheLocality |
                                                          aiProcess_CalcTangentSpace | aiProcess_SplitLargeMeshes);
static_assert(ImportFlags == 0x379648);

// v <- the upper-left 3 x 3 part of m times v. Assimp matrices are row-major
// and act on column vectors.
void apply3x3(const aiMatrix4x4& m, float* v)
{
    float x = v[0], y = v[1], z = v[2];
    v[0] = m.a1 * x + m.a2 * y + m.a3 * z;
    v[1] = m.b1 * x + m.b2 * y + m.b3 * z;
    v[2] = m.c1 * x + m.c2 * y + m.c3 * z;
}

Mesh convertMesh(const aiMesh& source, const aiMatrix4x4& placement)
{
    Mesh mesh;
    mesh.materialIndex = static_cast<int>(source.mMaterialIndex);
    const bool hasTexCoords = source.mTextureCoords[0] != nullptr && source.mNumVertices > 0;
    // Room for every corner at once: growing by doubling would copy the
    // arrays of a big model several times over and hold twice its size.
    const size_t corners = size_t(source.mNumFaces) * 3;
    mesh.positions.reserve(corners * 3);
    mesh.normals.reserve(corners * 3);
    if (hasTexCoords)
        mesh.texCoords.reserve(corners * 2);
    for (unsigned f = 0; f < source.mNumFaces; ++f) {
        const aiFace& face = source.mFaces[f];
        // Triangulation leaves only triangles; anything else (or an index
        // past the vertex list) is dropped rather than drawn from garbage.
        if (face.mNumIndices != 3)
            continue;
        bool valid = true;
        for (int k = 0; k < 3; ++k)
            valid = valid && face.mIndices[k] < source.mNumVertices;
        if (!valid)
            continue;
        for (int k = 0; k < 3; ++k) {
            unsigned i = face.mIndices[k];
            const aiVector3D& p = source.mVertices[i];
            mesh.positions.insert(mesh.positions.end(), {p.x, p.y, p.z});
            if (source.mNormals) {
                const aiVector3D& n = source.mNormals[i];
                mesh.normals.insert(mesh.normals.end(), {n.x, n.y, n.z});
            } else {
                mesh.normals.insert(mesh.normals.end(), {0.0f, 0.0f, 0.0f});
            }
            if (hasTexCoords) {
                const aiVector3D& t = source.mTextureCoords[0][i];
                mesh.texCoords.insert(mesh.texCoords.end(), {t.x, t.y});
            }
        }
    }
    mesh.vertexCount = static_cast<int>(mesh.positions.size() / 3);
    // Rotation and scale of the node path only: the translations are left
    // out, and the normals keep whatever length the scale gives them.
    for (size_t i = 0; i < mesh.positions.size(); i += 3) {
        apply3x3(placement, &mesh.positions[i]);
        apply3x3(placement, &mesh.normals[i]);
    }
    return mesh;
}

void addNode(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent, Model& model)
{
    aiMatrix4x4 placement = parent;
    aiMultiplyMatrix4(&placement, &node.mTransformation);
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
        if (node.mMeshes[i] >= scene.mNumMeshes)
            continue;
        const aiMesh* source = scene.mMeshes[node.mMeshes[i]];
        if (source && source->mPrimitiveTypes == aiPrimitiveType_TRIANGLE)
            model.meshes.push_back(convertMesh(*source, placement));
    }
    for (unsigned c = 0; c < node.mNumChildren; ++c)
        if (node.mChildren[c])
            addNode(scene, *node.mChildren[c], placement, model);
}

Material convertMaterial(const aiMaterial* source)
{
    Material material;
    // Some importers (ASE) hand over NaN for a colour the file leaves out;
    // such a colour keeps its default.
    auto readColour = [source](const char* key, unsigned type, unsigned index, float out[4]) {
        aiColor4D c;
        if (aiGetMaterialColor(source, key, type, index, &c) == aiReturn_SUCCESS && std::isfinite(c.r) &&
            std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a)) {
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
            out[3] = c.a;
        }
    };
    readColour(AI_MATKEY_COLOR_AMBIENT, material.ambient);
    readColour(AI_MATKEY_COLOR_DIFFUSE, material.diffuse);
    readColour(AI_MATKEY_COLOR_SPECULAR, material.specular);

    int twoSided = 1;
    unsigned count = 1;
    if (aiGetMaterialIntegerArray(source, AI_MATKEY_TWOSIDED, &twoSided, &count) == aiReturn_SUCCESS && twoSided == 0)
        material.twoSided = 0;

    float shininess = 0, strength = 0;
    count = 1;
    bool haveShininess = aiGetMaterialFloatArray(source, AI_MATKEY_SHININESS, &shininess, &count) == aiReturn_SUCCESS;
    count = 1;
    bool haveStrength =
        aiGetMaterialFloatArray(source, AI_MATKEY_SHININESS_STRENGTH, &strength, &count) == aiReturn_SUCCESS;
    if (haveShininess && haveStrength)
        material.shininess = shininess * strength;

    aiString file;
    if (aiGetMaterialTexture(source, aiTextureType_DIFFUSE, 0, &file, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr) == aiReturn_SUCCESS)
        material.textureFile.assign(file.data, file.length);

    float opacity = 1;
    count = 1;
    if (aiGetMaterialFloatArray(source, AI_MATKEY_OPACITY, &opacity, &count) == aiReturn_SUCCESS)
        material.transparency = opacity;
    return material;
}

}  // namespace

bool importWithAssimp(const std::string& path, Model& model)
{
    // Assimp's C interface keeps the last error in one string for the whole
    // process; imports from two threads (a file read ahead while a preset
    // loads) take turns.
    static std::mutex importing;
    std::lock_guard<std::mutex> turn(importing);
    const aiScene* scene = aiImportFile(platform::toNativePath(path).c_str(), ImportFlags);
    if (!scene)
        return false;
    if (scene->mRootNode) {
        aiMatrix4x4 start;
        aiIdentityMatrix4(&start);
        addNode(*scene, *scene->mRootNode, start, model);
    }
    for (unsigned i = 0; i < scene->mNumMaterials; ++i)
        model.materials.push_back(convertMaterial(scene->mMaterials[i]));
    aiReleaseImport(scene);
    return true;
}

}  // namespace model
