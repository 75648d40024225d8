#pragma once
// The chunk walk in front of lib3ds.
//
// lib3ds 1.3 trusts the file: a face naming a vertex that does not exist, a
// material group naming a face that does not exist, a chunk of size 0 or a
// node that is its own parent make it read or write out of bounds or loop
// forever. It also keeps materials and meshes sorted by name, which loses the
// file's order that material indices (presets, the model library) rely on.
//
// So every 3DS file is walked here first. The walk checks the whole chunk
// structure and every count and index, and writes a clean chunk stream that
// holds only what the reader uses (materials, triangle meshes, mesh-instance
// nodes), which is what lib3ds then parses. It also records the file order
// of the material and mesh names.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Lib3dsMesh;

namespace model::detail {

struct ThreeDsLayout {
    std::vector<uint8_t> stream;               // what lib3ds reads
    std::vector<std::string> materialNames;    // file order
    std::vector<std::string> meshNames;        // file order, one per triangle mesh
    std::vector<uint32_t> meshMaxValence;      // per mesh: most face corners on one vertex
    std::vector<uint16_t> nodeIds;             // mesh-instance nodes, file order
};

// lib3ds inserts every material, mesh and node into a sorted list or tree
// with a linear search, and walks the node tree recursively; these limits
// keep a file from making that quadratic work or recursion arbitrarily large.
constexpr size_t MaxMaterials = 16384;
constexpr size_t MaxMeshes = 16384;
constexpr size_t MaxNodes = 16384;
constexpr size_t MaxNodeDepth = 256;

// False when the data is not a well-formed 3DS file.
bool sanitise3ds(const uint8_t* data, size_t size, ThreeDsLayout& out);

// Per-corner normals (3 per face) with smoothing groups, exactly as
// lib3ds_mesh_calculate_normals computes them but without its limit of 128
// distinct normals around one vertex. The face normals must be current.
void cornerNormals(Lib3dsMesh* mesh, float (*normals)[3]);

}  // namespace model::detail
