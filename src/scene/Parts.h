#pragma once
// A model's parts as the user dresses them: a part is one of the model's
// materials, found by index or name. Every front end (the Surface page, a
// picture dropped onto the view, the command line's covers, batch rows) puts
// pictures on parts through here, and presets store the paths this file
// decides on, so "which path is kept and in which form" has one answer.

#include "model/Model.h"

#include <string>

namespace scene {

enum class Picture { Base, Environment, Depth };

struct PartResult {
    bool ok = true;
    std::string reason;   // why not, for the user; empty when ok
    explicit operator bool() const { return ok; }
};

// The part a material index or name (any case) names, or -1.
int findPart(const model::Model& model, const std::string& indexOrName);
// The part a cover goes on when none is named: the first of "front",
// "cover", "screen", "label", else the largest textured part, else 0; -1
// when the model has no materials.
int mainPart(const model::Model& model);
// "0 \"front\", 1 \"back\", ..." for messages; "none" without parts.
std::string partNames(const model::Model& model);
// True when some mesh of the part carries texture coordinates, i.e. a
// picture on it can show.
bool partShowsPictures(const model::Model& model, int part);

// A picture of `file` decoded ahead of setPartPicture (the desktop program
// decodes on a worker thread): its pixels, and the side vector art was
// drawn at (0 for a raster picture).
struct DecodedPicture {
    const image::DecodedImage* pixels = nullptr;
    int vectorSide = 0;
};

// Loads `file` as the part's base, environment or depth picture (a depth
// picture also rebuilds the part's normal map), from `decoded` when given.
// The GL context must be current. On failure the part keeps what it had and
// the result says why.
[[nodiscard]] PartResult setPartPicture(model::Model& model, int part, Picture which, const std::string& file,
                                        const DecodedPicture& decoded = {});
void clearPartPicture(model::Model& model, int part, Picture which);

// Why a file cannot be opened ("it is a folder", the system's reason), or
// empty when it can.
std::string unreadableReason(const std::string& path);

// The form a path takes in a preset: a file under the program folder in the
// program-relative Windows form (".\models\dvd\cover.png"), so that presets
// travel with the program; anything else as an absolute native path. Paths
// already in the relative form are only normalised; empty stays empty.
std::string storedPath(const std::string& path);

}  // namespace scene
