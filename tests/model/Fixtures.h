#pragma once
// Small model files made in the tests: 3DS files written through lib3ds (in
// the order given, not the name order lib3ds keeps) and MD2 files written
// byte by byte. Other test folders link quillon_model_fixtures to use them.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace model_fixtures {

using Bytes = std::vector<uint8_t>;

struct Material3ds {
    std::string name;
    std::array<float, 3> ambient{0.2f, 0.2f, 0.2f};
    std::array<float, 3> diffuse{0.6f, 0.6f, 0.6f};
    std::array<float, 3> specular{0.9f, 0.9f, 0.9f};
    float shininess = 0.5f;      // 0..1
    float transparency = 0.0f;   // 0..1, 0 = opaque
    bool twoSided = false;
    std::string texture;         // first texture map's file name
};

struct Face3ds {
    uint16_t a = 0, b = 0, c = 0;
    std::string material;        // empty: no material
    uint32_t smoothing = 0;
};

struct Mesh3ds {
    std::string name;
    std::vector<std::array<float, 3>> points;   // 3DS axes: z up
    std::vector<std::array<float, 2>> texels;   // empty or one per point
    std::vector<Face3ds> faces;
    // Column-major 4 x 4 with the translation in m[12..14]; identity by default.
    std::array<float, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct Node3ds {
    std::string name;
    std::string instance;
    std::array<float, 3> pivot{0, 0, 0};
    uint16_t id = 0;
    uint16_t parent = 65535;     // none
};

struct File3ds {
    std::vector<Material3ds> materials;
    std::vector<Mesh3ds> meshes;
    std::vector<Node3ds> nodes;   // parents before their children
};

// Writes `file` through lib3ds; materials and meshes keep the given order.
bool write3ds(const std::string& path, const File3ds& file);
Bytes bytes3ds(const File3ds& file);   // the same, as bytes

// A unit quad (two faces) in the 3DS x-y plane at height z, with texels.
Mesh3ds quad(const std::string& name, const std::string& material, float z = 0);

// The 3DS file of the tests that need "a model": two materials given in
// reverse name order ("Screen" with a texture, then "Body"), a mesh whose
// faces use both and one face without a material, and a "$$$DUMMY" node.
File3ds twoMaterialBox();

struct Md2 {
    int32_t ident = 0x32504449;   // "IDP2"
    int32_t version = 8;
    int32_t skinWidth = 64;
    int32_t skinHeight = 32;
    std::vector<std::array<int16_t, 2>> texCoords{{0, 0}, {64, 0}, {0, 32}};
    std::vector<std::array<uint16_t, 6>> triangles{{0, 1, 2, 0, 1, 2}};   // vertices, then texCoords
    std::array<float, 3> scale{1, 1, 1};
    std::array<float, 3> translate{0, 0, 0};
    std::vector<std::array<uint8_t, 4>> vertices{{0, 0, 0, 5}, {10, 0, 0, 5}, {0, 10, 0, 5}};   // x, y, z, normal
    int32_t frames = 1;           // frames written; each a copy of the one above
};

// The file in the standard layout: header, texture coordinates, triangles,
// frames, then nothing for skins and GL commands.
Bytes md2Bytes(const Md2& md2);

// Files whose frame and vertex counts are near 2^31, so that the frame
// section's size wraps around 64 bits to just below its offset. The 84-byte
// one ends inside the first frame's head; the 124-byte one holds the head and
// a triangle that names vertex 65535, some 256 KB past its end.
Bytes md2WrappingFrames(bool farVertex);

// Header fields by byte offset, for tests that break a file on purpose.
namespace md2 {
constexpr size_t NumVertices = 24;
constexpr size_t NumFrames = 40;
constexpr size_t OffsetTexCoords = 48;
constexpr size_t OffsetTriangles = 52;
constexpr size_t OffsetFrames = 56;
constexpr size_t NumTriangles = 32;
constexpr size_t OffsetEnd = 64;
}  // namespace md2

void putLe32(Bytes& bytes, size_t offset, uint32_t value);
void writeBytes(const std::string& path, const Bytes& bytes);
Bytes readBytes(const std::string& path);

}  // namespace model_fixtures
