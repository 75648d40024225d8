#pragma once
// The built-in model library: what each row of the Model page loads, and the
// builders behind it. Sizes are real-world millimetres; every builder returns
// its product centred on the origin, front towards +z, y up.

#include "Geometry.h"

#include <string>
#include <vector>

namespace modelgen {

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

// ---- builders shared between rows ------------------------------------------
Model softwareBox(double width, double height, double depth);
Model vistaBox();
Model booklet(double width, double height, double thickness);

struct CaseStyle {
    double width = 135, height = 190, thickness = 14;
    float body[3] = {0.035f, 0.035f, 0.04f};   // colour of the case plastic
    float bodyOpacity = 1.0f;
    bool frontCover = true, backCover = true;  // the spine cover is always there
};
Model closedCase(const CaseStyle& style);
// Opened by `angle` degrees about its spine (180: lying open), the inside
// printed and, when `disc` is set, a disc on the right-hand tray.
Model openCase(const CaseStyle& style, double angle, bool disc);
Model discWithLabel();

struct BookStyle {
    double width = 160, height = 240, thickness = 36;
};
// A hardback standing, spine to the left; `coverAngle` opens the front cover.
Model hardback(const BookStyle& style, double coverAngle);

Model tftMonitor();
Model smartphone(bool white);
Model drinksCan();

}  // namespace modelgen
