#include "model/Model.h"

#include "gl/NormalMap.h"
#include "gl/ShaderProgram.h"
#include "platform/Messages.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace model {
namespace {

constexpr float Huge = 3.4028235e38f;

void identity(float m[16])
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// m <- m * r, both column-major.
void multiply(float m[16], const float r[16])
{
    float out[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m[k * 4 + row] * r[c * 4 + k];
            out[c * 4 + row] = sum;
        }
    std::memcpy(m, out, sizeof(out));
}

void translate(float m[16], float x, float y, float z)
{
    float t[16];
    identity(t);
    t[12] = x;
    t[13] = y;
    t[14] = z;
    multiply(m, t);
}

void scale(float m[16], float x, float y, float z)
{
    float s[16];
    identity(s);
    s[0] = x;
    s[5] = y;
    s[10] = z;
    multiply(m, s);
}

// The placement without the translation: S * Rx * Ry * Rz.
void applyScaleAndRotation(const Model& model, float m[16])
{
    scale(m, model.scaleX, model.scaleY, model.scaleZ);
    rotateMatrix(m, model.rotateX, 1, 0, 0);
    rotateMatrix(m, model.rotateY, 0, 1, 0);
    rotateMatrix(m, model.rotateZ, 0, 0, 1);
}

void normaliseInPlace(float v[3])
{
    float lengthSquared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // A near-degenerate triangle can give a vector too long to square; its
    // direction is meaningless, so it becomes the zero vector instead of NaN.
    if (!std::isfinite(lengthSquared)) {
        v[0] = v[1] = v[2] = 0;
        return;
    }
    float r = fastInverseSqrt(lengthSquared);
    v[0] *= r;
    v[1] *= r;
    v[2] *= r;
}

bool canMakeTangentFrame(const Mesh& mesh)
{
    const size_t n = static_cast<size_t>(mesh.vertexCount);
    return mesh.texCoords.size() >= n * 2 && mesh.positions.size() >= n * 3 && mesh.normals.size() >= n * 3;
}

// The tangent and bitangent of the vertices [first, first + count) of a
// textured mesh (whole triangles), from its positions, normals and texture
// coordinates, count x 3 floats each. Each triangle's frame is its own, so
// a range gives what the whole mesh gives for it.
void makeTangentFrame(const Mesh& mesh, size_t first, size_t count, float* bitangents, float* tangents)
{
    if (!canMakeTangentFrame(mesh) || first + count > size_t(mesh.vertexCount))
        return;
    const size_t n = count;
    const float* p = mesh.positions.data() + 3 * first;
    const float* uv = mesh.texCoords.data() + 2 * first;
    const float* normals = mesh.normals.data() + 3 * first;
    for (size_t k = 0; k + 2 < n; k += 3) {
        const float* p0 = p + 3 * k;
        const float* p1 = p0 + 3;
        const float* p2 = p0 + 6;
        float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        float ds1 = uv[2 * k + 2] - uv[2 * k];
        float dt1 = uv[2 * k + 3] - uv[2 * k + 1];
        float ds2 = uv[2 * k + 4] - uv[2 * k];
        float dt2 = uv[2 * k + 5] - uv[2 * k + 1];
        float det = dt2 * ds1 - ds2 * dt1;
        float r = det == 0.0f ? 0.0f : 1.0f / det;
        float t[3];
        for (int a = 0; a < 3; ++a)
            t[a] = (dt2 * e1[a] - dt1 * e2[a]) * r;
        normaliseInPlace(t);
        for (size_t v = 0; v < 3; ++v)
            std::memcpy(tangents + 3 * (k + v), t, sizeof(t));
    }
    for (size_t v = 0; v < n; ++v) {
        const float* nrm = normals + 3 * v;
        float* t = tangents + 3 * v;
        float d = nrm[0] * t[0] + nrm[1] * t[1] + nrm[2] * t[2];
        float tp[3] = {t[0] - nrm[0] * d, t[1] - nrm[1] * d, t[2] - nrm[2] * d};
        normaliseInPlace(tp);
        std::memcpy(t, tp, sizeof(tp));
        float b[3] = {nrm[1] * tp[2] - nrm[2] * tp[1], nrm[2] * tp[0] - nrm[0] * tp[2],
                      nrm[0] * tp[1] - nrm[1] * tp[0]};
        normaliseInPlace(b);
        std::memcpy(bitangents + 3 * v, b, sizeof(b));
    }
}

// The frame in arrays of the mesh's own, unless it has them.
void computeMeshTangents(Mesh& mesh)
{
    const size_t n = static_cast<size_t>(mesh.vertexCount);
    if (!canMakeTangentFrame(mesh) || (mesh.tangents.size() >= n * 3 && mesh.bitangents.size() >= n * 3))
        return;
    mesh.tangents.assign(n * 3, 0.0f);
    mesh.bitangents.assign(n * 3, 0.0f);
    makeTangentFrame(mesh, 0, n, mesh.bitangents.data(), mesh.tangents.data());
}

}  // namespace

