#pragma once
// Writing a file the user cares about (a preset, a render) so that a failure
// on the way never destroys the old one: the new content goes into a fresh
// file beside the target and is renamed over it only when complete. A link
// stays a link (the file it points to is replaced) and the old file's mode
// is kept.

#include <cstdio>
#include <string>

namespace platform {

class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement() { discard(); }
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file beside `path`. False with the reason when
    // the folder cannot be written or `path` is a folder.
    [[nodiscard]] bool open(const std::string& path, std::string* error = nullptr);
    FILE* file() const { return file_; }
    // Flushes the data to disk and renames the file over the target. False
    // with the reason (the temporary file is then gone, the target as it was).
    [[nodiscard]] bool commit(std::string* error = nullptr);
    // Removes the temporary file; the target is left as it was.
    void discard();
    const std::string& temporaryPath() const { return temporary_; }

private:
    std::string target_;
    std::string temporary_;
    FILE* file_ = nullptr;
};

// The whole of `bytes` as the new content of `path`.
[[nodiscard]] bool replaceFile(const std::string& path, const std::string& bytes, std::string* error = nullptr);

}  // namespace platform
