#pragma once
// One drawable part: a flat triangle list (every three vertices a triangle,
// no index list) with one material and one vertex buffer.

#include "gl/GL.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace model {

class Mesh {
public:
    GLuint vertexBuffer = 0;
    // New with every upload: the GL hands a deleted buffer's name out
    // again, so the name alone does not say the geometry is the same.
    uint64_t revision = 0;
    int vertexCount = 0;          // always a multiple of 3
    // The buffer holds the tangent frame and texture coordinates as well as
    // positions and normals: only a mesh drawn with a picture reads them.
    bool texturedBuffer = false;
    int materialIndex = -1;       // into the owning model's materials; -1 = none
    std::string name;             // source mesh name (3DS), informational
    // Arrays: empty = absent.
    std::vector<float> positions;   // 3 per vertex
    std::vector<float> normals;     // 3 per vertex
    std::vector<float> bitangents;  // 3 per vertex, texture coordinate set 2
    std::vector<float> tangents;    // 3 per vertex, texture coordinate set 3
    std::vector<float> texCoords;   // 2 per vertex, texture coordinate set 0

    Mesh() = default;
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    // Hands over the arrays and the buffer; the source is left empty
    // (buffer 0, count 0, material -1, no name, no arrays).
    Mesh(Mesh&& other) noexcept;
    Mesh& operator=(Mesh&& other) noexcept;

    // Byte offsets of the arrays in the vertex buffer (not interleaved).
    static size_t positionsOffset(int n) { return 0; }
    static size_t normalsOffset(int n) { return size_t(12) * n; }
    static size_t bitangentsOffset(int n) { return size_t(24) * n; }
    static size_t tangentsOffset(int n) { return size_t(36) * n; }
    static size_t texCoordsOffset(int n) { return size_t(48) * n; }
    // Where the last array the buffer takes ends: 24n without the texturing
    // arrays, 56n with them.
    size_t bufferSize(bool texturing) const;

    // The vertex buffer in three steps, so that a large one can be filled
    // over several turns of an event loop: createBuffer makes it (nothing
    // stored yet); storeRange stores the bytes [from, to) of it,
    // bufferSize(texturing) in all: positions and normals, and with
    // `texturing` the tangent frame and texture coordinates the mesh holds;
    // finishBuffer writes a tangent frame the mesh does not hold straight
    // into the buffer with `makeFrame` (n floats x 3 each) and unbinds.
    void createBuffer(bool texturing);
    void storeRange(bool texturing, size_t from, size_t to);
    void finishBuffer(const std::function<void(float* bitangents, float* tangents)>& makeFrame = {});
    void release();
    void copyFrom(const Mesh& source);   // deep copy without the buffer
};

}  // namespace model
