/*
 * Turns stored paths into native ones and anchors relative ones at the program folder, and also
 * splits paths and tests for files. resolveProgramPath first converts the separators, then asks
 * programFolder, which prefers the override and otherwise uses a folder looked up once through
 * /proc/self/exe.
 */
#include "platform/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace platform {
namespace {

std::string& programFolderOverride()
{
    static std::string folder;
    return folder;
}

std::string exeFolder()
{
    std::vector<char> buf(PATH_MAX + 1);
    for (;;) {
        // readlink cuts a long result silently and adds no terminator, so a completely filled
        // buffer may be truncated; it is doubled and read again until there is room to spare.
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return ".";
        if (static_cast<size_t>(n) < buf.size()) {
            std::string exe(buf.data(), static_cast<size_t>(n));
            std::string folder = folderOf(exe);
            return folder.empty() ? std::string(".") : folder;
        }
        buf.resize(buf.size() * 2);
    }
}

}  // namespace

std::string toNativePath(const std::string& stored)
{
    std::string p = stored;
    for (char& c : p)
        if (c == '\\')
            c = '/';
    return p;
}

std::string programFolder()
{
    if (!programFolderOverride().empty())
        return programFolderOverride();
    // Looked up once and kept; setting an empty override brings this value back.
    static const std::string folder = exeFolder();
    return folder;
}

void setProgramFolder(const std::string& folder) { programFolderOverride() = folder; }

std::string resolveProgramPath(const std::string& stored)
{
    std::string p = toNativePath(stored);
    bool absolute = (!p.empty() && p[0] == '/') || (p.size() >= 2 && p[1] == ':');
    if (absolute)
        return p;
    // Only the dot is dropped, so the slash after it joins the two parts: ".\models\a" becomes
    // "./models/a", then the folder plus "/models/a".
    if (p.size() >= 2 && p[0] == '.' && p[1] == '/')
        return programFolder() + p.substr(1);
    return programFolder() + "/" + p;
}

std::string extensionOf(const std::string& path)
{
    size_t dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(dot);
}

std::string fileNameOf(const std::string& path)
{
    size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string folderOf(const std::string& path)
{
    size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? std::string() : path.substr(0, sep);
}

bool fileExists(const std::string& nativePath)
{
    struct stat st {};
    return ::stat(nativePath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace platform
