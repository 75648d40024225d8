#pragma once
// The built-in model library: the 27 models shipped in the `models` folder
// beside the program, in the order the Model page lists them. The desktop
// program's Model page and `quillon-render --model NAME` share this table, so
// a name or index means the same model in both.

#include "model/Model.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace scene {
class Scene;
}

namespace render {

// Material changes made right after a library model loads. Only the phone
// rows carry any: their glass and casing need a weaker environment map than
// the file gives them, and the white casing a lighter ambient.
struct LibraryAdjustment {
    int materialCount = 0;          // leading materials whose envStrength is set
    float envStrength[3] = {0, 0, 0};
    int ambientCount = 0;           // leading materials whose ambient RGB is set
    float ambient = 0;
};

struct LibraryEntry {
    std::string_view name;          // shown in the list; also a `--model` name
    int thumbnailId;                // the 64 x 64 thumbnail's resource number
    std::string_view path;          // stored form, relative to the program folder
    LibraryAdjustment adjustment;
};

constexpr int LibrarySize = 27;

class ModelLibrary {
public:
    static const std::array<LibraryEntry, LibrarySize>& entries();
    static const LibraryEntry& entry(int index) { return entries()[size_t(index)]; }

    // The row of a display name (ASCII case ignored) or of a list index
    // written in decimal ("0".."26"); nothing when neither matches.
    static std::optional<int> find(const std::string& nameOrIndex);

    // The path where the row's file is on this machine.
    static std::string resolvedPath(int index);

    // The row's material changes. Materials the model does not have are
    // left alone: a replaced model file with fewer parts must not make the
    // adjustment write past the material list.
    static void applyAdjustment(int index, model::Model& model);
};

// The default model the desktop program loads at start-up (row 0).
constexpr int DefaultLibraryModel = 0;

// A plain box of the given proportions, one part per side named "front",
// "back", "left", "right", "top" and "bottom" (materials in that order, front
// facing +z), each side's texture coordinates covering a whole image. It
// stands in for the default model where the library is not installed; the
// caller runs prepare().
void buildBoxModel(model::Model& model, float width, float height, float depth);

// Selects the last model of the scene (no material) and, with collision
// detection on, places it clear of the others: along z when it is taller
// than wide and deep, else stacked upwards. The Model page runs this after
// every button that may have added a model, then refreshes the pages.
void selectNewModel(scene::Scene& scene);

// Loads a library row as the Model page's "Load Model" does: reads the file,
// appends, selects and places the model, then applies the row's material
// changes. On failure the loader has reported "Could not load file type",
// nothing is selected or moved, and the result is false.
bool loadLibraryModel(scene::Scene& scene, int index);

}  // namespace render
