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
    return vertexCount > 0 && array.size() >= size_t(vertexCount) * components;
}

uint64_t nextRevision()
{
    static uint64_t revision = 0;
    return ++revision;
}

}  // namespace

Mesh::~Mesh() { release(); }

Mesh::Mesh(Mesh&& other) noexcept { *this = std::move(other); }

Mesh& Mesh::operator=(Mesh&& other) noexcept
{
    if (this != &other) {
        release();
        vertexBuffer = std::exchange(other.vertexBuffer, 0);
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

size_t Mesh::bufferSize(bool texturing) const
{
    // The arrays sit at fixed offsets, so the buffer ends where the last
    // array it takes ends.
    const int n = vertexCount;
    size_t end = 0;
    if (holds(positions, n, 3))
        end = positionsOffset(n) + size_t(12) * n;
    if (holds(normals, n, 3))
        end = normalsOffset(n) + size_t(12) * n;
    if (!texturing)
        return end;
    if (holds(bitangents, n, 3))
        end = bitangentsOffset(n) + size_t(12) * n;
    if (holds(tangents, n, 3))
        end = tangentsOffset(n) + size_t(12) * n;
    if (holds(texCoords, n, 2))
        end = texCoordsOffset(n) + size_t(8) * n;
    return end;
}

void Mesh::createBuffer(bool texturing)
{
    if (!gl::glGenBuffersARB)
        return;
    // Preparing twice (a text model from a preset) must not leak the first
    // buffer; the mesh always draws from the newest one.
    if (vertexBuffer != 0)
        gl::glDeleteBuffersARB(1, &vertexBuffer);
    vertexBuffer = 0;
    gl::glGenBuffersARB(1, &vertexBuffer);
    revision = nextRevision();
    gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, vertexBuffer);
    gl::glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(bufferSize(texturing)), nullptr, GL_STATIC_DRAW_ARB);
    texturedBuffer = texturing && holds(texCoords, vertexCount, 2);
}

void Mesh::storeRange(bool texturing, size_t from, size_t to)
{
    if (vertexBuffer == 0)
        return;
    gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, vertexBuffer);
    const int n = vertexCount;
    // Each array the buffer takes stores its share of [from, to).
    auto store = [&](const std::vector<float>& array, size_t offset, int components) {
        const size_t bytes = sizeof(float) * components * size_t(n);
        const size_t begin = std::max(from, offset), end = std::min(to, offset + bytes);
        if (holds(array, n, components) && begin < end)
            gl::glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLintptrARB>(begin),
                                   static_cast<GLsizeiptrARB>(end - begin),
                                   reinterpret_cast<const char*>(array.data()) + (begin - offset));
    };
    store(positions, positionsOffset(n), 3);
    store(normals, normalsOffset(n), 3);
    if (texturing) {
        store(bitangents, bitangentsOffset(n), 3);
        store(tangents, tangentsOffset(n), 3);
        store(texCoords, texCoordsOffset(n), 2);
    }
}

void Mesh::finishBuffer(const std::function<void(float* bitangents, float* tangents)>& makeFrame)
{
    if (vertexBuffer == 0)
        return;
    gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, vertexBuffer);
    const int n = vertexCount;
    // Made in place, the frame needs no array of its own as big as the
    // buffer's share of it (72 MiB for a million triangles).
    if (texturedBuffer && makeFrame && !holds(tangents, n, 3) && gl::glMapBufferARB) {
        if (auto* mapped = static_cast<char*>(gl::glMapBufferARB(GL_ARRAY_BUFFER_ARB, GL_READ_WRITE_ARB))) {
            makeFrame(reinterpret_cast<float*>(mapped + bitangentsOffset(n)),
                      reinterpret_cast<float*>(mapped + tangentsOffset(n)));
            (void)gl::glUnmapBufferARB(GL_ARRAY_BUFFER_ARB);
        }
    }
    gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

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
    if (vertexBuffer != 0 && gl::glDeleteBuffersARB)
        gl::glDeleteBuffersARB(1, &vertexBuffer);
    vertexBuffer = 0;
    texturedBuffer = false;
}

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
