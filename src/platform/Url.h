#pragma once
// Web addresses: the one place that names the product's site, query building
// and opening links.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// The product site; every address the program opens lives below it.
extern const char* const ProductSite;          // "http://www.quillon3d.com"
std::string feedbackUrl();
std::string graphicsProblemPage();             // shown as the support link's text
std::string graphicsProblemQueryBase();        // ".../quillon-graphics-problem/index.php?"

// RFC 3986 percent-encoding of a query value: unreserved characters stay,
// everything else (UTF-8 bytes included) becomes %XX.
std::string percentEncode(const std::string& value);

// base + "key=value&key=value..." with the values percent-encoded.
std::string buildQuery(const std::string& base, const std::vector<std::pair<std::string, std::string>>& pairs);

// Hands an address or document to the desktop's default handler. The desktop
// program installs a handler; the default runs xdg-open without a shell.
using UrlOpener = std::function<bool(const std::string& url)>;
void setUrlOpener(UrlOpener opener);
bool openUrl(const std::string& url);

}  // namespace platform
