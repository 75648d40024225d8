// The 3DS reader: lib3ds 1.3 parses the stream that ThreeDsChunks has
// checked and cleaned; this file turns its records into meshes and materials
// in the file's own order.

#include "model/ModelLoader.h"
#include "model/ReaderSupport.h"
#include "model/ThreeDsChunks.h"
#include "platform/Paths.h"

#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/material.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/vector.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_map>

namespace model {
namespace detail {

// lib3ds_mesh_calculate_normals collects the distinct normals around a
// vertex in a fixed array of 128; a vertex with more faces than that (the
// pole of a fine sphere) overruns it. This is the same computation without
// the limit, summing in the same order, used only for such meshes.
void cornerNormals(Lib3dsMesh* mesh, Lib3dsVector* normals)
{
    std::vector<std::vector<uint32_t>> touching(mesh->points);
    for (uint32_t i = 0; i < mesh->faces; ++i)
        for (int j = 0; j < 3; ++j)
            touching[mesh->faceL[i].points[j]].push_back(i);

    std::unordered_map<uint64_t, std::array<float, 3>> smoothed;
    for (uint32_t i = 0; i < mesh->faces; ++i) {
        const Lib3dsFace& face = mesh->faceL[i];
        for (int j = 0; j < 3; ++j) {
            Lib3dsVector n;
            const uint32_t point = face.points[j];
            if (face.smoothing) {
                const uint64_t key = (uint64_t(point) << 32) | face.smoothing;
                auto cached = smoothed.find(key);
                if (cached != smoothed.end()) {
                    std::memcpy(n, cached->second.data(), sizeof(n));
                } else {
                    lib3ds_vector_zero(n);
                    std::vector<const float*> seen;
                    // lib3ds links each vertex's faces newest first.
                    const std::vector<uint32_t>& list = touching[point];
                    for (auto it = list.rbegin(); it != list.rend(); ++it) {
                        Lib3dsFace& other = mesh->faceL[*it];
                        bool found = std::any_of(seen.begin(), seen.end(), [&](const float* s) {
                            return std::fabs(lib3ds_vector_dot(const_cast<float*>(s), other.normal) - 1.0) < 1e-5;
                        });
                        if (!found && (face.smoothing & other.smoothing)) {
                            lib3ds_vector_add(n, n, other.normal);
                            seen.push_back(other.normal);
                        }
                    }
                    lib3ds_vector_normalize(n);
                    smoothed.emplace(key, std::array<float, 3>{n[0], n[1], n[2]});
                }
            } else {
                lib3ds_vector_copy(n, const_cast<float*>(face.normal));
                lib3ds_vector_normalize(n);
            }
            lib3ds_vector_copy(normals[3 * i + j], n);
        }
    }
}

}  // namespace detail

namespace {

constexpr uint32_t LibraryNormalLimit = 128;

// lib3ds reads from memory: the cleaned stream, never the file itself.
struct MemoryStream {
    const uint8_t* data;
    long size;
    long position;
};

Lib3dsBool streamError(void*) { return LIB3DS_FALSE; }

long streamSeek(void* self, long offset, Lib3dsIoSeek origin)
{
    auto* s = static_cast<MemoryStream*>(self);
    long base = origin == LIB3DS_SEEK_SET ? 0 : origin == LIB3DS_SEEK_CUR ? s->position : s->size;
    if (offset < -base)
        return -1;
    s->position = base + offset;
    return 0;
}

long streamTell(void* self) { return static_cast<MemoryStream*>(self)->position; }

size_t streamRead(void* self, void* buffer, size_t size)
{
    auto* s = static_cast<MemoryStream*>(self);
    if (s->position >= s->size)
        return 0;
    size_t n = std::min(size, static_cast<size_t>(s->size - s->position));
    std::memcpy(buffer, s->data + s->position, n);
    s->position += static_cast<long>(n);
    return n;
}

size_t streamWrite(void*, const void*, size_t) { return 0; }

struct FileRecord {
    Lib3dsFile* file = nullptr;
    ~FileRecord()
    {
        if (file)
            lib3ds_file_free(file);
    }
};

// lib3ds keeps its lists sorted by name (equal names in file order); this
// puts them back into the order the names had in the file.
template <typename T>
bool inFileOrder(T* list, const std::vector<std::string>& names, std::vector<T*>& ordered)
{
    std::unordered_map<std::string, std::deque<T*>> byName;
    size_t count = 0;
    for (T* item = list; item; item = item->next, ++count)
        byName[item->name].push_back(item);
    if (count != names.size())
        return false;
    for (const std::string& name : names) {
        auto& candidates = byName[name];
        if (candidates.empty())
            return false;
        ordered.push_back(candidates.front());
        candidates.pop_front();
    }
    return true;
}

class NodeWalk {
public:
    NodeWalk(Lib3dsFile* file, const std::vector<uint16_t>& fileOrder) : file_(file)
    {
        for (size_t i = 0; i < fileOrder.size(); ++i)
            position_.emplace(fileOrder[i], i);
    }

