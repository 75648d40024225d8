// Software boxes, the premium framed box, manuals and the two bundles.

#include "shapes/Packaging.h"
#include "shapes/Pieces.h"

namespace shapes {

namespace {

// Hues of the placeholder artwork, one per kind of face.
constexpr int FrontHue = 215, BackHue = 200, LeftHue = 170, RightHue = 185, TopHue = 35, BottomHue = 20;

// Gloss is a lacquered print: a tighter, brighter highlight.
void boxMaterials(Model& m, double w, double h, double d, bool gloss = false) {
    const float specular = gloss ? 0.8f : 0.35f, shine = gloss ? 0.85f : 0.5f;
    m.material("front", printed(placeholder(w, h, FrontHue), specular, shine));
    m.material("back", printed(placeholder(w, h, BackHue), specular, shine));
    m.material("left", printed(placeholder(d, h, LeftHue), specular, shine));
    m.material("right", printed(placeholder(d, h, RightHue), specular, shine));
    m.material("top", printed(placeholder(w, d, TopHue), specular, shine));
    m.material("bottom", printed(placeholder(w, d, BottomHue), specular, shine));
}

SlabLayout boxFaces(double w, double h, double d) {
    SlabLayout s;
    s.width = w;
    s.height = h;
    s.depth = d;
    s.front = "front";
    s.back = "back";
    s.left = "left";
    s.right = "right";
    s.top = "top";
    s.bottom = "bottom";
    return s;
}

}  // namespace

Model softwareBox(double w, double h, double d, double edge, bool gloss) {
    Model m;
    boxMaterials(m, w, h, d, gloss);
    SlabLayout s = boxFaces(w, h, d);
    s.corner = edge;
    s.rimBack = s.rimFront = edge;
    s.cornerSegments = 3;
    s.rimSegments = 5;
    slab(m, s);
    return m;
}

// A printed box held in a bevelled clear frame that runs round its four
// sides and grips the front and back with a lip; one corner is cut with a
// much larger radius than the others.
Model vistaBox() {
    const double w = 136, h = 191, d = 30;
    const double corners[4] = {8, 26, 8, 8};   // top-right, top-left, bottom-left, bottom-right
    Model m;
    boxMaterials(m, w, h, d);
    SlabLayout s = boxFaces(w, h, d);
    for (int k = 0; k < 4; ++k)
        s.corners[k] = corners[k];
    s.rimBack = s.rimFront = 1.2;
    s.cornerSegments = 6;
    slab(m, s);

    // Smoked clear plastic, thick enough to read as a solid rim.
    MaterialLook frame = glossy(0.16f, 0.17f, 0.19f, 1.0f, 0.9f);
    frame.transparency = 0.18f;
    m.material("frame", frame);
    RoundedRect outline = roundedRect(w, h, corners, 8);
    const double lip = 5.5, wall = 2.2, bevel = 3.0, band = 7.0;
    // Cross-sections of the two rims, walked with their outside to the
    // right: d is the distance outside the box's side, z the depth from the
    // box's back. Each rim grips its face with a lip, turns the edge with a
    // bevel and ends in a band along the sides.
    std::vector<V2> backRim = {{-lip, 0}, {-lip, -wall}, {wall - bevel, -wall}, {wall, -wall + bevel}, {wall, band}, {0, band}};
    std::vector<V2> frontRim = {{0, d - band}, {wall, d - band}, {wall, d + wall - bevel}, {wall - bevel, d + wall}, {-lip, d + wall}, {-lip, d}};
    for (const std::vector<V2>* rim : {&backRim, &frontRim}) {
        Prism p;
        p.section = &outline.section;
        p.profile = {filletedPolyline(*rim, 0.7, 3)};
        p.sides = {SideRange{0, outline.section.size(), "frame"}};
        p.frame = Affine::translate({0, 0, -d / 2});
        p.caps = CapStyle::None;
        sweep(m, p);
    }
    return m;
}

// A stapled manual: printed covers, page edges round the sides.
Model booklet(double w, double h, double t) {
    Model m;
    m.material("front", printed(placeholder(w, h, FrontHue + 20), 0.3f, 0.45f));
    m.material("back", printed(placeholder(w, h, BackHue + 20), 0.3f, 0.45f));
    m.material("pages", paperEdges());
    SlabLayout s;
    s.width = w;
    s.height = h;
    s.depth = t;
    s.corner = 1.0;
    s.rimBack = s.rimFront = 0.6;
    s.cornerSegments = 2;
    s.rimSegments = 3;
    s.front = "front";
    s.back = "back";
    s.left = s.right = s.top = s.bottom = "pages";
    s.pageSides = true;
    slab(m, s);
    return m;
}

}  // namespace shapes
