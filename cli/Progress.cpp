#include "Progress.h"

#include <algorithm>
#include <unistd.h>

namespace cli {

namespace {
constexpr int BarWidth = 30;
}

Progress::Progress(std::FILE* stream, bool quiet) : Progress(stream, quiet, isatty(fileno(stream)) == 1) {}

Progress::Progress(std::FILE* stream, bool quiet, bool terminal)
    : stream_(stream), quiet_(quiet), terminal_(terminal)
{
}

void Progress::begin(const std::string& label)
{
    label_ = label;
    last_ = -1;
    update(0);
}

void Progress::update(int percent)
{
    percent = std::clamp(percent, 0, 100);
    if (quiet_ || percent == last_)
        return;
    last_ = percent;
    if (terminal_) {
        const int filled = percent * BarWidth / 100;
        std::fprintf(stream_, "\r%s [%s%s] %3d%%", label_.c_str(), std::string(size_t(filled), '#').c_str(),
                     std::string(size_t(BarWidth - filled), '.').c_str(), percent);
    } else {
        std::fprintf(stream_, "%s: %d%%\n", label_.c_str(), percent);
    }
    std::fflush(stream_);
}

void Progress::finish()
{
    update(100);
    if (!quiet_ && terminal_) {
        std::fputc('\n', stream_);
        std::fflush(stream_);
    }
}

}  // namespace cli
