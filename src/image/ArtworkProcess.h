#pragma once
// Vector artwork is drawn by a helper program of ours, quillon-artwork, in a
// process of its own: a hostile SVG or PDF (an entity that expands to
// gigabytes, a filter that runs for hours) then ends that process, never the
// program that asked. The helper runs with an address-space limit
// (RLIMIT_AS) and is killed at a deadline, both from artworkLimits(); it
// writes the pixels back through a pipe.
//
// The helper is started with posix_spawn and runs its own executable, so
// nothing of the caller (GL context, threads, locks, open files) lives on in
// it: it gets /dev/null as input, the two pipes as output and error, no other
// descriptor, default signal handling and the caller's environment.

#include "image/DecodedImage.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace image {

enum class VectorKind { Svg, Pdf };

// Draws `nativePath` in the helper with its longer side at `side` pixels, as
// rasteriseSvgFile and rasterisePdfFile do in-process. On failure one line
// naming the file goes to stderr and artworkFailure() says why.
bool drawVectorFile(VectorKind kind, const std::string& nativePath, int side, DecodedImage& out);

// A flag that, once set, makes drawVectorFile on this thread stop its
// helper within a tenth of a second and fail ("cancelled"): a program that
// draws on a worker thread lets the user give up a long drawing. Null (the
// default) for none; the flag must outlive the drawing.
void setArtworkCancelFlag(const std::atomic<bool>* flag);

// Why the last drawing on this thread failed, for a caller's message (empty
// after a success).
const std::string& artworkFailure();

// What a message advises to raise each limit; quillon-render's options by
// default. The desktop program names its settings instead.
void setArtworkLimitAdvice(const std::string& memory, const std::string& seconds);

// The helper's address space before it reads anything (its libraries,
// stacks, allocator arenas): the limit is the memory budget plus this, plus
// the file and the picture buffers the drawing needs (4 bytes a pixel, once
// for SVG, three times for PDF), so a budget means the same for a small
// drawing and a large one.
constexpr std::size_t ArtworkHelperBaseline = std::size_t(256) << 20;

// The address-space limit of the helper drawing a `side`-pixel picture from
// a file of `fileBytes`.
std::size_t artworkAddressLimit(VectorKind kind, int side, std::size_t fileBytes, std::size_t memoryBudget);

// The helper program: quillon-artwork beside the running program, else in
// the program folder (the tests run from a folder of their own).
std::string artworkHelperPath();

// What the helper writes back: "QART", width and height as 32-bit words in
// the machine's order, then width x height straight RGBA pixels, bottom row
// first. Fed in pieces as they arrive; a reply that breaks the form is
// refused, whatever the helper (or whatever took its place) sent.
class ArtworkReply {
public:
    explicit ArtworkReply(int maxSide) : maxSide_(maxSide) {}
    // False once the bytes so far cannot be a reply of at most maxSide a
    // side, or its pixels cannot be allocated.
    bool feed(const uint8_t* data, size_t size);
    bool complete() const { return !broken_ && !image_.pixels.empty() && filled_ == image_.pixels.size(); }
    // The picture, once complete.
    DecodedImage take();

    static constexpr size_t HeaderSize = 12;
    static std::string header(int width, int height);

private:
    int maxSide_;
    std::string header_;
    DecodedImage image_;
    size_t filled_ = 0;
    bool broken_ = false;
};

// The helper's main: quillon-artwork svg|pdf SIDE ADDRESS-LIMIT SECONDS FILE,
// the limit in bytes (0: none, for sanitizer builds). Exits 0 with the reply on standard output, 1 when the file is refused (the
// reason on stderr), 2 for a wrong command line, 3 when memory ran out.
int artworkHelperMain(int argc, char** argv);

}  // namespace image
