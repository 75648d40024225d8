/*
 * Reads and builds 24-bit uncompressed bitmap files in memory. One function checks the headers and
 * returns a view of the pixels inside the caller's buffer, without copying; the other lays out a
 * black file with the same header fields, ready for its rows. Both take the row size from
 * bannerRowBytes, so written and accepted files agree.
 */
#include "gpuinfo/Banner.h"

namespace gpuinfo {
namespace {

// The top byte is widened before its shift, since 128 or more shifted by 24 doesn't fit a signed
// int.
std::uint32_t le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

constexpr std::size_t FileHeaderSize = 14;
constexpr std::size_t InfoHeaderSize = 40;
// Ties the two sizes to the public constant from which callers start filling in rows.
static_assert(FileHeaderSize + InfoHeaderSize == BitmapFileHeaderSize);
// Large enough for any banner, small enough that width x height x 3 cannot overflow.
constexpr std::int32_t MaxSide = 16384;

}  // namespace

std::optional<BannerBitmap> readBanner(const std::uint8_t* data, std::size_t size)
{
    if (!data || size < FileHeaderSize + InfoHeaderSize || data[0] != 'B' || data[1] != 'M')
        return std::nullopt;
    std::uint32_t bitsOffset = le32(data + 10);
    const std::uint8_t* info = data + FileHeaderSize;
    std::uint32_t infoSize = le32(info);
    auto width = static_cast<std::int32_t>(le32(info + 4));
    auto height = static_cast<std::int32_t>(le32(info + 8));
    std::uint16_t planes = le16(info + 12);
    std::uint16_t bitCount = le16(info + 14);
    std::uint32_t compression = le32(info + 16);
    // Negative heights (top-down rows) would draw the banner upside down.
    if (infoSize < InfoHeaderSize || planes != 1 || bitCount != 24 || compression != 0 || width <= 0
        || height <= 0 || width > MaxSide || height > MaxSide)
        return std::nullopt;
    std::size_t bitsSize = bannerRowBytes(width) * static_cast<std::size_t>(height);
    // The offset is compared with size before the subtraction, which would otherwise wrap. The
    // pixels may not overlap the headers either.
    if (bitsOffset < FileHeaderSize + infoSize || bitsOffset > size || size - bitsOffset < bitsSize)
        return std::nullopt;
    return BannerBitmap{width, height, data + bitsOffset};
}

// Sides from 1 to 16384 give a file readBanner accepts. A width of 5 takes 15 bytes, padded to 16
// a row.
std::vector<std::uint8_t> blankBitmapFile(int width, int height)
{
    std::size_t bitsSize = bannerRowBytes(width) * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> file(FileHeaderSize + InfoHeaderSize + bitsSize, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<std::uint32_t>(file.size()));
    put32(10, FileHeaderSize + InfoHeaderSize);
    std::size_t info = FileHeaderSize;
    put32(info, InfoHeaderSize);
    put32(info + 4, static_cast<std::uint32_t>(width));
    put32(info + 8, static_cast<std::uint32_t>(height));
    file[info + 12] = 1;   // planes
    file[info + 14] = 24;  // bits per pixel
    put32(info + 20, static_cast<std::uint32_t>(bitsSize));
    put32(info + 24, 2835);  // 72 dpi
    put32(info + 28, 2835);
    return file;
}

}  // namespace gpuinfo
