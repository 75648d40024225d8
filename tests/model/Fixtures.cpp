/*
 * Turns plain descriptions of 3DS and MD2 models into files or bytes for the tests. For 3DS, small
 * helpers build lib3ds objects that write3ds links into one file object, saves and frees; bytes3ds
 * goes through a temporary file and reads it back. For MD2, the section offsets are computed first
 * and every value is then stored little-endian at its place. Indices are copied without a check,
 * so a test can describe a broken file simply by filling in bad values.
 */
#include "model/Fixtures.h"

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/vector.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace model_fixtures {
namespace {

// Taking the array by reference keeps sizeof at 64 rather than the size of a pointer. A name of 63
// or more characters is cut to 63, and strncpy then adds no terminator, so the zero left by memset
// ends the string.
void copyName(char (&to)[64], const std::string& from)
{
    std::memset(to, 0, sizeof(to));
    std::strncpy(to, from.c_str(), sizeof(to) - 1);
}

// The returned material belongs to the caller until it is linked into a file, whose release frees
// it too.
Lib3dsMaterial* makeMaterial(const Material3ds& spec)
{
    Lib3dsMaterial* m = lib3ds_material_new();
    copyName(m->name, spec.name);
    for (int c = 0; c < 3; ++c) {
        m->ambient[c] = spec.ambient[c];
        m->diffuse[c] = spec.diffuse[c];
        m->specular[c] = spec.specular[c];
    }
    m->shininess = spec.shininess;
    m->transparency = spec.transparency;
    m->two_sided = spec.twoSided ? LIB3DS_TRUE : LIB3DS_FALSE;
    copyName(m->texture1_map.name, spec.texture);
    return m;
}

Lib3dsMesh* makeMesh(const Mesh3ds& spec)
{
    Lib3dsMesh* m = lib3ds_mesh_new(spec.name.c_str());
    // The flat index splits into row i / 4 and column i % 4 of lib3ds's array, so the translation
    // in entries 12 to 14 lands in matrix[3][0] to matrix[3][2].
    for (int i = 0; i < 16; ++i)
        m->matrix[i / 4][i % 4] = spec.matrix[i];
    // The list has to be allocated at its final size before the loop below writes into it.
    lib3ds_mesh_new_point_list(m, Lib3dsDword(spec.points.size()));
    for (size_t i = 0; i < spec.points.size(); ++i)
        for (int a = 0; a < 3; ++a)
            m->pointL[i].pos[a] = spec.points[i][a];
    // The list takes its length from the texels and not from the points, so a test can ask for a
    // mesh with fewer texels than points.
    if (!spec.texels.empty()) {
        lib3ds_mesh_new_texel_list(m, Lib3dsDword(spec.texels.size()));
        for (size_t i = 0; i < spec.texels.size(); ++i) {
            m->texelL[i][0] = spec.texels[i][0];
            m->texelL[i][1] = spec.texels[i][1];
        }
    }
    lib3ds_mesh_new_face_list(m, Lib3dsDword(spec.faces.size()));
    for (size_t f = 0; f < spec.faces.size(); ++f) {
        Lib3dsFace& face = m->faceL[f];
        face.points[0] = spec.faces[f].a;
        face.points[1] = spec.faces[f].b;
        face.points[2] = spec.faces[f].c;
        face.smoothing = spec.faces[f].smoothing;
        // Faces refer to their material by name. An empty string stays an empty name, which stands
        // for no material.
        copyName(face.material, spec.faces[f].material);
    }
    return m;
}

Lib3dsNode* makeNode(const Node3ds& spec)
{
    Lib3dsNode* node = lib3ds_node_new_object();
    copyName(node->name, spec.name);
    copyName(node->data.object.instance, spec.instance);
    for (int a = 0; a < 3; ++a)
        node->data.object.pivot[a] = spec.pivot[a];
    node->node_id = spec.id;
    node->parent_id = spec.parent;
    return node;
}

}  // namespace

// Builds the whole file in memory, saves it and returns whether lib3ds reported success.
bool write3ds(const std::string& path, const File3ds& spec)
{
    Lib3dsFile* file = lib3ds_file_new();
    // Linked by hand: lib3ds's insert functions sort by name, and the tests
    // need files whose order differs from the name order.
    Lib3dsMaterial** nextMaterial = &file->materials;
    // The pointer holds the slot to fill next: first the list head, then the next field of the
    // item just added. That appends in the given order without a special case for the first item.
    for (const Material3ds& m : spec.materials) {
        *nextMaterial = makeMaterial(m);
        nextMaterial = &(*nextMaterial)->next;
    }
    Lib3dsMesh** nextMesh = &file->meshes;
    for (const Mesh3ds& m : spec.meshes) {
        *nextMesh = makeMesh(m);
        nextMesh = &(*nextMesh)->next;
    }
    // lib3ds looks up a node's parent by id among the nodes already inserted, which is why parents
    // must come before their children.
    for (const Node3ds& n : spec.nodes)
        lib3ds_file_insert_node(file, makeNode(n));
    bool ok = lib3ds_file_save(file, path.c_str());
    // Frees the linked materials, meshes and nodes as well, so this one call covers a failed save
    // too.
    lib3ds_file_free(file);
    return ok;
}

Bytes bytes3ds(const File3ds& file)
{
    // The process id keeps test programs running side by side apart, and the counter does the same
    // for repeated calls within one of them.
    static int counter = 0;
    std::string path = (std::filesystem::temp_directory_path() /
                        ("quillon-fixture-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".3ds"))
                           .string();
    Bytes bytes;
    // If the write fails, the result is an empty vector.
    if (write3ds(path, file))
        bytes = readBytes(path);
    std::remove(path.c_str());
    return bytes;
}

Mesh3ds quad(const std::string& name, const std::string& material, float z)
{
    Mesh3ds m;
    m.name = name;
    m.points = {{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}};
    m.texels = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Both triangles share the diagonal from point 0 to point 2 and the same smoothing bit, and
    // they run counterclockwise seen from +z.
    m.faces = {{0, 1, 2, material, 1}, {0, 2, 3, material, 1}};
    return m;
}

File3ds twoMaterialBox()
{
    File3ds file;
    Material3ds screen;
    screen.name = "Screen";
    screen.texture = "screen.png";
    screen.shininess = 0.1f;
    screen.transparency = 0.25f;
    screen.twoSided = true;
    Material3ds body;
    body.name = "Body";
    body.shininess = 1.0f;
    file.materials = {screen, body};

    Mesh3ds box;
    box.name = "Box";
    box.points = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {0, 0, 4}, {2, 0, 4}};
    box.texels = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}};
    // The faces fall into three groups: Body for the first and last, Screen for the second and no
    // material for the third. The first two lie in the plane z = 0 and share a smoothing bit; the
    // others stand in the plane y = 0 with none.
    box.faces = {{0, 1, 2, "Body", 1}, {0, 2, 3, "Screen", 1}, {0, 1, 5, "", 0}, {0, 5, 4, "Body", 0}};
    file.meshes = {box};

    Node3ds dummy;
    dummy.name = "$$$DUMMY";
    // The mesh is named by the instance; the node's own name matches no mesh in the file.
    dummy.instance = "Box";
    dummy.pivot = {5, 5, 5};
    dummy.id = 0;
    file.nodes = {dummy};
    return file;
}

