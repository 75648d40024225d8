#pragma once
// Large allocations on transparent huge pages, for a process that fills
// hundreds of MiB (a model of a million triangles, the software
// rasteriser's buffers).

namespace platform {

// Where the kernel gives transparent huge pages only to memory that asks for
// them (its "madvise" setting, Debian's default), glibc 2.35 and later asks
// for them for its large blocks when the tunable glibc.malloc.hugetlb=1 is
// set as the process starts: a page fault then fills 2 MiB instead of 4 KiB.
// This starts the program again once with the tunable (execv of
// /proc/self/exe with the same arguments); the second start puts
// GLIBC_TUNABLES back as it was, so the programs it runs start as they
// would have. Nothing happens when GLIBC_TUNABLES names the tunable already
// (glibc.malloc.hugetlb=0 runs without, e.g. under a heap profiler, which
// would not follow the second start) or when the second start fails.
// Call it before anything is written or any thread started.
void startWithHugePageHeap(char** argv);

}  // namespace platform
