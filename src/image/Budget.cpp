/*
 * Works out how large a picture may be read within a memory budget, then averages its rows down to
 * that size as they arrive. A reader calls readingSize first, which takes its answer from
 * fitPicture and records a refusal if nothing fits; it then gives that size to a RowReducer and
 * feeds it the source rows in order. The reducer keeps only one row of sums, so the memory it
 * holds depends on the widths and not on the height. Refusal reasons wait in a per-thread string
 * until they are taken.
 */
#include "image/Budget.h"

#include "image/ArtworkLimits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace image {

DecodeLimits DecodeLimits::current(int maxSide)
{
    return {maxSide, artworkLimits().memoryBytes};
}

uint64_t pictureBytes(uint64_t width, uint64_t height, int channels)
{
    // With 3 channels, 1000 x 1000 pixels come to 3,000,000 bytes plus 5,333,333 for the texture.
    // The texture's 16/3 bytes a pixel are multiplied before the division, so the fraction is lost
    // only once for the whole picture.
    const uint64_t pixels = width * height;
    return pixels * uint64_t(channels) + pixels * 16 / 3;
}

Size fitPicture(uint64_t width, uint64_t height, int channels, const DecodeLimits& limits, uint64_t workingBytes)
{
    if (width == 0 || height == 0)
        return {};
    const uint64_t budget = limits.memoryBytes;
    workingBytes += ReaderSlack;
    // The first test must come before the subtraction, which is unsigned and would wrap. The
    // second makes sure that a 1 x 1 picture fits, which is what lets the loop below end.
    if (workingBytes >= budget || pictureBytes(1, 1, channels) > budget - workingBytes)
        return {};
    const uint64_t room = budget - workingBytes;
    const uint64_t side = uint64_t(std::max(limits.maxSide, 1));
    double scale = std::min(1.0, double(side) / double(std::max(width, height)));
    const double full = double(pictureBytes(width, height, channels));
    // Memory grows with the square of the scale, hence the root. If the room is a quarter of the
    // full need, the scale is 0.5 and 2000 x 1000 becomes 1000 x 500. A texture side that already
    // shrinks the picture enough keeps its own scale.
    if (full * scale * scale > double(room))
        scale = std::sqrt(double(room) / full);
    auto sized = [&](double s) {
        // The lower bound of 1 keeps a very thin picture from losing a side altogether. The upper
        // bound keeps the result within the source size, which RowReducer relies on.
        return Size{uint32_t(std::clamp<double>(std::floor(double(width) * s), 1, double(std::min(width, side)))),
                    uint32_t(std::clamp<double>(std::floor(double(height) * s), 1, double(std::min(height, side))))};
    };
    Size size = sized(scale);
    // Rounding may leave a pixel or two over; step down until it fits.
    while (pictureBytes(size.width, size.height, channels) > room && (size.width > 1 || size.height > 1)) {
        scale *= 0.99;
        size = sized(scale);
    }
    return size;
}

std::string overBudgetReason(uint64_t width, uint64_t height, int channels, uint64_t workingBytes,
                             const DecodeLimits& limits)
{
    // For a picture with both sides above zero, readingSize gets here only when not even one pixel
    // fits, so the need quoted for the whole picture is above the budget it is compared with.
    const uint64_t needs = ReaderSlack + workingBytes + pictureBytes(width, height, channels);
    return std::to_string(width) + " x " + std::to_string(height) + " pixels would need " + memoryText(needs) +
           " to read, more than the " + memoryText(limits.memoryBytes) +
           " a picture may take (--max-artwork-memory raises it)";
}

Size readingSize(const std::string& name, uint64_t width, uint64_t height, int channels, const DecodeLimits& limits,
                 uint64_t workingBytes)
{
    const Size fit = fitPicture(width, height, channels, limits, workingBytes);
    if (fit.width == 0)
        refusePicture(name, overBudgetReason(width, height, channels, workingBytes, limits));
    return fit;
}

