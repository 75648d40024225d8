#pragma once
// Text helpers. Text is UTF-8 throughout the core.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// ASCII-only lower-casing (A-Z), as file extensions are compared.
std::string asciiLower(std::string s);
bool equalsIgnoreCase(const std::string& a, const std::string& b);

// The code points of a UTF-8 text. Malformed bytes become U+FFFD, one per
// byte, so nothing is silently dropped.
std::vector<char32_t> utf8ToCodePoints(const std::string& text);
std::string codePointsToUtf8(const std::vector<char32_t>& codePoints);

}  // namespace platform
