/*
 * Builds the product's web addresses, encodes query values and opens links. openUrl uses the
 * installed opener if there is one; otherwise it starts xdg-open and waits for it to end, so the
 * caller is blocked until then.
 */
#include "platform/Url.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace platform {

const char* const ProductSite = "http://www.quillon3d.com";

std::string feedbackUrl() { return std::string(ProductSite) + "/feedback"; }
std::string graphicsProblemPage() { return std::string(ProductSite) + "/quillon-graphics-problem"; }
std::string graphicsProblemQueryBase() { return graphicsProblemPage() + "/index.php?"; }

std::string percentEncode(const std::string& value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    // Unsigned bytes keep c >> 4 within 0 to 15; a negative char would index outside the table.
    // The two UTF-8 bytes of "é" become "%C3%A9".
    for (unsigned char c : value) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string buildQuery(const std::string& base, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::string url = base;
    bool first = true;
    for (const auto& [key, value] : pairs) {
        if (!first)
            url += '&';
        first = false;
        // Keys are added as they are, so they must already be valid in a query; only values are
        // encoded. The base has to bring its own "?".
        url += key;
        url += '=';
        url += percentEncode(value);
    }
    return url;
}

namespace {
UrlOpener& urlOpener()
{
    static UrlOpener opener;
    return opener;
}
}  // namespace

void setUrlOpener(UrlOpener opener) { urlOpener() = std::move(opener); }

bool openUrl(const std::string& url)
{
    if (urlOpener())
        return urlOpener()(url);
    // The address goes to xdg-open as one argument; no shell ever sees it.
    pid_t pid = 0;
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return false;
    int status = 0;
    // Waiting also reaps the child, which would otherwise remain as a zombie.
    if (waitpid(pid, &status, 0) < 0)
        return false;
    // Success means a normal exit with status 0; an end by signal counts as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform
