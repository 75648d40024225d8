/*
 * Keeps the decoding limits in two atomics, so one thread can set them while others read.
 */
#include "image/ArtworkLimits.h"

#include <atomic>
#include <cstdio>

namespace image {

namespace {

// Set once at start-up, read by decoding threads.
std::atomic<std::size_t> limitMemory{ArtworkLimits::DefaultMemory};
std::atomic<double> limitSeconds{ArtworkLimits::DefaultSeconds};

}  // namespace

// The reference is to a per-thread copy that the thread's next call refreshes; copy it to keep
// fixed figures.
const ArtworkLimits& artworkLimits()
{
    thread_local ArtworkLimits current;
    current.memoryBytes = limitMemory.load();
    current.seconds = limitSeconds.load();
    return current;
}

void setArtworkLimits(const ArtworkLimits& limits)
{
    limitMemory = limits.memoryBytes;
    limitSeconds = limits.seconds;
}

std::string memoryText(std::size_t bytes)
{
    char text[32];
    const double mib = double(bytes) / double(ArtworkLimits::MiB);
    // 1536 MiB prints as "1.5 GiB". From 100 MiB up %.0f is used, as %.3g would turn 1000 into
    // 1e+03.
    if (mib >= 1024.0)
        std::snprintf(text, sizeof text, "%.3g GiB", mib / 1024.0);
    else
        std::snprintf(text, sizeof text, mib >= 100 ? "%.0f MiB" : "%.3g MiB", mib);
    return text;
}

}  // namespace image
