// One reader per binary (FUZZ_READER_md2 or FUZZ_READER_3ds). Whatever the
// reader accepts also goes through the geometry steps of prepare that need
// no GL, since their numbers come straight from the file.

#include "model/ModelLoader.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every model says goodbye on stdout when it goes.
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    model::Model model;
#if defined(FUZZ_READER_md2)
    bool ok = model::readMd2Data(data, size, model);
#elif defined(FUZZ_READER_3ds)
    bool ok = model::read3dsData(data, size, model);
#endif
    if (ok) {
        model.computeTangents();
        model.computeBounds();
        model.normalise();
        model.computeWorldBounds();
    }
    return 0;
}