float fastInverseSqrt(float x)
{
    uint32_t i;
    std::memcpy(&i, &x, sizeof(i));
    i = 0x5F375A86u - (i >> 1);
    float y;
    std::memcpy(&y, &i, sizeof(y));
    return y * (1.5f - 0.5f * x * y * y);
}

void rotateMatrix(float m[16], float angleDegrees, float x, float y, float z)
{
    float radians = angleDegrees * 3.1415927f / 180.0f;
    float c = std::cos(radians);
    float s = std::sin(radians);
    float r = fastInverseSqrt(x * x + y * y + z * z);
    x *= r;
    y *= r;
    z *= r;
    float t = 1.0f - c;
    float rot[16] = {x * x * t + c,     y * x * t + z * s, x * z * t - y * s, 0,
                     x * y * t - z * s, y * y * t + c,     y * z * t + x * s, 0,
                     x * z * t + y * s, y * z * t - x * s, z * z * t + c,     0,
                     0,                 0,                 0,                 1};
    multiply(m, rot);
}

Model::~Model()
{
    platform::consoleLine("unloading model");
    meshes.clear();
    materials.clear();
}

void Model::prepare(const std::function<void(const char* stage)>& afterStep)
{
    auto ended = [&](const char* stage) {
        if (afterStep)
            afterStep(stage);
    };
    loadMaterialTextures(platform::folderOf(path));
    ended("textures");
    // Before normalisation, so that a model's own pictures get the frame
    // its file's coordinates give; a picture set later gets it from the
    // normalised ones.
    for (Mesh& mesh : meshes)
        if (drawsTextured(mesh))
            computeMeshTangents(mesh);
    ended("tangents");
    placeInWorld();
    ended("normalisation");
    uploadBuffers();
    ended("upload");
}

void Model::prepareWithoutGl()
{
    computeTangents();
    placeInWorld();
}

void Model::finishPrepare() { (void)StagedFinish(*this).step(SIZE_MAX); }

bool StagedFinish::step(size_t bytes)
{
    if (!m_texturesLoaded) {
        m_model.loadMaterialTextures(platform::folderOf(m_model.path));
        m_texturesLoaded = true;
    }
    // Whole chunks, at least one a call.
    size_t stored = 0;
    for (; m_mesh < m_model.meshes.size(); ++m_mesh, m_chunk = 0) {
        Mesh& mesh = m_model.meshes[m_mesh];
        if (mesh.chunkCount() == 0)
            mesh.createBuffer(false);   // nothing to draw: the old buffers go
        for (; m_chunk < mesh.chunkCount(); ++m_chunk) {
            if (stored > 0 && stored >= bytes)
                return false;
            if (m_chunk == 0)
                mesh.createBuffer(m_model.drawsTextured(mesh));
            m_model.storeMeshChunk(mesh, m_chunk);
            stored += mesh.chunkSize(mesh.texturedBuffer, m_chunk);
        }
        m_model.finishMeshBuffer(mesh);
    }
    return true;
}

void Model::placeInWorld()
{
    computeBounds();
    normalise();
    identity(modelMatrix);
    computeModelMatrix(modelMatrix);
    computeWorldBounds();
}

