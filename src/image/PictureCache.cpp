#include "image/PictureCache.h"

#include "image/ImageFiles.h"
#include "platform/Paths.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <tuple>

namespace image {
namespace {

struct Key {
    std::string path;
    uintmax_t length = 0;
    std::filesystem::file_time_type::rep modified = 0;
    int vectorSide = 0;
    int textureSide = 0;
    bool operator<(const Key& o) const
    {
        return std::tie(path, length, modified, vectorSide, textureSide) <
               std::tie(o.path, o.length, o.modified, o.vectorSide, o.textureSide);
    }
};

// A file changed twice within its file system's timestamp tick keeps its
// modification time; a picture is trusted only when the file was older
// than this when it was read (the "racy timestamp" case).
constexpr auto SettledAfter = std::chrono::seconds(2);

struct Entry {
    std::filesystem::file_time_type readAt;   // when the decode began
    std::weak_ptr<const DecodedImage> seen;   // found while anyone holds it
    SharedPicture kept;                        // held by the cache; null once evicted
    std::list<Key>::iterator use;              // place in `order` while kept
};

std::mutex mutex;
std::map<Key, Entry> entries;
std::list<Key> order;   // most recently used first; kept entries only
std::size_t budget = 0;
std::size_t held = 0;
std::atomic<uint64_t> decodes{0};

std::size_t bytesOf(const SharedPicture& picture) { return picture ? picture->pixels.size() : 0; }

// Evicts from the least recently used end until the budget holds, sparing
// `spare`; forgets entries nobody holds any more. Called with the lock.
void trim(const Key* spare)
{
    for (auto it = order.end(); held > budget && it != order.begin();) {
        --it;
        if (spare && !(*it < *spare) && !(*spare < *it))
            continue;
        Entry& entry = entries.at(*it);
        held -= bytesOf(entry.kept);
        entry.kept.reset();
        it = order.erase(it);
    }
    for (auto it = entries.begin(); it != entries.end();)
        it = !it->second.kept && it->second.seen.expired() ? entries.erase(it) : std::next(it);
}

bool settled(const Key& key, const Entry& entry)
{
    return entry.readAt - std::filesystem::file_time_type(std::filesystem::file_time_type::duration(key.modified)) >=
           SettledAfter;
}

bool keyOf(const std::string& path, int vectorSide, int textureSide, Key& key)
{
    const ImageFormat* format = findImageFormat(platform::extensionOf(path));
    if (!format)
        return false;
    std::error_code error;
    const std::filesystem::path native = std::filesystem::absolute(platform::toNativePath(path), error);
    if (error)
        return false;
    key.path = native.lexically_normal().string();
    key.length = std::filesystem::file_size(native, error);
    if (error)
        return false;
    const auto time = std::filesystem::last_write_time(native, error);
    if (error)
        return false;
    key.modified = time.time_since_epoch().count();
    // Raster pictures do not depend on the side vector art is drawn at.
    key.vectorSide = format->rasterise ? vectorSide : 0;
    key.textureSide = format->rasterise ? 0 : textureSide;
    return true;
}

}  // namespace

void setPictureCacheBudget(std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(mutex);
    budget = bytes;
    trim(nullptr);
}

std::size_t pictureCacheBudget()
{
    std::lock_guard<std::mutex> lock(mutex);
    return budget;
}

std::size_t pictureCacheBytes()
{
    std::lock_guard<std::mutex> lock(mutex);
    return held;
}

void clearPictureCache()
{
    std::lock_guard<std::mutex> lock(mutex);
    entries.clear();
    order.clear();
    held = 0;
}

uint64_t pictureDecodeCount() { return decodes.load(); }

SharedPicture decodePicture(const std::string& path, int vectorSide, int textureSide, std::string* why,
                            DecodedImage* header)
{
    Key key;
    const bool cacheable = keyOf(path, vectorSide, textureSide, key);
    const auto readAt = std::filesystem::file_time_type::clock::now();
    if (cacheable) {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto it = entries.find(key); it != entries.end() && settled(key, it->second)) {
            Entry& entry = it->second;
            if (SharedPicture found = entry.kept ? entry.kept : entry.seen.lock()) {
                if (entry.kept)
                    order.erase(entry.use);
                else if (budget > 0) {
                    entry.kept = found;
                    held += bytesOf(found);
                }
                if (entry.kept) {
                    order.push_front(key);
                    entry.use = order.begin();
                    trim(&key);
                }
                if (why)
                    why->clear();
                return found;
            }
        }
    }
    auto picture = std::make_shared<DecodedImage>();
    decodes.fetch_add(1);
    if (!decodeImageFile(path, *picture, vectorSide, textureSide, why)) {
        if (header)
            *header = std::move(*picture);
        return nullptr;
    }
    SharedPicture shared = std::move(picture);
    if (cacheable) {
        std::lock_guard<std::mutex> lock(mutex);
        Entry& entry = entries[key];
        if (entry.kept) {
            held -= bytesOf(entry.kept);
            order.erase(entry.use);
        }
        entry.readAt = readAt;
        entry.seen = shared;
        entry.kept.reset();
        if (budget > 0) {
            entry.kept = shared;
            held += bytesOf(shared);
            order.push_front(key);
            entry.use = order.begin();
        }
        trim(&key);
    }
    return shared;
}

}  // namespace image
