/*
 * Provides ASCII case folding, conversion between UTF-8 and code points, and a printed form for
 * aspect ratios. The decoder accepts any bytes and marks the malformed ones, so its output can
 * always be passed to the encoder.
 */
#include "platform/Text.h"

#include <cmath>
#include <cstdio>
#include <numeric>

namespace platform {

std::string asciiLower(std::string s)
{
    // Bytes of multi-byte UTF-8 sequences are 0x80 or above and so pass through unchanged.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool equalsIgnoreCase(const std::string& a, const std::string& b) { return asciiLower(a) == asciiLower(b); }

std::vector<char32_t> utf8ToCodePoints(const std::string& text)
{
    std::vector<char32_t> out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = s[i];
        // The leading bits give the sequence length; 0 marks a byte that cannot start one, such as
        // a stray continuation byte.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are malformed too.
        static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        // The bytes C0 80 decode to 0, below the minimum of 0x80 for two bytes, and are rejected.
        // Testing ok first also keeps a length of 0 out of the table lookup.
        if (ok && (cp < minimum[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
            ok = false;
        if (!ok) {
            out.push_back(0xFFFD);
            // Advancing by one byte lets decoding pick up again inside a broken sequence: E2 82 41
            // gives U+FFFD, U+FFFD and "A".
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(len);
    }
    return out;
}

std::string codePointsToUtf8(const std::vector<char32_t>& codePoints)
{
    std::string out;
    for (char32_t cp : codePoints) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string aspectText(double width, double height)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative sides.
    if (!(width > 0) || !(height > 0))
        return {};
    const double r = width / height;
    auto fits = [r](int p, int q) { return std::fabs(double(p) / q - r) / r < 0.006; };
    // 16 lies outside the 1 to 9 search below, so these two ratios are tried separately.
    for (const auto& [p, q] : {std::pair{16, 9}, std::pair{9, 16}})
        if (fits(p, q))
            return std::to_string(p) + ":" + std::to_string(q);
    for (int q = 1; q <= 9; ++q)
        for (int p = 1; p <= 9; ++p)
            if (std::gcd(p, q) == 1 && fits(p, q))
                return std::to_string(p) + ":" + std::to_string(q);
    // 210 x 297 ends here: 5:7 is about 1 % off, so 297 / 210 is printed as "1:1.41". By contrast,
    // 1000 x 1330 is within 0.3 % of 3:4 and returns above.
    char text[64];
    if (r < 1)
        std::snprintf(text, sizeof text, "1:%.3g", 1 / r);
    else
        std::snprintf(text, sizeof text, "%.3g:1", r);
    return text;
}

}  // namespace platform
