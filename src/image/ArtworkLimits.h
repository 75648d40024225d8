#pragma once
// What one picture may cost to decode, for every reader and every program:
// the memory its decoding may take (a raster reader's pixels and working
// buffers, the address space of the process that draws vector artwork) and
// the time vector artwork may take to draw. A small file may declare a huge
// picture or expand without end; these limits turn that into a clear refusal
// instead of an exhausted machine. The desktop program and quillon-render set
// them from their settings and options before anything is decoded.

#include <cstddef>
#include <cstdint>
#include <string>

namespace image {

struct ArtworkLimits {
    static constexpr std::size_t MiB = std::size_t(1) << 20;
    static constexpr std::size_t DefaultMemory = 512 * MiB;
    static constexpr double DefaultSeconds = 60.0;
    // The ranges an option or a setting may name.
    static constexpr std::size_t MinMemory = 64 * MiB;
    static constexpr std::size_t MaxMemory = std::size_t(64) << 30;
    static constexpr double MinSeconds = 1.0;
    static constexpr double MaxSeconds = 3600.0;

    std::size_t memoryBytes = DefaultMemory;
    double seconds = DefaultSeconds;
};

// The limits in force for this process (the defaults until set).
const ArtworkLimits& artworkLimits();
void setArtworkLimits(const ArtworkLimits& limits);

// "512 MiB", "1.5 GiB": a memory figure as messages print it.
std::string memoryText(std::size_t bytes);

}  // namespace image
