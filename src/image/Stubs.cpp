// Readers still to come; each refuses every file for now.
#include "image/DecodedImage.h"

namespace image {

// The data pointer and size are never read, so null or empty input gives the same false; clearing
// first keeps an earlier picture in out from outliving the refusal.
bool decodeJpeg(const uint8_t*, size_t, DecodedImage& out) { out.clear(); return false; }
bool decodeBmp(const uint8_t*, size_t, DecodedImage& out) { out.clear(); return false; }
bool decodePsd(const uint8_t*, size_t, DecodedImage& out) { out.clear(); return false; }
bool decodePcx(const uint8_t*, size_t, DecodedImage& out) { out.clear(); return false; }
bool decodeTga(const uint8_t*, size_t, DecodedImage& out) { out.clear(); return false; }
// The path is never opened, so a missing file and a readable one fail alike, without a message.
bool readPsdFile(const std::string&, DecodedImage& out) { out.clear(); return false; }
bool readPcxFile(const std::string&, DecodedImage& out) { out.clear(); return false; }
bool readTgaFile(const std::string&, DecodedImage& out) { out.clear(); return false; }

}  // namespace image
