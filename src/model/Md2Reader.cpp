// The MD2 reader. Every count, offset and index comes from the file, so each
// is checked against the file's length before it is used; a file that fails
// a check is refused as a whole.

#include "model/ModelLoader.h"
#include "model/ReaderSupport.h"
#include "platform/Bounds.h"
#include "platform/Paths.h"

#include <cstdio>

namespace model {
namespace {

using platform::sectionFits;

// The low byte comes first in the file: 0x49 'I', 0x44 'D', 0x50 'P', 0x32 '2'.
constexpr uint32_t Md2Ident = 0x32504449;   // "IDP2"
constexpr int32_t Md2Version = 8;
// The identifier and version take 8 bytes and the fifteen fields of Header 4 each: 8 + 15 * 4 =
// 68.
constexpr size_t HeaderSize = 68;
// Also the bound for every normal index taken from a file, so it must stay equal to the number of
// rows in the table.
constexpr int NormalCount = 162;

// The precomputed vertex normals of the format, addressed by the normal
// index of each packed vertex.
const float Normals[NormalCount][3] = {
    {-0.525731f, 0.000000f, 0.850651f},   {-0.442863f, 0.238856f, 0.864188f},   {-0.295242f, 0.000000f, 0.955423f},
    {-0.309017f, 0.500000f, 0.809017f},   {-0.162460f, 0.262866f, 0.951056f},   {0.000000f, 0.000000f, 1.000000f},
    {0.000000f, 0.850651f, 0.525731f},    {-0.147621f, 0.716567f, 0.681718f},   {0.147621f, 0.716567f, 0.681718f},
    {0.000000f, 0.525731f, 0.850651f},    {0.309017f, 0.500000f, 0.809017f},    {0.525731f, 0.000000f, 0.850651f},
    {0.295242f, 0.000000f, 0.955423f},    {0.442863f, 0.238856f, 0.864188f},    {0.162460f, 0.262866f, 0.951056f},
    {-0.681718f, 0.147621f, 0.716567f},   {-0.809017f, 0.309017f, 0.500000f},   {-0.587785f, 0.425325f, 0.688191f},
    {-0.850651f, 0.525731f, 0.000000f},   {-0.864188f, 0.442863f, 0.238856f},   {-0.716567f, 0.681718f, 0.147621f},
    {-0.688191f, 0.587785f, 0.425325f},   {-0.500000f, 0.809017f, 0.309017f},   {-0.238856f, 0.864188f, 0.442863f},
    {-0.425325f, 0.688191f, 0.587785f},   {-0.716567f, 0.681718f, -0.147621f},  {-0.500000f, 0.809017f, -0.309017f},
    {-0.525731f, 0.850651f, 0.000000f},   {0.000000f, 0.850651f, -0.525731f},   {-0.238856f, 0.864188f, -0.442863f},
    {0.000000f, 0.955423f, -0.295242f},   {-0.262866f, 0.951056f, -0.162460f},  {0.000000f, 1.000000f, 0.000000f},
    {0.000000f, 0.955423f, 0.295242f},    {-0.262866f, 0.951056f, 0.162460f},   {0.238856f, 0.864188f, 0.442863f},
    {0.262866f, 0.951056f, 0.162460f},    {0.500000f, 0.809017f, 0.309017f},    {0.238856f, 0.864188f, -0.442863f},
    {0.262866f, 0.951056f, -0.162460f},   {0.500000f, 0.809017f, -0.309017f},   {0.850651f, 0.525731f, 0.000000f},
    {0.716567f, 0.681718f, 0.147621f},    {0.716567f, 0.681718f, -0.147621f},   {0.525731f, 0.850651f, 0.000000f},
    {0.425325f, 0.688191f, 0.587785f},    {0.864188f, 0.442863f, 0.238856f},    {0.688191f, 0.587785f, 0.425325f},
    {0.809017f, 0.309017f, 0.500000f},    {0.681718f, 0.147621f, 0.716567f},    {0.587785f, 0.425325f, 0.688191f},
    {0.955423f, 0.295242f, 0.000000f},    {1.000000f, 0.000000f, 0.000000f},    {0.951056f, 0.162460f, 0.262866f},
    {0.850651f, -0.525731f, 0.000000f},   {0.955423f, -0.295242f, 0.000000f},   {0.864188f, -0.442863f, 0.238856f},
    {0.951056f, -0.162460f, 0.262866f},   {0.809017f, -0.309017f, 0.500000f},   {0.681718f, -0.147621f, 0.716567f},
    {0.850651f, 0.000000f, 0.525731f},    {0.864188f, 0.442863f, -0.238856f},   {0.809017f, 0.309017f, -0.500000f},
    {0.951056f, 0.162460f, -0.262866f},   {0.525731f, 0.000000f, -0.850651f},   {0.681718f, 0.147621f, -0.716567f},
    {0.681718f, -0.147621f, -0.716567f},  {0.850651f, 0.000000f, -0.525731f},   {0.809017f, -0.309017f, -0.500000f},
    {0.864188f, -0.442863f, -0.238856f},  {0.951056f, -0.162460f, -0.262866f},  {0.147621f, 0.716567f, -0.681718f},
    {0.309017f, 0.500000f, -0.809017f},   {0.425325f, 0.688191f, -0.587785f},   {0.442863f, 0.238856f, -0.864188f},
    {0.587785f, 0.425325f, -0.688191f},   {0.688191f, 0.587785f, -0.425325f},   {-0.147621f, 0.716567f, -0.681718f},
    {-0.309017f, 0.500000f, -0.809017f},  {0.000000f, 0.525731f, -0.850651f},   {-0.525731f, 0.000000f, -0.850651f},
    {-0.442863f, 0.238856f, -0.864188f},  {-0.295242f, 0.000000f, -0.955423f},  {-0.162460f, 0.262866f, -0.951056f},
    {0.000000f, 0.000000f, -1.000000f},   {0.295242f, 0.000000f, -0.955423f},   {0.162460f, 0.262866f, -0.951056f},
    {-0.442863f, -0.238856f, -0.864188f}, {-0.309017f, -0.500000f, -0.809017f}, {-0.162460f, -0.262866f, -0.951056f},
    {0.000000f, -0.850651f, -0.525731f},  {-0.147621f, -0.716567f, -0.681718f}, {0.147621f, -0.716567f, -0.681718f},
    {0.000000f, -0.525731f, -0.850651f},  {0.309017f, -0.500000f, -0.809017f},  {0.442863f, -0.238856f, -0.864188f},
    {0.162460f, -0.262866f, -0.951056f},  {0.238856f, -0.864188f, -0.442863f},  {0.500000f, -0.809017f, -0.309017f},
    {0.425325f, -0.688191f, -0.587785f},  {0.716567f, -0.681718f, -0.147621f},  {0.688191f, -0.587785f, -0.425325f},
    {0.587785f, -0.425325f, -0.688191f},  {0.000000f, -0.955423f, -0.295242f},  {0.000000f, -1.000000f, 0.000000f},
    {0.262866f, -0.951056f, -0.162460f},  {0.000000f, -0.850651f, 0.525731f},   {0.000000f, -0.955423f, 0.295242f},
    {0.238856f, -0.864188f, 0.442863f},   {0.262866f, -0.951056f, 0.162460f},   {0.500000f, -0.809017f, 0.309017f},
    {0.716567f, -0.681718f, 0.147621f},   {0.525731f, -0.850651f, 0.000000f},   {-0.238856f, -0.864188f, -0.442863f},
    {-0.500000f, -0.809017f, -0.309017f}, {-0.262866f, -0.951056f, -0.162460f}, {-0.850651f, -0.525731f, 0.000000f},
    {-0.716567f, -0.681718f, -0.147621f}, {-0.716567f, -0.681718f, 0.147621f},  {-0.525731f, -0.850651f, 0.000000f},
    {-0.500000f, -0.809017f, 0.309017f},  {-0.238856f, -0.864188f, 0.442863f},  {-0.262866f, -0.951056f, 0.162460f},
    {-0.864188f, -0.442863f, 0.238856f},  {-0.809017f, -0.309017f, 0.500000f},  {-0.688191f, -0.587785f, 0.425325f},
    {-0.681718f, -0.147621f, 0.716567f},  {-0.442863f, -0.238856f, 0.864188f},  {-0.587785f, -0.425325f, 0.688191f},
    {-0.309017f, -0.500000f, 0.809017f},  {-0.147621f, -0.716567f, 0.681718f},  {-0.425325f, -0.688191f, 0.587785f},
    {-0.162460f, -0.262866f, 0.951056f},  {0.442863f, -0.238856f, 0.864188f},   {0.162460f, -0.262866f, 0.951056f},
    {0.309017f, -0.500000f, 0.809017f},   {0.147621f, -0.716567f, 0.681718f},   {0.000000f, -0.525731f, 0.850651f},
    {0.425325f, -0.688191f, 0.587785f},   {0.587785f, -0.425325f, 0.688191f},   {0.688191f, -0.587785f, 0.425325f},
    {-0.955423f, 0.295242f, 0.000000f},   {-0.951056f, 0.162460f, 0.262866f},   {-1.000000f, 0.000000f, 0.000000f},
    {-0.850651f, 0.000000f, 0.525731f},   {-0.955423f, -0.295242f, 0.000000f},  {-0.951056f, -0.162460f, 0.262866f},
    {-0.864188f, 0.442863f, -0.238856f},  {-0.951056f, 0.162460f, -0.262866f},  {-0.809017f, 0.309017f, -0.500000f},
    {-0.864188f, -0.442863f, -0.238856f}, {-0.951056f, -0.162460f, -0.262866f}, {-0.809017f, -0.309017f, -0.500000f},
    {-0.681718f, 0.147621f, -0.716567f},  {-0.681718f, -0.147621f, -0.716567f}, {-0.850651f, 0.000000f, -0.525731f},
    {-0.688191f, 0.587785f, -0.425325f},  {-0.587785f, 0.425325f, -0.688191f},  {-0.425325f, 0.688191f, -0.587785f},
    {-0.425325f, -0.688191f, -0.587785f}, {-0.587785f, -0.425325f, -0.688191f}, {-0.688191f, -0.587785f, -0.425325f},
};

// The fields that follow identifier and version, in file order. readMd2Data fills them by
// position, counting from skinWidth, so each must stay an int32_t and none may be moved, added or
// removed without changing that loop.
struct Header {
    int32_t skinWidth, skinHeight, frameSize, numSkins, numVertices, numTexCoords, numTriangles, numGlCommands,
        numFrames, offsetSkins, offsetTexCoords, offsetTriangles, offsetFrames, offsetGlCommands, offsetEnd;
};

}  // namespace

// Valid indices are 0 to 161; anything else gives null. The pointer leads to three floats in the
// static table, so the caller must not free it.
const float* detail::md2Normal(int index) { return index >= 0 && index < NormalCount ? Normals[index] : nullptr; }

// Turns an MD2 file held in memory into one mesh and one material, both appended to the model.
// Everything is built in a local mesh and the model is touched only after the last check, so a
// false return leaves it as it was. Nothing in the result points into `data`.
bool readMd2Data(const uint8_t* data, size_t size, Model& model)
{
    // The length is tested first, so that the two reads behind it stay inside the data.
    if (size < 8 || detail::readU32(data) != Md2Ident || detail::readI32(data + 4) != Md2Version) {
        std::fputs("Error: bad version or identifier\n", stderr);
        return false;
    }
    // A file of 8 to 67 bytes can pass the test above and still end inside the header.
    if (size < HeaderSize)
        return false;
    Header h;
    // Field i lies at byte 8 + 4 * i: skinWidth at 8, numFrames at 40, and offsetEnd at 64, which
    // ends at byte 68, the header's size.
    int32_t* fields = &h.skinWidth;
    for (int i = 0; i < 15; ++i)
        fields[i] = detail::readI32(data + 8 + 4 * i);

    // A frame holds a 40-byte head and 4 bytes a vertex, so its size comes
    // from the file as well; with both counts near 2^31 their product
    // wraps, which sectionFits never computes.
    const uint64_t frameBytes = 40 + uint64_t(h.numVertices < 0 ? 0 : h.numVertices) * 4;
    // The skin sizes are divisors below and frame 0 is read without a further test, so zero is
    // refused for them as well as negative values. A negative vertex count was taken as 0 for
    // frameBytes and is turned away here. The entry sizes are 64 bytes a skin, 4 a texture
    // coordinate pair, 12 a triangle and 4 a GL command; a frame of 100 vertices takes 40 + 400 =
    // 440.
    if (h.skinWidth <= 0 || h.skinHeight <= 0 || h.numVertices <= 0 || h.numFrames <= 0 ||
        !sectionFits(h.offsetSkins, h.numSkins, 64, size) || !sectionFits(h.offsetTexCoords, h.numTexCoords, 4, size) ||
        !sectionFits(h.offsetTriangles, h.numTriangles, 12, size) ||
        !sectionFits(h.offsetGlCommands, h.numGlCommands, 4, size) ||
        !sectionFits(h.offsetFrames, h.numFrames, frameBytes, size))
        return false;

    // These pointers may be formed only after the section checks, which tie each offset to the
    // file's length.
    const uint8_t* texCoords = data + h.offsetTexCoords;
    const uint8_t* triangles = data + h.offsetTriangles;
    const uint8_t* frame = data + h.offsetFrames;   // only frame 0 is shown
    // The frame's head starts with three floats of scale and, from byte 12, three of translation;
    // they unpack the byte coordinates of this frame.
    float frameScale[3], frameTranslate[3];
    for (int a = 0; a < 3; ++a) {
        frameScale[a] = detail::readF32(frame + 4 * a);
        frameTranslate[a] = detail::readF32(frame + 12 + 4 * a);
    }
    // The remaining 16 bytes of the head are passed over. Each packed vertex is three coordinate
    // bytes followed by one normal index.
    const uint8_t* packed = frame + 40;

    Mesh mesh;
    // Mesh has no index list, so each triangle gets three vertices of its own and shared ones are
    // repeated: 200 triangles make 600 vertices.
    const size_t n = size_t(h.numTriangles) * 3;
    // The count can be set ahead of the loop because no triangle is ever skipped: the loop adds
    // all three corners of each or gives up the whole file.
    mesh.vertexCount = static_cast<int>(n);
    mesh.positions.reserve(n * 3);
    mesh.normals.reserve(n * 3);
    mesh.texCoords.reserve(n * 2);
    for (int32_t t = 0; t < h.numTriangles; ++t) {
        const uint8_t* tri = triangles + 12 * size_t(t);
        for (int corner = 0; corner < 3; ++corner) {
            // A triangle is six 16-bit numbers: vertex indices at bytes 0, 2 and 4, texture
            // coordinate indices at 6, 8 and 10. Corner 1 therefore reads bytes 2 and 8.
            uint16_t a = detail::readU16(tri + 2 * corner);
            uint16_t b = detail::readU16(tri + 6 + 2 * corner);
            // The section checks cover only where the lists lie, not what the triangles point at.
            // With no texture coordinates in the file, the first triangle already fails here.
            if (a >= h.numVertices || b >= h.numTexCoords)
                return false;
            const uint8_t* vertex = packed + 4 * size_t(a);
            // The byte can hold up to 255 but the table ends at 161.
            if (vertex[3] >= NormalCount)
                return false;
            // The coordinates are signed 16-bit texel positions: 0xFFFF has to become -1, not
            // 65535, before it is made a float.
            float s = static_cast<int16_t>(detail::readU16(texCoords + 4 * size_t(b)));
            float tc = static_cast<int16_t>(detail::readU16(texCoords + 4 * size_t(b) + 2));
            mesh.texCoords.push_back(s / static_cast<float>(h.skinWidth));
            // Texels count down from the top of the skin while texture coordinates count up from
            // the bottom, hence the flip: row 64 of a skin 256 high gives 1 - 0.25 = 0.75.
            mesh.texCoords.push_back(1.0f - tc / static_cast<float>(h.skinHeight));
            for (int k = 0; k < 3; ++k) {
                mesh.normals.push_back(Normals[vertex[3]][k]);
                // A byte of 10 with scale 0.5 and translation -20 becomes -15. The normal comes
                // from the table as it is, since scale and translation belong to positions only.
                mesh.positions.push_back(vertex[k] * frameScale[k] + frameTranslate[k]);
            }
        }
    }

    // The format is z-up; the scene is y-up.
    float turn[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // A turn of -90 degrees about x takes up, (0, 0, 1), to (0, 1, 0), and (0, 1, 0) to (0, 0,
    // -1). Positions and normals must get the same turn or the lighting would no longer match the
    // surface; being a pure rotation, it keeps the normals' length.
    rotateMatrix(turn, -90.0f, 1, 0, 0);
    detail::transform3x3(turn, mesh.positions);
    detail::transform3x3(turn, mesh.normals);

    // Taken before the material is added, so that it is the new one's index: with two materials in
    // the model already, the mesh gets 2. Swapping the two lines would point it one past the end.
    mesh.materialIndex = static_cast<int>(model.materials.size());
    model.materials.emplace_back();
    model.meshes.push_back(std::move(mesh));
    return true;
}

// Reads the whole file into memory and hands it to readMd2Data. The bytes are freed on return,
// which is fine because the mesh holds unpacked copies. False means the file could not be read or
// was refused.
bool readMd2File(const std::string& path, Model& model)
{
    std::vector<uint8_t> bytes;
    if (!detail::readFileBytes(platform::toNativePath(path), bytes))
        return false;
    return readMd2Data(bytes.data(), bytes.size(), model);
}

}  // namespace model
