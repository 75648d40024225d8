/*
 * Builds a 3DS scene in memory from a Model, saves it, then loads the saved file again and
 * compares its contents. write3ds adds the materials first, then cuts each mesh into runs of faces
 * that fit 16-bit indices; each run becomes a mesh with its own points and a keyframer node of the
 * same name. Faces refer to materials by name, so both sides shorten names through copyName.
 */
#include "Writer3ds.h"

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/quat.h>
#include <lib3ds/vector.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace modelgen {

namespace {

// Face and point indices of a 3DS mesh are 16 bits wide.
constexpr size_t MaxPoints = 65000;

// lib3ds_file_free also releases the materials, meshes and nodes inserted into the file. The make
// functions therefore return plain pointers, which must not be freed once they are inserted.
struct FileDeleter {
    void operator()(Lib3dsFile* f) const { lib3ds_file_free(f); }
};
using FilePtr = std::unique_ptr<Lib3dsFile, FileDeleter>;

// Names longer than 63 characters are cut. The cleared buffer supplies the terminator, which
// strncpy leaves out when the source fills the space.
void copyName(char (&dst)[64], const std::string& src) {
    std::memset(dst, 0, sizeof dst);
    std::strncpy(dst, src.c_str(), sizeof dst - 1);
}

void setColour(Lib3dsRgba dst, const float src[3]) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    dst[3] = 1.0f;
}

Lib3dsMaterial* makeMaterial(const MaterialLook& look) {
    Lib3dsMaterial* m = lib3ds_material_new();
    copyName(m->name, look.name);
    setColour(m->ambient, look.ambient);
    setColour(m->diffuse, look.diffuse);
    setColour(m->specular, look.specular);
    m->shininess = look.shininess;
    m->shin_strength = 1.0f;
    m->transparency = look.transparency;
    m->two_sided = look.twoSided ? LIB3DS_TRUE : LIB3DS_FALSE;
    m->shading = LIB3DS_PHONG;
    // The texture name must be set on the look before write3ds runs; an empty one leaves the
    // material without a map.
    if (!look.textureFile.empty()) {
        copyName(m->texture1_map.name, look.textureFile);
        m->texture1_map.percent = 1.0f;
    }
    return m;
}

// A quarter turn about x: (1, 2, 3) becomes (1, -3, 2). It is a rotation and not a mirroring, so
// the winding of the faces stays valid.
void toFile(const V3& p, Lib3dsVector out) {
    out[0] = float(p.x);
    out[1] = float(-p.z);
    out[2] = float(p.y);
}

// One 3DS mesh from a run of faces of `mesh`, with the points they use.
Lib3dsMesh* makeMesh(const Mesh& mesh, size_t firstFace, size_t lastFace, const std::string& name) {
    // local gives each used point its index within this part, and order lists the same points the
    // other way round. Faces (10, 12, 11) and (12, 10, 15) give order 10, 12, 11, 15, so the
    // second face is stored as (1, 0, 3).
    std::map<uint32_t, uint32_t> local;
    std::vector<uint32_t> order;
    for (size_t f = firstFace; f < lastFace; ++f) {
        for (uint32_t i : {mesh.faces[f].a, mesh.faces[f].b, mesh.faces[f].c}) {
            if (local.emplace(i, uint32_t(order.size())).second)
                order.push_back(i);
        }
    }
    Lib3dsMesh* m = lib3ds_mesh_new(name.c_str());
    lib3ds_matrix_identity(m->matrix);
    lib3ds_mesh_new_point_list(m, Lib3dsDword(order.size()));
    // One texture coordinate per point, with the same index; verify rejects a file where the two
    // counts differ. The source mesh must have a uv for each position it uses.
    lib3ds_mesh_new_texel_list(m, Lib3dsDword(order.size()));
    lib3ds_mesh_new_face_list(m, Lib3dsDword(lastFace - firstFace));
    // Rounding leaves some coordinates a hair outside the image, where a
    // repeating texture would pick up the opposite edge.
    auto tidy = [](double v) { return float(std::fabs(v) < 1e-6 ? 0.0 : std::fabs(v - 1) < 1e-6 ? 1.0 : v); };
    for (size_t k = 0; k < order.size(); ++k) {
        toFile(mesh.positions[order[k]], m->pointL[k].pos);
        m->texelL[k][0] = tidy(mesh.uvs[order[k]].x);
        m->texelL[k][1] = tidy(mesh.uvs[order[k]].y);
    }
    for (size_t f = firstFace; f < lastFace; ++f) {
        const Face& src = mesh.faces[f];
        Lib3dsFace& dst = m->faceL[f - firstFace];
        copyName(dst.material, mesh.material);
        // The narrowing loses nothing, because write3ds passes runs of at most MaxPoints points,
        // making 64999 the highest index.
        dst.points[0] = Lib3dsWord(local[src.a]);
        dst.points[1] = Lib3dsWord(local[src.b]);
        dst.points[2] = Lib3dsWord(local[src.c]);
        dst.flags = LIB3DS_FACE_FLAG_VIS_AB | LIB3DS_FACE_FLAG_VIS_BC | LIB3DS_FACE_FLAG_VIS_AC;
        dst.smoothing = src.smoothing;
        // Computed from the points already turned into the file's frame, so the point loop has to
        // come first.
        lib3ds_vector_normal(dst.normal, m->pointL[dst.points[0]].pos, m->pointL[dst.points[1]].pos,
                             m->pointL[dst.points[2]].pos);
    }
    return m;
}

