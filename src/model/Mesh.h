#pragma once
// One drawable part: a flat triangle list (every three vertices a triangle,
// no index list) with one material, stored for the GL in vertex buffers of
// at most ChunkVertices vertices each.

#include "gl/GL.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace model {

class Mesh {
public:
    // A software GL fills a new buffer with zeros as it makes it, at some
    // 3 ms a megabyte: the 72 MB of a million triangles in one buffer held
    // a window up for a quarter of a second. In buffers of 32768 triangles
    // each is made and filled in a few milliseconds, and a software
    // rasteriser draws it as one piece.
    static constexpr int ChunkVertices = 3 * 32768;
    GLuint vertexBuffer = 0;           // the first chunk's buffer
    std::vector<GLuint> moreBuffers;   // the later chunks' buffers, in order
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

    // Vertices [first, first + count) of the mesh, in `buffer`.
    struct Chunk {
        GLuint buffer = 0;
        int first = 0;
        int count = 0;
    };
    int chunkCount() const { return vertexCount > 0 ? (vertexCount + ChunkVertices - 1) / ChunkVertices : 0; }
    Chunk chunk(int index) const;

    // Byte offsets of the arrays in a buffer of n vertices (not interleaved).
    static size_t positionsOffset(int n) { return 0; }
    static size_t normalsOffset(int n) { return size_t(12) * n; }
    static size_t bitangentsOffset(int n) { return size_t(24) * n; }
    static size_t tangentsOffset(int n) { return size_t(36) * n; }
    static size_t texCoordsOffset(int n) { return size_t(48) * n; }
    // Bytes of the buffers in all (each ends where the last array it takes
    // ends): 24 a vertex without the texturing arrays, 56 with them.
    size_t bufferSize(bool texturing) const;
    size_t chunkSize(bool texturing, int index) const;

    // The vertex buffers in steps, so that a large mesh can be stored over
    // several turns of an event loop: createBuffer starts again (the old
    // buffers go, nothing is made yet); storeChunk makes one chunk's buffer
    // and stores positions and normals, and with `texturing` the texture
    // coordinates and the tangent frame: the mesh's own, else one that
    // `makeFrame` writes for the chunk's vertices (count x 3 floats each).
    void createBuffer(bool texturing);
    void storeChunk(int index, const std::function<void(const Chunk&, float* bitangents, float* tangents)>& makeFrame);
    void release();
    void copyFrom(const Mesh& source);   // deep copy without the buffers

private:
    void deleteBuffers();
};

}  // namespace model