Bytes md2Bytes(const Md2& md2)
{
    // 17 fields of 4 bytes. With the default description the sections then start at 68, 80 and 92,
    // one frame takes 40 + 4 * 3 = 52 bytes, and the file ends at 144.
    const size_t header = 68;
    const size_t texCoordsAt = header;
    const size_t trianglesAt = texCoordsAt + 4 * md2.texCoords.size();
    const size_t framesAt = trianglesAt + 12 * md2.triangles.size();
    // The 40 bytes are three floats of scale, three of translation and a 16-byte name; each vertex
    // adds 4.
    const size_t frameSize = 40 + 4 * md2.vertices.size();
    const size_t end = framesAt + frameSize * size_t(md2.frames);

    Bytes b(end, 0);
    auto put16 = [&](size_t at, uint16_t v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    };
    auto putFloat = [&](size_t at, float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        putLe32(b, at, bits);
    };
    // An entry's index times 4 is its byte offset, so entry 6 is md2::NumVertices at 24. Changing
    // the order would break the constants in the header as well as the file.
    const int32_t fields[17] = {md2.ident,
                                md2.version,
                                md2.skinWidth,
                                md2.skinHeight,
                                int32_t(frameSize),
                                0,
                                int32_t(md2.vertices.size()),
                                int32_t(md2.texCoords.size()),
                                int32_t(md2.triangles.size()),
                                0,
                                md2.frames,
                                int32_t(end),
                                int32_t(texCoordsAt),
                                int32_t(trianglesAt),
                                int32_t(framesAt),
                                int32_t(end),
                                int32_t(end)};
    for (int i = 0; i < 17; ++i)
        putLe32(b, 4 * size_t(i), uint32_t(fields[i]));
    for (size_t i = 0; i < md2.texCoords.size(); ++i) {
        put16(texCoordsAt + 4 * i, uint16_t(md2.texCoords[i][0]));
        put16(texCoordsAt + 4 * i + 2, uint16_t(md2.texCoords[i][1]));
    }
    for (size_t i = 0; i < md2.triangles.size(); ++i)
        for (int k = 0; k < 6; ++k)
            put16(trianglesAt + 12 * i + 2 * k, md2.triangles[i][k]);
    for (int32_t f = 0; f < md2.frames; ++f) {
        size_t at = framesAt + frameSize * size_t(f);
        for (int a = 0; a < 3; ++a) {
            putFloat(at + 4 * a, md2.scale[a]);
            putFloat(at + 12 + 4 * a, md2.translate[a]);
        }
        // Copies five characters without a terminator; the zero-filled buffer supplies the rest of
        // the name field.
        std::memcpy(&b[at + 24], "frame", 5);
        for (size_t v = 0; v < md2.vertices.size(); ++v)
            std::memcpy(&b[at + 40 + 4 * v], md2.vertices[v].data(), 4);
    }
    return b;
}