void Model::loadMaterialTextures(const std::string& folder)
{
    for (Material& material : materials)
        if (!material.textureFile.empty())
            (void)material.texture.loadFromFile(textureFileOf(material, folder));
}

std::string Model::textureFileOf(const Material& material, const std::string& folder)
{
    // A model given without a folder looks its textures up beside itself,
    // i.e. relative to where it was opened from.
    return folder.empty() ? material.textureFile : folder + "\\" + material.textureFile;
}

void Model::computeTangents()
{
    for (Mesh& mesh : meshes)
        computeMeshTangents(mesh);
}

bool Model::drawsTextured(const Mesh& mesh) const
{
    // Short texture coordinates never reach the buffer, so such a mesh
    // would be uploaded again at every frame.
    return mesh.vertexCount > 0 && mesh.texCoords.size() >= size_t(mesh.vertexCount) * 2 && mesh.materialIndex >= 0 &&
           size_t(mesh.materialIndex) < materials.size() && materials[size_t(mesh.materialIndex)].texture.loaded;
}

void Model::computeBounds()
{
    for (int a = 0; a < 3; ++a) {
        boundsMin[a] = Huge;
        boundsMax[a] = -Huge;
    }
    bool any = false;
    for (const Mesh& mesh : meshes) {
        const size_t count = std::min(mesh.positions.size() / 3, static_cast<size_t>(std::max(mesh.vertexCount, 0)));
        for (size_t v = 0; v < count; ++v) {
            const float* p = mesh.positions.data() + 3 * v;
            for (int a = 0; a < 3; ++a) {
                boundsMin[a] = std::min(boundsMin[a], p[a]);
                boundsMax[a] = std::max(boundsMax[a], p[a]);
            }
            any = true;
        }
    }
    // Without a single vertex the model gets an empty box at the origin
    // rather than the untouched +-3.4e38, which normalise would turn into
    // non-finite numbers.
    if (!any)
        for (int a = 0; a < 3; ++a)
            boundsMin[a] = boundsMax[a] = 0;
}

void Model::normalise()
{
    float mid[3];
    float largest = 0;
    for (int a = 0; a < 3; ++a) {
        mid[a] = (boundsMin[a] + boundsMax[a]) / 2;
        largest = std::max(largest, boundsMax[a] - boundsMin[a]);
    }
    // A model that is a single point has no size to fit; dividing by zero
    // would leave nothing but NaN behind, so it is only centred.
    float s = (largest > 0 && std::isfinite(largest)) ? 2 / largest : 1.0f;
    for (Mesh& mesh : meshes)
        for (size_t i = 0; i + 2 < mesh.positions.size(); i += 3)
            for (int a = 0; a < 3; ++a)
                mesh.positions[i + a] = (mesh.positions[i + a] - mid[a]) * s;
    for (int a = 0; a < 3; ++a) {
        boundsMin[a] = (boundsMin[a] - mid[a]) * s;
        boundsMax[a] = (boundsMax[a] - mid[a]) * s;
    }
    if (boundsMin[1] > -1) {
        float d = -1 - boundsMin[1];
        for (Mesh& mesh : meshes)
            for (size_t i = 1; i < mesh.positions.size(); i += 3)
                mesh.positions[i] += d;
        boundsMin[1] += d;
        boundsMax[1] += d;
    }
}

void Model::computeModelMatrix(float m[16]) const
{
    translate(m, translateX, translateY + floorLift, translateZ);
    applyScaleAndRotation(*this, m);
}

void Model::computeWorldBounds()
{
    float r[16];
    identity(r);
    applyScaleAndRotation(*this, r);
    float lo[3] = {Huge, Huge, Huge};
    float hi[3] = {-Huge, -Huge, -Huge};
    bool any = false;
    for (const Mesh& mesh : meshes)
        for (size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
            const float* p = mesh.positions.data() + i;
            for (int a = 0; a < 3; ++a) {
                float q = r[a] * p[0] + r[4 + a] * p[1] + r[8 + a] * p[2];
                lo[a] = std::min(lo[a], q);
                hi[a] = std::max(hi[a], q);
            }
            any = true;
        }
    if (!any)
        for (int a = 0; a < 3; ++a)
            lo[a] = hi[a] = 0;
    floorLift = any ? -1 - lo[1] : 0.0f;
    const float offset[3] = {translateX, translateY, translateZ};
    for (int a = 0; a < 3; ++a) {
        worldMin[a] = lo[a] + offset[a];
        worldMax[a] = hi[a] + offset[a];
        if (worldMax[a] - worldMin[a] <= 0)
            worldMax[a] += 0.01f;
    }
    worldMin[1] += floorLift;
    worldMax[1] += floorLift;
}

