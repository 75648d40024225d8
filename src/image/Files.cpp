// Whole files into memory, for the readers that parse from a buffer.

#include "image/DecodedImage.h"

#include <cstdio>

namespace image {

// Failures to open, measure, allocate or read all end in false with an empty buffer.
bool readWholeFile(const std::string& filePath, std::vector<uint8_t>& bytes, size_t maxBytes, bool* opened)
{
    bytes.clear();
    FILE* f = std::fopen(filePath.c_str(), "rb");
    if (opened)
        *opened = f != nullptr;
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    // ftell gives -1 on failure, so the sign is checked before the cast; a file of exactly
    // maxBytes is accepted.
    ok = ok && size >= 0 && static_cast<unsigned long>(size) <= maxBytes && std::fseek(f, 0, SEEK_SET) == 0;
    // An empty file succeeds without calling fread.
    ok = ok && allocate(bytes, static_cast<size_t>(size)) &&
         (bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size());
    std::fclose(f);
    if (!ok)
        bytes.clear();
    return ok;
}

}  // namespace image
