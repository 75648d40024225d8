#pragma once
// The packaging and products the model library is made of, each built from
// real-world millimetres, centred on the origin, front towards +z, y up.
// The named parts (front, back, spine, ...) are what covers dress.

#include "shapes/Geometry.h"

namespace shapes {

// A folded carton with soft edges: front, back, left, right, top, bottom.
// `edge` rounds its corners and rims; `gloss` gives the print a lacquered look.
Model softwareBox(double width, double height, double depth, double edge = 1.3, bool gloss = false);
Model vistaBox();
// A stapled manual: printed front and back, page edges round the sides.
Model booklet(double width, double height, double thickness);

struct CaseLayout {
    double width = 135, height = 190, thickness = 14;
    float body[3] = {0.035f, 0.035f, 0.04f};   // colour of the case plastic
    float bodyOpacity = 1.0f;
    bool frontCover = true, backCover = true;  // the spine cover is always there
};
Model closedCase(const CaseLayout& layout);
// Opened by `angle` degrees about its spine (180: lying open), the inside
// printed and, when `disc` is set, a disc on the right-hand tray.
Model openCase(const CaseLayout& layout, double angle, bool disc);
Model discWithLabel();

struct BookLayout {
    double width = 160, height = 240, thickness = 36;
};
// A hardback standing, spine to the left; `coverAngle` opens the front cover.
Model hardback(const BookLayout& layout, double coverAngle);
// A paperback standing, spine to the left: a thin card cover wrapped flush
// round the page block (front, spine, back; pages on the other three sides).
Model paperback(const BookLayout& layout);

// A printed sheet or board: front and back printed, the edges plain (card,
// poster: "edge") or, on a canvas, printed round its frame (left, right,
// top, bottom).
struct FlatLayout {
    enum class Style { Sheet, Canvas };
    double width = 210, height = 297, thickness = 0.35;
    double corner = 0;   // radius of the four corners
    Style style = Style::Sheet;
    bool gloss = false;
};
Model flatPrint(const FlatLayout& layout);

// A cylinder with rolled rims: metal base and lid, a printed label band of
// `labelHeight` centred on the wall, standing on y = 0.
struct CanLayout {
    double diameter = 66, height = 115, labelHeight = 100;
};
Model labelledCan(const CanLayout& layout);

Model tftMonitor();
Model smartphone(bool white);
Model drinksCan();

}  // namespace shapes
