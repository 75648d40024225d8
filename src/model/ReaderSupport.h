#pragma once
// Small pieces the model readers share.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace model::detail {

// Model files larger than this are refused before anything is allocated.
constexpr size_t MaxModelFileBytes = size_t(1) << 30;

// The whole file, or false when it cannot be opened or read, or is larger
// than MaxModelFileBytes. `path` is native.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes);

inline uint16_t readU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t readU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t readI32(const uint8_t* p) { return static_cast<int32_t>(readU32(p)); }
inline float readF32(const uint8_t* p)
{
    uint32_t bits = readU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// Applies the upper-left 3 x 3 part of a column-major 4 x 4 matrix to every
// triple of `values`.
void transform3x3(const float m[16], std::vector<float>& values);

// Entry `index` of the format's 162 vertex normals, or null outside 0..161.
const float* md2Normal(int index);

}  // namespace model::detail