Bytes md2WrappingFrames(bool farVertex)
{
    Md2 md2;
    md2.vertices.clear();
    if (farVertex) {
        // One texture coordinate and one triangle put the frames at 68 + 4 + 12 = 84, and a single
        // 40-byte frame head without vertices ends the file at 124.
        md2.texCoords.resize(1);
        md2.triangles = {{65535, 65535, 65535, 0, 0, 0}};
    } else {
        md2.texCoords.clear();
        md2.triangles.clear();
        md2.frames = 0;
    }
    Bytes b = md2Bytes(md2);
    // The 124-byte file already has this size. The other is only its 68-byte header, and gains 16
    // zero bytes that cover part of a frame head.
    b.resize(farVertex ? 124 : 84);
    // (40 + 4 * 0x7FFFFFF7) * 0x7FFFFFFF is 2^64 - 4: the frames seem to end
    // 4 bytes before they start.
    putLe32(b, md2::NumVertices, 0x7FFFFFF7u);
    putLe32(b, md2::NumFrames, 0x7FFFFFFFu);
    // Keeps the stated end equal to the real size, so the counts are what is wrong with the file.
    putLe32(b, md2::OffsetEnd, uint32_t(b.size()));
    return b;
}

// Stores the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01. The
// vector must already reach offset + 4, since it is not grown here.
void putLe32(Bytes& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = uint8_t(value >> (8 * i));
}

void writeBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace model_fixtures
