/*
 * Measures passes between a begin() and an end(), each of which waits for the GL with glFinish, so
 * the work of one pass is not charged to the next. Processor time is added up in end(), while a
 * GPU result stays in its query object until collect() reads it. GPU figures therefore trail the
 * counts until collect() has run. A null beginQuery_ marks a context without GPU timing, and the
 * processor figures work without it.
 */
#include "render/PassTimer.h"

#include "gl/Extensions.h"

#include <ctime>
#include <cstdlib>
#include <cstring>

namespace render {
namespace {

double processCpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

bool hasTimerQueries()
{
    // The text begins with the version, so "4.6.0" gives major 4 and, from behind the first dot,
    // minor 6. A null string counts as 0.0 and leaves the answer to the extensions.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const int major = version ? std::atoi(version) : 0;
    const char* dot = version ? std::strchr(version, '.') : nullptr;
    const int minor = dot ? std::atoi(dot + 1) : 0;
    return major > 3 || (major == 3 && minor >= 3) || gl::hasExtension("GL_ARB_timer_query") ||
           gl::hasExtension("GL_EXT_timer_query");
}

}  // namespace

const char* timedPassName(TimedPass pass)
{
    // Same order as TimedPass; a name left out would shift those after it and leave the last one
    // null.
    static const char* const Names[TimedPassCount] = {
        "background",  "background image", "floor grid", "reflection", "shadow mask",
        "shadow blur", "shadow",           "models",     "editing aids", "downsample", "read back",
        "drag copy",   "kept frame"};
    return Names[int(pass)];
}

PassTimer::PassTimer()
{
    if (!hasTimerQueries())
        return;
    // The core names first; EXT_timer_query only has the 64-bit getter
    // under its own suffix.
    genQueries_ = reinterpret_cast<PFNGLGENQUERIESPROC>(gl::getProcAddress("glGenQueries"));
    deleteQueries_ = reinterpret_cast<PFNGLDELETEQUERIESPROC>(gl::getProcAddress("glDeleteQueries"));
    beginQuery_ = reinterpret_cast<PFNGLBEGINQUERYPROC>(gl::getProcAddress("glBeginQuery"));
    endQuery_ = reinterpret_cast<PFNGLENDQUERYPROC>(gl::getProcAddress("glEndQuery"));
    queryResult_ = reinterpret_cast<PFNGLGETQUERYOBJECTUI64VPROC>(gl::getProcAddress("glGetQueryObjectui64v"));
    if (!queryResult_)
        queryResult_ =
            reinterpret_cast<PFNGLGETQUERYOBJECTUI64VPROC>(gl::getProcAddress("glGetQueryObjectui64vEXT"));
    // All five functions or none: one missing turns GPU timing off through beginQuery_, which the
    // other methods test.
    if (!genQueries_ || !deleteQueries_ || !beginQuery_ || !endQuery_ || !queryResult_) {
        beginQuery_ = nullptr;
        return;
    }
    for (Pending& p : pending_)
        genQueries_(1, &p.query);
}

PassTimer::~PassTimer()
{
    if (!beginQuery_)
        return;
    for (Pending& p : pending_)
        deleteQueries_(1, &p.query);
}

void PassTimer::begin(TimedPass pass)
{
    // GL allows one active GL_TIME_ELAPSED query at a time.
    if (running_)
        end();
    // With all 64 entries used, pendingCount_ would index past the array; collect() sets it back
    // to 0.
    if (pendingCount_ == int(pending_.size()))
        collect();
    // What was issued before belongs to the pass before: wait for it.
    glFinish();
    current_ = pass;
    running_ = true;
    cpuStart_ = processCpuMilliseconds();
    if (beginQuery_) {
        pending_[size_t(pendingCount_)].pass = pass;
        beginQuery_(GL_TIME_ELAPSED, pending_[size_t(pendingCount_)].query);
    }
}

void PassTimer::end()
{
    if (!running_)
        return;
    if (beginQuery_) {
        endQuery_(GL_TIME_ELAPSED);
        ++pendingCount_;
    }
    // Wait before reading the clock, so that processor time still being spent on this pass counts
    // towards it.
    glFinish();
    Figures& f = figures_[size_t(current_)];
    f.cpuMilliseconds += processCpuMilliseconds() - cpuStart_;
    ++f.count;
    running_ = false;
}

void PassTimer::collect()
{
    for (int i = 0; i < pendingCount_; ++i) {
        GLuint64 nanoseconds = 0;
        // GL_QUERY_RESULT blocks until the result is there; 2,500,000 ns adds 2.5 ms.
        queryResult_(pending_[size_t(i)].query, GL_QUERY_RESULT, &nanoseconds);
        figures_[size_t(pending_[size_t(i)].pass)].gpuMilliseconds += double(nanoseconds) * 1e-6;
    }
    pendingCount_ = 0;
}

void PassTimer::clear()
{
    // Empty the pending queries first, or their old times would be added to the fresh figures
    // later.
    collect();
    figures_ = {};
}

}  // namespace render
