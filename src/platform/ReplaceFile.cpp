/*
 * Replaces a file by writing a temporary one in the same folder and renaming it over the target.
 * open() settles the real target and creates the temporary file, the caller writes through file(),
 * and commit() flushes, closes and renames. Until that rename succeeds the target keeps its old
 * content, and leaving early is enough to clean up because the destructor calls discard().
 */
#include "platform/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

void setError(std::string* error, const std::string& what, const std::string& path)
{
    if (error)
        *error = what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

bool FileReplacement::open(const std::string& path, std::string* error)
{
    // An object can be reused: an earlier replacement that was not committed is dropped first.
    discard();
    target_ = path;
    struct stat st {};
    // rename would replace the link itself, so the target becomes the file the link resolves to.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target_ = real;
            std::free(real);
        }
    }
    const bool existed = ::stat(target_.c_str(), &st) == 0;
    if (existed && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        setError(error, "cannot write", path);
        return false;
    }
    // A short name of its own, so a target name near the length limit still
    // leaves room for it; hidden, and created exclusively, so a leftover or a
    // name someone else uses is never written over.
    const size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary_ = folder + ".quillon-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
        fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another attempt; any other error would repeat.
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        // After EEXIST the name belongs to a file this object did not create, so it is forgotten
        // before discard() could unlink it.
        temporary_.clear();
        setError(error, "cannot create a file beside", path);
        return false;
    }
    // The umask has already narrowed the 0666 given to open, so an existing file's permission bits
    // are set explicitly.
    if (existed)
        (void)::fchmod(fd, st.st_mode & 07777);
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        ::close(fd);
        ::unlink(temporary_.c_str());
        temporary_.clear();
        setError(error, "cannot create a file beside", path);
        return false;
    }
    return true;
}

bool FileReplacement::commit(std::string* error)
{
    if (!file_) {
        errno = EBADF;
        setError(error, "cannot write", target_);
        return false;
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content.
    bool ok = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
    if (!ok)
        setError(error, "cannot write", target_);
    // fclose ends the stream even when it fails, so file_ is cleared first and discard() cannot
    // close it twice.
    FILE* closing = file_;
    file_ = nullptr;
    if (std::fclose(closing) != 0 && ok) {
        ok = false;
        setError(error, "cannot write", target_);
    }
    if (ok && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        ok = false;
        setError(error, "cannot replace", target_);
    }
    if (!ok)
        ::unlink(temporary_.c_str());
    temporary_.clear();
    return ok;
}

void FileReplacement::discard()
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

bool replaceFile(const std::string& path, const std::string& bytes, std::string* error)
{
    FileReplacement out;
    if (!out.open(path, error))
        return false;
    // On a short write the early return destroys `out`, which removes the temporary file.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.file()) != bytes.size()) {
        setError(error, "cannot write", path);
        return false;
    }
    return out.commit(error);
}

}  // namespace platform
