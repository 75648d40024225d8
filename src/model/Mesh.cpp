/*
 * Keeps a mesh's arrays in memory and copies them, a chunk at a time, into GL vertex buffers that
 * the mesh owns. createBuffer drops the old buffers, takes a new revision and fixes whether
 * texturing data goes in; storeChunk then has to run once for each chunk, with vertexCount and the
 * arrays unchanged in between. chunkSize and storeChunk must agree on the array layout, since one
 * sizes the buffer that the other fills. Moving hands over the buffer names, so that one mesh
 * alone deletes them.
 */
#include "model/Mesh.h"

#include "gl/Extensions.h"

#include <algorithm>
#include <utility>

namespace model {
namespace {

// An array takes part in the buffer only when it really holds every vertex;
// a short array would make glBufferSubData read past its end.
bool holds(const std::vector<float>& array, int vertexCount, int components)
{
    // Widened to size_t before the product, which could overflow an int.
    return vertexCount > 0 && array.size() >= size_t(vertexCount) * components;
}

// Counts from 1, so 0 stays the mark of a mesh that has had no upload or was moved from.
uint64_t nextRevision()
{
    static uint64_t revision = 0;
    return ++revision;
}

}  // namespace

// Deletes GL buffers, so the context they belong to must be current when a mesh that has some
// dies.
Mesh::~Mesh() { release(); }

// The member defaults are set first, so the release inside the assignment finds no buffers to
// delete.
Mesh::Mesh(Mesh&& other) noexcept { *this = std::move(other); }

Mesh& Mesh::operator=(Mesh&& other) noexcept
{
    if (this != &other) {
        // Must come before the names are taken over: overwriting the old ones would leak their
        // buffers.
        release();
        vertexBuffer = std::exchange(other.vertexBuffer, 0);
        moreBuffers = std::move(other.moreBuffers);
        // Makes sure the source lists none of the names just handed over; other.release() below
        // would delete them.
        other.moreBuffers.clear();
        revision = std::exchange(other.revision, 0);
        vertexCount = std::exchange(other.vertexCount, 0);
        texturedBuffer = std::exchange(other.texturedBuffer, false);
        materialIndex = std::exchange(other.materialIndex, -1);
        name = std::move(other.name);
        positions = std::move(other.positions);
        normals = std::move(other.normals);
        bitangents = std::move(other.bitangents);
        tangents = std::move(other.tangents);
        texCoords = std::move(other.texCoords);
        other.release();
        other.name.clear();
    }
    return *this;
}

// Needs 0 <= index < chunkCount(). The last chunk takes what is left: 199998 vertices give chunks
// of 98304, 98304 and 3390, the third starting at 196608. The buffer is 0 until storeChunk has
// made it.
Mesh::Chunk Mesh::chunk(int index) const
{
    Chunk c;
    c.buffer = index == 0 ? vertexBuffer
               : size_t(index - 1) < moreBuffers.size() ? moreBuffers[size_t(index - 1)]
                                                         : 0;
    c.first = index * ChunkVertices;
    c.count = std::min(ChunkVertices, vertexCount - c.first);
    return c;
}

// Each test overrides the one before, so the last array held decides. With texture coordinates but
// no tangents it is still 56 a vertex: the room between is for the frame storeChunk makes.
size_t Mesh::chunkSize(bool texturing, int index) const
{
    // The arrays sit at fixed offsets, so a buffer ends where the last
    // array it takes ends.
    const int n = vertexCount;
    const size_t count = size_t(chunk(index).count);
    size_t perVertex = 0;
    if (holds(positions, n, 3))
        perVertex = 12;
    if (holds(normals, n, 3))
        perVertex = 24;
    if (texturing) {
        if (holds(bitangents, n, 3))
            perVertex = 36;
        if (holds(tangents, n, 3))
            perVertex = 48;
        if (holds(texCoords, n, 2))
            perVertex = 56;
    }
    return perVertex * count;
}

size_t Mesh::bufferSize(bool texturing) const
{
    size_t bytes = 0;
    for (int c = 0; c < chunkCount(); ++c)
        bytes += chunkSize(texturing, c);
    return bytes;
}

void Mesh::createBuffer(bool texturing)
{
    // Preparing twice (a text model from a preset) must not leak the first
    // buffers; the mesh always draws from the newest ones.
    deleteBuffers();
    revision = nextRevision();
    // An empty mesh has no chunks; without the max, -1 would turn into a huge size.
    moreBuffers.assign(size_t(std::max(chunkCount() - 1, 0)), 0);
    // Without full texture coordinates the texturing data is left out, even if asked for;
    // storeChunk relies on this and copies them without another test.
    texturedBuffer = texturing && holds(texCoords, vertexCount, 2);
}

void Mesh::storeChunk(int index, const std::function<void(const Chunk&, float* bitangents, float* tangents)>& makeFrame)
{
    // Where the GL has no buffer objects the entry point is null, and the names stay 0.
    if (!gl::glGenBuffersARB || index < 0 || index >= chunkCount())
        return;
    GLuint& buffer = index == 0 ? vertexBuffer : moreBuffers[size_t(index - 1)];
    gl::glGenBuffersARB(1, &buffer);
    gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    const bool texturing = texturedBuffer;
    // Fetched after the name is generated, so that makeFrame sees the new buffer in it.
    const Chunk c = chunk(index);
    // Null data only reserves the space; the stores below fill it piece by piece.
    gl::glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(chunkSize(texturing, index)), nullptr,
                        GL_STATIC_DRAW_ARB);
    const int n = vertexCount;
    // `values` holds the chunk's vertices from its first one.
    auto store = [&](const float* values, size_t offset, int components) {
        gl::glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLintptrARB>(offset),
                               static_cast<GLsizeiptrARB>(sizeof(float) * components * size_t(c.count)), values);
    };
    // The mesh's arrays run over all chunks: chunk 1 starts at float 3 * 98304 = 294912 of the
    // positions.
    auto from = [&c](const std::vector<float>& array, int components) {
        return array.data() + size_t(components) * size_t(c.first);
    };
    // Each array the buffer takes stores the chunk's share of it.
    if (holds(positions, n, 3))
        store(from(positions, 3), positionsOffset(c.count), 3);
    if (holds(normals, n, 3))
        store(from(normals, 3), normalsOffset(c.count), 3);
    if (texturing) {
        // The mesh's own frame is used only if both halves are complete; one alone is ignored and
        // both are made anew.
        if (holds(tangents, n, 3) && holds(bitangents, n, 3)) {
            store(from(bitangents, 3), bitangentsOffset(c.count), 3);
            store(from(tangents, 3), tangentsOffset(c.count), 3);
        } else if (makeFrame) {
            // Made for this chunk alone: no array as big as the mesh's
            // share of its buffers is kept for it.
            std::vector<float> frame(size_t(c.count) * 6);
            float* bitangentFrame = frame.data();
            float* tangentFrame = frame.data() + size_t(c.count) * 3;
            makeFrame(c, bitangentFrame, tangentFrame);
            store(bitangentFrame, bitangentsOffset(c.count), 3);
            store(tangentFrame, tangentsOffset(c.count), 3);
        }
        store(from(texCoords, 2), texCoordsOffset(c.count), 2);
    }
    // While a buffer is bound, GL takes vertex array pointers as offsets into it, which would
    // upset later drawing from memory.
    gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