void Model::uploadBuffers()
{
    for (Mesh& mesh : meshes)
        uploadMesh(mesh);
}

void Model::uploadMesh(Mesh& mesh)
{
    // Tangents and bitangents are made from the other arrays for the vertex
    // buffer alone and are not kept beside it: with the texture coordinates
    // they are four sevenths of a textured mesh's buffer. A mesh drawn
    // without a picture reads none of the three, so its buffer goes without
    // them until it gets one (readyTexturedBuffers).
    mesh.createBuffer(drawsTextured(mesh));
    for (int c = 0; c < mesh.chunkCount(); ++c)
        storeMeshChunk(mesh, c);
    finishMeshBuffer(mesh);
}

void Model::storeMeshChunk(Mesh& mesh, int chunk)
{
    mesh.storeChunk(chunk, [&mesh](const Mesh::Chunk& c, float* bitangents, float* tangents) {
        makeTangentFrame(mesh, size_t(c.first), size_t(c.count), bitangents, tangents);
    });
}

void Model::finishMeshBuffer(Mesh& mesh)
{
    std::vector<float>().swap(mesh.tangents);
    std::vector<float>().swap(mesh.bitangents);
}

bool Model::readyTexturedBuffers()
{
    bool changed = false;
    for (Mesh& mesh : meshes)
        if (mesh.vertexBuffer != 0 && !mesh.texturedBuffer && drawsTextured(mesh)) {
            uploadMesh(mesh);
            changed = true;
        }
    return changed;
}

void Model::buildNormalMaps()
{
    gl::ShaderProgram program;
    if (!gl::buildNormalMapProgram(program))
        return;
    for (Material& material : materials) {
        const image::Texture& depth = material.depthTexture;
        if (!depth.loaded || material.normalMap.framebuffer != 0 || depth.width <= 0 || depth.height <= 0)
            continue;
        gl::renderNormalMap(program, depth.textureId, depth.width, depth.height, material.normalMap);
    }
    program.release();
}

void Model::copyFrom(const Model& source)
{
    rotateX = source.rotateX;
    rotateY = source.rotateY;
    rotateZ = source.rotateZ;
    translateX = source.translateX;
    translateY = source.translateY;
    translateZ = source.translateZ;
    scaleX = source.scaleX;
    scaleY = source.scaleY;
    scaleZ = source.scaleZ;
    std::memcpy(boundsMin, source.boundsMin, sizeof(boundsMin));
    std::memcpy(boundsMax, source.boundsMax, sizeof(boundsMax));
    std::memcpy(worldMin, source.worldMin, sizeof(worldMin));
    std::memcpy(worldMax, source.worldMax, sizeof(worldMax));
    floorLift = source.floorLift;
    path = source.path;
    modelFont = source.modelFont;
    modelText = source.modelText;
    shape = source.shape;
    fontWeight = source.fontWeight;
    fontSystem = source.fontSystem;
    fontItalic = source.fontItalic;
    fontExtrusion = source.fontExtrusion;

    for (const Mesh& from : source.meshes) {
        meshes.emplace_back();
        meshes.back().copyFrom(from);
    }
    const size_t first = materials.size();
    for (size_t i = 0; i < source.materials.size(); ++i)
        materials.emplace_back();
    for (size_t i = 0; i < source.materials.size(); ++i)
        materials[first + i].assignFrom(source.materials[i]);
    // After the materials: whether a mesh is drawn textured decides its buffer.
    uploadBuffers();
    buildNormalMaps();
}

}  // namespace model
