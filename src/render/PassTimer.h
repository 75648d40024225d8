#pragma once
// Where the time of a frame goes: the GPU time of every pass (timer
// queries) and the processor time of the whole process while it runs, which
// on a software rasteriser is the rasteriser's threads at work and, unlike
// the clock on the wall, does not grow when other programs share the
// machine.
//
// Only the benchmark installs one (Renderer::setPassTimer). Each timed pass
// waits for the GL before and after it, so passes do not overlap and the
// times add up; that costs a little, and a frame drawn with a timer is not a
// frame drawn at full speed.

#include "gl/GL.h"

#include <array>
#include <memory>

namespace render {

enum class TimedPass {
    Background,
    BackgroundImage,
    FloorGrid,
    Reflection,
    ShadowMask,
    ShadowBlur,
    Shadow,
    Models,
    EditingAids,
    Downsample,
    ReadBack,
    DragCopy,
    KeptFrame,   // keeping the view's frame, or showing it again
    Count
};
constexpr int TimedPassCount = int(TimedPass::Count);
const char* timedPassName(TimedPass pass);

class PassTimer {
public:
    // Needs a current context. GPU times are 0 when it has no timer queries
    // (GL 3.3, GL_ARB_timer_query or GL_EXT_timer_query).
    PassTimer();
    ~PassTimer();   // context current
    PassTimer(const PassTimer&) = delete;
    PassTimer& operator=(const PassTimer&) = delete;

    bool hasGpuTimes() const { return beginQuery_ != nullptr; }

    // Passes do not nest: a begin ends a pass still running.
    void begin(TimedPass pass);
    void end();

    // Waits for the queries still out and adds them in.
    void collect();
    void clear();

    struct Figures {
        double gpuMilliseconds = 0;
        double cpuMilliseconds = 0;
        int count = 0;   // how many times the pass ran
    };
    const Figures& figures(TimedPass pass) const { return figures_[size_t(pass)]; }

private:
    struct Pending {
        GLuint query = 0;
        TimedPass pass = TimedPass::Background;
    };

    PFNGLGENQUERIESPROC genQueries_ = nullptr;
    PFNGLDELETEQUERIESPROC deleteQueries_ = nullptr;
    PFNGLBEGINQUERYPROC beginQuery_ = nullptr;
    PFNGLENDQUERYPROC endQuery_ = nullptr;
    PFNGLGETQUERYOBJECTUI64VPROC queryResult_ = nullptr;

    std::array<Figures, TimedPassCount> figures_{};
    std::array<Pending, 64> pending_{};
    int pendingCount_ = 0;
    bool running_ = false;
    TimedPass current_ = TimedPass::Background;
    double cpuStart_ = 0;
};

// Times one pass for as long as it lives; a null timer does nothing.
class TimedScope {
public:
    TimedScope(PassTimer* timer, TimedPass pass) : timer_(timer)
    {
        if (timer_)
            timer_->begin(pass);
    }
    ~TimedScope()
    {
        if (timer_)
            timer_->end();
    }
    TimedScope(const TimedScope&) = delete;
    TimedScope& operator=(const TimedScope&) = delete;

private:
    PassTimer* timer_;
};

}  // namespace render
