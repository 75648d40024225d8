#pragma once
// The banner picture compiled into the program: a Windows bitmap file
// (24 bits, uncompressed, rows bottom-up and padded to 4 bytes) generated at
// build time by tools/make_banner.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace gpuinfo {

// The bytes of the compiled-in bitmap file (the generated gpuinfo_banner library).
extern const std::uint8_t BannerResource[];
extern const std::size_t BannerResourceSize;

struct BannerBitmap {
    int width = 0;
    int height = 0;
    const std::uint8_t* bits = nullptr;  // BGR, bottom row first, rows padded to 4 bytes
};

// The bitmap inside a bitmap file, or nothing when the data is not a whole
// 24-bit uncompressed bottom-up bitmap. The bits point into `data`.
std::optional<BannerBitmap> readBanner(const std::uint8_t* data, std::size_t size);

// readBanner on the compiled-in picture. Inline so that the banner
// generator, which links this library, needs no picture of its own.
inline std::optional<BannerBitmap> builtInBanner() { return readBanner(BannerResource, BannerResourceSize); }

// A bitmap file of the kind readBanner takes, all pixels black, to be
// filled in row by row (bottom row first) from byte BitmapFileHeaderSize on.
inline constexpr std::size_t BitmapFileHeaderSize = 54;
std::vector<std::uint8_t> blankBitmapFile(int width, int height);

inline std::size_t bannerRowBytes(int width) { return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3}; }

}  // namespace gpuinfo
