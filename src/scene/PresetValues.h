#pragma once
// The text forms of preset values. Presets are exchanged between machines, so
// every value is formatted and read in the "C" conventions whatever the
// user's locale says: a German locale must neither write nor expect commas.

#include <cstdint>
#include <string>

namespace scene {

// Fixed notation, six decimals ("%f" of the value widened to double).
std::string formatReal(float value);
std::string formatInt(int value);
std::string formatUnsigned(uint32_t value);

// Red in the low byte; each channel times 255 in single precision, truncated
// toward zero, low eight bits kept. Without alpha the top byte is 0.
uint32_t packColour(const float* channels, bool withAlpha);
// Byte n of the word (0 = red) as 0..1.
float colourChannel(uint32_t word, int byte);

// The readers behave like scanf's "%f", "%d" and "%u" in the "C" locale:
// leading white space is skipped and trailing text ignored. They return false
// and leave `out` alone for null, empty or unreadable text; a real that is not
// a finite number (nan, inf, out of range) counts as unreadable.
bool readReal(const char* text, float& out);
bool readInt(const char* text, int& out);
bool readUnsigned(const char* text, uint32_t& out);
// An integer (non-zero is true) or the words true/false.
bool readFlag(const char* text, bool& out);

}  // namespace scene
