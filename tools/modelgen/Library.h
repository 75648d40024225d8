#pragma once
// The built-in model library: what each row of the Model page loads, and the
// builders behind it. Sizes are real-world millimetres; every builder returns
// its product centred on the origin, front towards +z, y up.

#include "shapes/Geometry.h"

#include <string>
#include <vector>

namespace modelgen {

using namespace shapes;

struct LibraryModel {
    int index;                 // row of the Model page
    const char* name;          // as listed
    int thumbnail;             // resource number of its picture
    const char* path;          // stored form, relative to the program folder
    Model (*build)();
    // Turns the hues of the placeholder artwork, so that neighbouring rows
    // of the list are told apart at a glance.
    int hueShift = 0;
};

const std::vector<LibraryModel>& libraryModels();

}  // namespace modelgen