void Mesh::deleteBuffers()
{
    if (gl::glDeleteBuffersARB) {
        if (vertexBuffer != 0)
            gl::glDeleteBuffersARB(1, &vertexBuffer);
        for (GLuint buffer : moreBuffers)
            if (buffer != 0)
                gl::glDeleteBuffersARB(1, &buffer);
    }
    // Forgetting the names makes a second call harmless to buffers that have since been given the
    // same names.
    vertexBuffer = 0;
    moreBuffers.clear();
}

// Frees the arrays and buffers but leaves vertexCount, revision, material and name. Since the
// arrays are then too short for the count, chunkSize gives 0.
void Mesh::release()
{
    positions.clear();
    positions.shrink_to_fit();
    normals.clear();
    normals.shrink_to_fit();
    bitangents.clear();
    bitangents.shrink_to_fit();
    tangents.clear();
    tangents.shrink_to_fit();
    texCoords.clear();
    texCoords.shrink_to_fit();
    deleteBuffers();
    texturedBuffer = false;
}

// The target keeps its own buffers and revision, which still hold its former geometry until
// createBuffer and storeChunk are run again.
void Mesh::copyFrom(const Mesh& source)
{
    vertexCount = source.vertexCount;
    materialIndex = source.materialIndex;
    name = source.name;
    positions = source.positions;
    normals = source.normals;
    bitangents = source.bitangents;
    tangents = source.tangents;
    texCoords = source.texCoords;
}

}  // namespace model
