#pragma once
// Decoded pictures kept for the next load of the same file: the desktop
// program's undo and redo put pictures back through the same road that
// first loaded them, and drawing a PDF again for that would freeze the
// window for as long as the first time. A picture is known by its file
// (native path, length, modification time) and the sizes it was decoded
// for; a changed file is decoded afresh, and so is a file that was less
// than two seconds old when it was read (its time may not have moved when
// it was written again at once).
//
// The cache holds at most its budget of pixels, least recently used first
// out, but never drops the picture just stored, and a picture someone still
// holds (a load about to be applied) is found until they let it go. Its
// budget is 0 until a program sets one: quillon-render and the tests then
// decode every time, as before.

#include "image/DecodedImage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace image {

using SharedPicture = std::shared_ptr<const DecodedImage>;

// What the desktop program keeps.
constexpr std::size_t DefaultPictureCacheBytes = std::size_t(512) << 20;

void setPictureCacheBudget(std::size_t bytes);
std::size_t pictureCacheBudget();
// Bytes of pixels the cache holds now.
std::size_t pictureCacheBytes();
// Drops everything (tests).
void clearPictureCache();

// How many pictures decodePicture has decoded (not found) since the
// program started; tests compare it before and after.
uint64_t pictureDecodeCount();

// decodeImageFile through the cache: the picture as `path` decodes with
// these sides, shared, or null when it does not decode (`why` then says
// why, and `header`, when given, receives the size a readable header told).
// Safe to call from any thread.
SharedPicture decodePicture(const std::string& path, int vectorSide, int textureSide, std::string* why = nullptr,
                            DecodedImage* header = nullptr);

}  // namespace image
