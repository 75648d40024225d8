#pragma once
// The table of embedded PNG files, written by embed.cmake at build time.

#include <cstddef>
#include <cstdint>

namespace resources::detail {

struct PngEntry {
    int id;
    const uint8_t* data;
    size_t size;
};

extern const PngEntry* const PngTable;
extern const size_t PngTableSize;

}  // namespace resources::detail