// A node without keys evaluates to a zero scale, so each track gets one key.
Lib3dsNode* makeNode(const std::string& name, Lib3dsWord id) {
    Lib3dsNode* node = lib3ds_node_new_object();
    copyName(node->name, name);
    node->node_id = id;
    node->parent_id = LIB3DS_NO_PARENT;
    Lib3dsObjectData& d = node->data.object;
    Lib3dsLin3Key* pos = lib3ds_lin3_key_new();
    pos->tcb.frame = 0;
    lib3ds_lin3_track_insert(&d.pos_track, pos);
    Lib3dsQuatKey* rot = lib3ds_quat_key_new();
    rot->tcb.frame = 0;
    // The angle is zero, so the axis has no effect on the result; it only has to be a proper
    // direction.
    rot->axis[2] = 1.0f;
    rot->angle = 0.0f;
    lib3ds_quat_identity(rot->q);
    lib3ds_quat_track_insert(&d.rot_track, rot);
    Lib3dsLin3Key* scl = lib3ds_lin3_key_new();
    scl->tcb.frame = 0;
    scl->value[0] = scl->value[1] = scl->value[2] = 1.0f;
    lib3ds_lin3_track_insert(&d.scl_track, scl);
    return node;
}

// The first part keeps the plain name and later ones are numbered from 2: "gold foil" with part 1
// gives "gold_foil.2". Stopping at 60 characters keeps copyName from cutting further, so node and
// mesh names agree.
std::string meshName(const std::string& material, int part) {
    std::string name;
    for (char c : material)
        name += (c == ' ') ? '_' : c;
    if (part > 0)
        name += "." + std::to_string(part + 1);
    return name.substr(0, 60);
}

// Compares counts only: meshes, faces, materials, and texture coordinates against points.
// Coordinate values are not compared.
bool verify(const std::string& path, size_t meshCount, size_t faceCount, size_t materialCount, std::string* error) {
    FilePtr back(lib3ds_file_load(path.c_str()));
    if (!back) {
        *error = "cannot read back " + path;
        return false;
    }
    size_t meshes = 0, faces = 0, materials = 0;
    for (Lib3dsMesh* m = back->meshes; m; m = m->next) {
        ++meshes;
        faces += m->faces;
        if (m->texels != m->points) {
            *error = "texture coordinates lost in " + path;
            return false;
        }
    }
    for (Lib3dsMaterial* m = back->materials; m; m = m->next)
        ++materials;
    if (meshes != meshCount || faces != faceCount || materials != materialCount) {
        *error = "read back different content from " + path;
        return false;
    }
    return true;
}

}  // namespace

// error is written without a null check, so it must point to a string; on success it is left
// untouched.
bool write3ds(const Model& model, const std::string& path, std::string* error) {
    FilePtr file(lib3ds_file_new());
    if (!file) {
        *error = "out of memory";
        return false;
    }
    for (const MaterialLook& look : model.materials)
        lib3ds_file_insert_material(file.get(), makeMaterial(look));

    size_t meshCount = 0, faceCount = 0;
    // Runs on across all meshes, so that node ids stay unique within the file.
    Lib3dsWord nodeId = 0;
    for (const Mesh& mesh : model.meshes) {
        size_t first = 0;
        int part = 0;
        // A mesh without faces adds nothing to the file or to the counts.
        while (first < mesh.faces.size()) {
            // Take faces until the points they use would overflow the 16-bit indices.
            std::map<uint32_t, bool> used;
            size_t last = first;
            while (last < mesh.faces.size()) {
                const Face& f = mesh.faces[last];
                // With 64998 points in use, a face bringing two new ones still fits, while one
                // bringing three starts the next part. The first face of a part always fits, so
                // each round of the outer loop moves forward.
                size_t extra = 0;
                for (uint32_t i : {f.a, f.b, f.c})
                    extra += used.count(i) ? 0 : 1;
                if (used.size() + extra > MaxPoints)
                    break;
                used[f.a] = used[f.b] = used[f.c] = true;
                ++last;
            }
            std::string name = meshName(mesh.material, part++);
            lib3ds_file_insert_mesh(file.get(), makeMesh(mesh, first, last, name));
            lib3ds_file_insert_node(file.get(), makeNode(name, nodeId++));
            faceCount += last - first;
            ++meshCount;
            // Points used on both sides of the cut are copied into both parts, as makeMesh numbers
            // each run afresh.
            first = last;
        }
    }
    if (!lib3ds_file_save(file.get(), path.c_str())) {
        *error = "cannot write " + path;
        return false;
    }
    return verify(path, meshCount, faceCount, model.materials.size(), error);
}

}  // namespace modelgen