RowReducer::RowReducer(uint32_t fromWidth, uint32_t fromHeight, Size to, int channels, Sink sink)
    : fromWidth_(fromWidth), fromHeight_(fromHeight), to_(to), channels_(channels), sink_(std::move(sink))
{
    // Leaving column_ empty is the mark by which add() knows to pass rows straight through.
    if (to_.width == fromWidth_ && to_.height == fromHeight_)
        return;
    column_.resize(fromWidth_);
    perColumn_.assign(to_.width, 0);
    for (uint32_t x = 0; x < fromWidth_; ++x) {
        // Five columns reduced to two map to 0, 0, 0, 1, 1, so perColumn_ becomes 3 and 2. The
        // target must not be wider or taller than the source: a target column without source
        // columns would make flush() divide by zero. The product is taken in 64 bits so that it
        // cannot overflow.
        column_[x] = uint32_t(uint64_t(x) * to_.width / fromWidth_);
        ++perColumn_[column_[x]];
    }
    sums_.assign(size_t(to_.width) * size_t(channels_), 0);
    row_.resize(sums_.size());
}

void RowReducer::add(const uint8_t* row)
{
    if (column_.empty()) {
        sink_(nextRow_++, row);
        return;
    }
    // Rows are shared out by the same formula as columns. With five rows going to two, row 3 is
    // the first of target 1, so target 0 is flushed before row 3 is added to the sums.
    const auto target = uint32_t(uint64_t(nextRow_) * to_.height / fromHeight_);
    if (target != target_ && gathered_ > 0)
        flush();
    target_ = target;
    const size_t c = size_t(channels_);
    const uint32_t* column = column_.data();
    // The sums are 64-bit because a target pixel may gather a large part of the source; 32 bits
    // would overflow after about 16.8 million samples of 255.
    uint64_t* sums = sums_.data();
    switch (c) {   // the usual pixel sizes unrolled: this loop sees every source pixel
    case 3:
        for (uint32_t x = 0; x < fromWidth_; ++x, row += 3) {
            uint64_t* sum = sums + column[x] * 3;
            sum[0] += row[0], sum[1] += row[1], sum[2] += row[2];
        }
        break;
    case 4:
        for (uint32_t x = 0; x < fromWidth_; ++x, row += 4) {
            uint64_t* sum = sums + column[x] * 4;
            sum[0] += row[0], sum[1] += row[1], sum[2] += row[2], sum[3] += row[3];
        }
        break;
    default:
        for (uint32_t x = 0; x < fromWidth_; ++x)
            for (size_t k = 0; k < c; ++k)
                sums[column[x] * c + k] += row[x * c + k];
        break;
    }
    ++gathered_;
    // No later row arrives to push out the last target row, so it is flushed here. A caller that
    // adds fewer than fromHeight rows never gets that row.
    if (++nextRow_ == fromHeight_)
        flush();
}

void RowReducer::flush()
{
    const size_t c = size_t(channels_);
    for (uint32_t x = 0; x < to_.width; ++x) {
        // Adding half the count rounds to the nearest value: four samples summing to 10 give (10 +
        // 2) / 4 = 3.
        const uint64_t n = uint64_t(perColumn_[x]) * gathered_;
        for (size_t k = 0; k < c; ++k)
            row_[x * c + k] = uint8_t((sums_[x * c + k] + n / 2) / n);
    }
    // row_ is used again for the next target row, so the sink has to copy what it wants to keep.
    sink_(target_, row_.data());
    std::fill(sums_.begin(), sums_.end(), 0);
    gathered_ = 0;
}

namespace {
thread_local std::string lastFailure;
}

// A newer reason replaces one not yet taken. A later success does not clear it, so a caller should
// take it right after the failure.
void noteDecodeFailure(const std::string& reason) { lastFailure = reason; }

std::string takeDecodeFailure() { return std::exchange(lastFailure, std::string()); }

bool refusePicture(const std::string& name, const std::string& reason)
{
    std::fprintf(stderr, "\"%s\": %s\n", name.c_str(), reason.c_str());
    noteDecodeFailure(reason);
    return false;
}

}  // namespace image
