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

// The proportions of a picture or a part as the library's artwork table
// prints them: small whole numbers where they fit within 0.6 % ("3:4",
// "5:7", "16:9"), otherwise the shorter side as 1 ("1:1.41"). Empty for a
// side that is not positive.
std::string aspectText(double width, double height);

}  // namespace platform
