/*
 * Converts preset values to text and back, and packs float colours into 32-bit words. Writing uses
 * std::to_chars, which ignores the locale; reals are read through a fixed "C" locale. The integer
 * readers share one 64-bit parse and then apply their own ranges, and flags try an integer before
 * the words. Readers assign their result after the last check, so a caller can preload a default.
 */
#include "scene/PresetValues.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace scene {
namespace {

// Created on first use and kept for the life of the process, so repeated reads share one locale
// object.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

uint32_t channelByte(float channel)
{
    // Converting a float beyond int32_t's range is undefined, hence the test before the cast.
    // Channels above 1 wrap rather than saturate: 1.5 gives 382, of which 126 is kept.
    const float scaled = channel * 255.0f;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 2147483648.0f)
        return 0;
    return static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0xFFu;
}

// Integers as "%d" and "%u" see them: optional white space and sign, decimal
// digits, anything after them ignored.
bool readWideInteger(const char* text, long long& out)
{
    if (!text)
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a leftover ERANGE would
    // reject good text.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE)
        return false;
    out = value;
    return true;
}

}  // namespace

std::string formatReal(float value)
{
    // The largest float takes 39 digits, plus sign, point and six decimals: 47 characters, so the
    // result fits.
    char buffer[200];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

std::string formatInt(int value)
{
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string formatUnsigned(uint32_t value)
{
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

uint32_t packColour(const float* channels, bool withAlpha)
{
    // The fourth channel is read only with alpha, so three floats suffice without it. {1, 0.5, 0}
    // gives bytes 255, 127 and 0, the word 0x7FFF.
    uint32_t word = channelByte(channels[0]) | channelByte(channels[1]) << 8 | channelByte(channels[2]) << 16;
    if (withAlpha)
        word |= channelByte(channels[3]) << 24;
    return word;
}

float colourChannel(uint32_t word, int byte)
{
    return static_cast<float>((word >> (8 * byte)) & 0xFFu) * 0.003921569f;
}

bool readReal(const char* text, float& out)
{
    if (!text)
        return false;
    char* end = nullptr;
    const float value = strtof_l(text, &end, cLocale());
    if (end == text || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

bool readInt(const char* text, int& out)
{
    long long value = 0;
    if (!readWideInteger(text, value) || value < INT_MIN || value > INT_MAX)
        return false;
    out = static_cast<int>(value);
    return true;
}

bool readUnsigned(const char* text, uint32_t& out)
{
    // "%u" takes a minus sign and wraps, so "-1" is the all-ones word.
    long long value = 0;
    if (!readWideInteger(text, value) || value < -static_cast<long long>(UINT32_MAX) ||
        value > static_cast<long long>(UINT32_MAX))
        return false;
    out = static_cast<uint32_t>(value);
    return true;
}

// The integer form tolerates trailing text, so "1x" is true, but a word must match the whole
// string: "true " is unreadable.
bool readFlag(const char* text, bool& out)
{
    int value = 0;
    if (readInt(text, value)) {
        out = value != 0;
        return true;
    }
    if (!text)
        return false;
    for (const char* word : {"true", "True", "TRUE"})
        if (std::strcmp(text, word) == 0) {
            out = true;
            return true;
        }
    for (const char* word : {"false", "False", "FALSE"})
        if (std::strcmp(text, word) == 0) {
            out = false;
            return true;
        }
    return false;
}

}  // namespace scene