    void run() { visitSiblings(file_->nodes); }

private:
    // lib3ds sorts siblings by name; the file's order decides here.
    void visitSiblings(Lib3dsNode* first)
    {
        std::vector<Lib3dsNode*> nodes;
        for (Lib3dsNode* node = first; node; node = node->next)
            nodes.push_back(node);
        std::stable_sort(nodes.begin(), nodes.end(),
                         [&](Lib3dsNode* a, Lib3dsNode* b) { return position(a) < position(b); });
        for (Lib3dsNode* node : nodes) {
            visitSiblings(node->childs);
            movePivot(node);
        }
    }

    size_t position(Lib3dsNode* node) const
    {
        auto found = position_.find(node->node_id);
        return found == position_.end() ? position_.size() : found->second;
    }

    // Moves the mesh so that the node's pivot becomes its origin:
    // T = M * Translate(-pivot) * inverse(M), M the mesh's own matrix. A
    // mesh shared by several nodes moves once per node.
    void movePivot(Lib3dsNode* node)
    {
        if (node->type != LIB3DS_OBJECT_NODE || std::strcmp(node->name, "$$$DUMMY") == 0)
            return;
        Lib3dsMesh* mesh = nullptr;
        if (node->data.object.instance[0] != '\0')
            mesh = lib3ds_file_mesh_by_name(file_, node->data.object.instance);
        if (!mesh)
            mesh = lib3ds_file_mesh_by_name(file_, node->name);
        if (!mesh)
            return;
        Lib3dsMatrix inverse;
        lib3ds_matrix_copy(inverse, mesh->matrix);
        if (!lib3ds_matrix_inv(inverse))
            return;   // a singular mesh matrix gives no meaningful pivot move
        Lib3dsMatrix t, shift;
        lib3ds_matrix_copy(t, mesh->matrix);
        lib3ds_matrix_identity(shift);
        for (int a = 0; a < 3; ++a)
            shift[3][a] = -node->data.object.pivot[a];
        lib3ds_matrix_mult(t, shift);
        lib3ds_matrix_mult(t, inverse);
        for (Lib3dsDword i = 0; i < mesh->points; ++i) {
            Lib3dsVector moved;
            lib3ds_vector_transform(moved, t, mesh->pointL[i].pos);
            lib3ds_vector_copy(mesh->pointL[i].pos, moved);
        }
    }

