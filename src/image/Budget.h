#pragma once
// What one raster picture may cost while it is read, and the means every
// reader shares to stay within it: the size a picture is reduced to, the
// reduction itself (done on rows as they arrive, so the full-size picture
// never exists), and the reason a reader gives when it refuses.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace image {

// The longer side a picture keeps when nothing smaller is asked for: what
// the GL here and on the usual hardware takes as one texture.
constexpr int TextureSide = 16384;

// What a reader and its library may keep beside the picture and the
// buffers it counts (tables, a few rows of blocks); part of every budget.
constexpr uint64_t ReaderSlack = uint64_t(4) << 20;

struct DecodeLimits {
    int maxSide = TextureSide;   // longer pictures are reduced while they are read
    std::size_t memoryBytes = 0; // what one picture may take, see pictureBytes

    // The budget in force (artworkLimits()) with the given texture side.
    static DecodeLimits current(int maxSide = TextureSide);
};

// The memory a decoded picture takes: its pixels and the texture the GL
// keeps of them (four bytes a pixel and a third more for the mipmaps).
uint64_t pictureBytes(uint64_t width, uint64_t height, int channels);

// The size a width x height picture is read at: itself when it fits the
// texture side and, together with `workingBytes` (what the reader needs
// beside the pixels) and ReaderSlack, the memory budget; else the largest
// size with the same aspect that does. {0, 0} when the working memory alone
// is over the budget.
struct Size {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const Size&) const = default;
};
Size fitPicture(uint64_t width, uint64_t height, int channels, const DecodeLimits& limits,
                uint64_t workingBytes = 0);

// The refusal every reader gives when a picture cannot be read within the
// budget: names the declared size, what reading it whole would need (its
// pixels, `workingBytes` and the slack) and the budget.
std::string overBudgetReason(uint64_t width, uint64_t height, int channels, uint64_t workingBytes,
                             const DecodeLimits& limits);

// fitPicture for a reader: when nothing fits, refuses `name` with the
// reason above (refusePicture) and gives {0, 0}.
Size readingSize(const std::string& name, uint64_t width, uint64_t height, int channels, const DecodeLimits& limits,
                 uint64_t workingBytes = 0);

// Reduces a picture whose rows arrive one by one, in one direction, to a
// smaller size by averaging the source pixels that fall in each target
// pixel. Each finished row goes to `sink` with its index in the same
// direction. When the sizes are equal, rows pass straight through.
class RowReducer {
public:
    using Sink = std::function<void(uint32_t row, const uint8_t* pixels)>;
    RowReducer(uint32_t fromWidth, uint32_t fromHeight, Size to, int channels, Sink sink);
    // The next source row of fromWidth * channels bytes.
    void add(const uint8_t* row);

private:
    void flush();
    uint32_t fromWidth_, fromHeight_;
    Size to_;
    int channels_;
    Sink sink_;
    uint32_t nextRow_ = 0;       // source rows taken
    uint32_t target_ = 0;        // target row being gathered
    uint32_t gathered_ = 0;      // source rows in it so far
    std::vector<uint32_t> column_;   // target column of each source column
    std::vector<uint32_t> perColumn_;   // source columns in each target column
    std::vector<uint64_t> sums_;
    std::vector<uint8_t> row_;
};

// Why the last reader on this thread refused its picture, in words for the
// user ("16384 x 16384 pixels needs ..."), kept until taken. Readers note
// their reason as they print it on stderr.
void noteDecodeFailure(const std::string& reason);
std::string takeDecodeFailure();

// Prints "name": reason on stderr, notes the reason, and returns false.
bool refusePicture(const std::string& name, const std::string& reason);

}  // namespace image
