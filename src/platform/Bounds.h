#pragma once
// The one bounds check of the readers that parse files themselves.
//
// Counts, sizes and offsets in a file are whatever its author chose. A check
// written as `offset + count * size <= length` wraps around for large values
// and lets a file through that points far outside its buffer, so every
// reader asks this function instead: it divides where others would multiply
// and takes the arguments straight from the file, signed or not.

#include <concepts>
#include <cstdint>
#include <utility>

namespace platform {

// True when `count` entries of `entrySize` bytes, starting `offset` bytes
// into a buffer of `bufferSize` bytes, lie inside it. A negative argument
// never fits; entries of size 0 fit wherever the offset does.
template <std::integral Offset, std::integral Count, std::integral Size, std::integral Buffer>
constexpr bool sectionFits(Offset offset, Count count, Size entrySize, Buffer bufferSize)
{
    if (std::cmp_less(offset, 0) || std::cmp_less(count, 0) || std::cmp_less(entrySize, 0) ||
        std::cmp_less(bufferSize, 0))
        return false;
    const auto o = static_cast<uint64_t>(offset), n = static_cast<uint64_t>(count);
    const auto e = static_cast<uint64_t>(entrySize), s = static_cast<uint64_t>(bufferSize);
    if (o > s)
        return false;
    return e == 0 || n <= (s - o) / e;
}

}  // namespace platform