    Lib3dsFile* file_;
    std::unordered_map<uint16_t, size_t> position_;
};

Material convertMaterial(const Lib3dsMaterial& source)
{
    Material material;
    material.name = source.name;
    material.textureFile = source.texture1_map.name;
    for (int c = 0; c < 3; ++c) {
        material.ambient[c] = source.ambient[c];
        material.diffuse[c] = source.diffuse[c];
        material.specular[c] = source.specular[c];
    }
    material.ambient[3] = material.diffuse[3] = material.specular[3] = 1.0f;
    material.shininess = std::clamp(source.shininess * 128.0f, 20.0f, 128.0f);
    material.transparency = 1.0f - source.transparency;
    material.twoSided = source.two_sided ? 1 : 0;
    return material;
}

// One mesh per material the faces use: bucket 0 for faces without one,
// bucket k + 1 for material k, each in face order.
void splitByMaterial(Lib3dsMesh* source, const Lib3dsVector* normals,
                     const std::unordered_map<std::string, int>& materialIndex, size_t materialCount, Model& model)
{
    std::vector<std::vector<uint32_t>> buckets(materialCount + 1);
    for (uint32_t f = 0; f < source->faces; ++f) {
        auto found = materialIndex.find(source->faceL[f].material);
        buckets[found == materialIndex.end() ? 0 : size_t(found->second) + 1].push_back(f);
    }
    const bool textured = source->texels > 0 && source->texelL;
    for (size_t b = 0; b < buckets.size(); ++b) {
        if (buckets[b].empty())
            continue;
        Mesh mesh;
        mesh.materialIndex = static_cast<int>(b) - 1;
        mesh.name = source->name;
        mesh.vertexCount = static_cast<int>(buckets[b].size() * 3);
        for (uint32_t f : buckets[b]) {
            const Lib3dsFace& face = source->faceL[f];
            for (int k = 0; k < 3; ++k) {
                const float* p = source->pointL[face.points[k]].pos;
                mesh.positions.insert(mesh.positions.end(), {p[0], p[1], p[2]});
                const float* n = normals[3 * f + k];
                mesh.normals.insert(mesh.normals.end(), {n[0], n[1], n[2]});
                if (textured) {
                    const float* t = source->texelL[face.points[k]];
                    mesh.texCoords.insert(mesh.texCoords.end(), {t[0], t[1]});
                }
            }
        }
        model.meshes.push_back(std::move(mesh));
    }
}

}  // namespace

bool read3dsData(const uint8_t* data, size_t size, Model& model)
{
    detail::ThreeDsLayout layout;
    if (!detail::sanitise3ds(data, size, layout))
        return false;

    MemoryStream stream{layout.stream.data(), static_cast<long>(layout.stream.size()), 0};
    Lib3dsIo* io = lib3ds_io_new(&stream, streamError, streamSeek, streamTell, streamRead, streamWrite);
    if (!io)
        return false;
    FileRecord record;
    record.file = lib3ds_file_new();
    bool parsed = record.file && lib3ds_file_read(record.file, io);
    lib3ds_io_free(io);
    if (!parsed)
        return false;
    Lib3dsFile* file = record.file;

    std::vector<Lib3dsMesh*> meshes;
    std::vector<Lib3dsMaterial*> materials;
    if (!inFileOrder(file->meshes, layout.meshNames, meshes) ||
        !inFileOrder(file->materials, layout.materialNames, materials))
        return false;

    NodeWalk(file, layout.nodeIds).run();

    // 3DS is z-up, the scene y-up. lib3ds computed the face normals while
    // loading, before the moves above, so they are computed again.
    for (Lib3dsMesh* mesh : meshes) {
        for (Lib3dsDword i = 0; i < mesh->points; ++i) {
            float* p = mesh->pointL[i].pos;
            float y = p[1];
            p[1] = p[2];
            p[2] = -y;
        }
        for (Lib3dsDword f = 0; f < mesh->faces; ++f) {
            Lib3dsFace& face = mesh->faceL[f];
            lib3ds_vector_normal(face.normal, mesh->pointL[face.points[0]].pos, mesh->pointL[face.points[1]].pos,
                                 mesh->pointL[face.points[2]].pos);
        }
    }

    const size_t firstMaterial = model.materials.size();
    std::unordered_map<std::string, int> materialIndex;
    for (size_t i = 0; i < materials.size(); ++i) {
        materialIndex.emplace(materials[i]->name, static_cast<int>(firstMaterial + i));
        model.materials.push_back(convertMaterial(*materials[i]));
    }

    for (size_t m = 0; m < meshes.size(); ++m) {
        Lib3dsMesh* mesh = meshes[m];
        if (mesh->faces == 0)
            continue;
        std::vector<float> storage(size_t(mesh->faces) * 9);
        auto* normals = reinterpret_cast<Lib3dsVector*>(storage.data());
        if (layout.meshMaxValence[m] <= LibraryNormalLimit)
            lib3ds_mesh_calculate_normals(mesh, normals);
        else
            detail::cornerNormals(mesh, normals);
        splitByMaterial(mesh, normals, materialIndex, model.materials.size(), model);
    }

    // Parts without a material still get one of their own to dress.
    for (Mesh& mesh : model.meshes)
        if (mesh.materialIndex < 0) {
            mesh.materialIndex = static_cast<int>(model.materials.size());
            model.materials.emplace_back();
        }
    return true;
}

bool read3dsFile(const std::string& path, Model& model)
{
    std::vector<uint8_t> bytes;
    if (!detail::readFileBytes(platform::toNativePath(path), bytes))
        return false;
    return read3dsData(bytes.data(), bytes.size(), model);
}

}  // namespace model
