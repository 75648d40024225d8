// Flat printed things (cards, posters, canvases on a frame) and a plain can
// with a wrap label: the shapes a user sizes freely.

#include "shapes/Packaging.h"
#include "shapes/Pieces.h"

#include <algorithm>

namespace shapes {

namespace {

constexpr int FrontHue = 205, BackHue = 190;

}  // namespace

Model flatPrint(const FlatLayout& f) {
    Model m;
    const float specular = f.gloss ? 0.7f : 0.2f, shine = f.gloss ? 0.8f : 0.3f;
    m.material("front", printed(placeholder(f.width, f.height, FrontHue), specular, shine));
    m.material("back", printed(placeholder(f.width, f.height, BackHue), specular, shine));
    const bool frame = f.style == FlatLayout::Style::Canvas;
    // A canvas's sides are printed too (a gallery wrap), each on its own.
    if (frame) {
        m.material("left", printed(placeholder(f.thickness, f.height, FrontHue + 30), 0.1f, 0.2f));
        m.material("right", printed(placeholder(f.thickness, f.height, FrontHue + 40), 0.1f, 0.2f));
        m.material("top", printed(placeholder(f.width, f.thickness, FrontHue + 50), 0.1f, 0.2f));
        m.material("bottom", printed(placeholder(f.width, f.thickness, FrontHue + 60), 0.1f, 0.2f));
    } else {
        m.material("edge", matte(0.94f, 0.93f, 0.9f, 0.05f, 0.1f));
    }
    SlabLayout s;
    s.width = f.width;
    s.height = f.height;
    s.depth = f.thickness;
    // Rims stay inside half the thickness, so a sheet keeps its flat faces;
    // a canvas's stretcher is only slightly eased.
    s.corner = std::min(f.corner, std::min(f.width, f.height) / 2 - 0.01);
    s.rimBack = s.rimFront = frame ? std::min(1.5, f.thickness * 0.2) : std::min(f.corner, f.thickness * 0.45);
    s.cornerSegments = 3;
    s.rimSegments = 3;
    s.front = "front";
    s.back = "back";
    if (frame) {
        s.left = "left";
        s.right = "right";
        s.top = "top";
        s.bottom = "bottom";
    } else {
        s.left = s.right = s.top = s.bottom = "edge";
    }
    slab(m, s);
    return m;
}

Model labelledCan(const CanLayout& c) {
    Model m;
    const double r = c.diameter / 2, h = c.height;
    // The rolled rims of base and lid: a few millimetres, less on a small can.
    const double rim = std::min({3.0, r / 4, h / 8});
    const double y0 = std::max(rim, (h - c.labelHeight) / 2), y1 = std::min(h - rim, (h + c.labelHeight) / 2);
    m.material("base", metal(0.62f, 0.63f, 0.65f));
    m.material("label", printed(placeholder(2 * Pi * r, y1 - y0, 350), 0.6f, 0.7f));
    m.material("lid", metal(0.60f, 0.61f, 0.63f));
    std::vector<LatheRun> runs = {
        {filletedPolyline({{0, 0}, {r, 0}, {r, y0}}, rim, 4), "base", LatheUv::Around, 0, y0, 1, Smooth},
        {{{r, y0}, {r, y1}}, "label", LatheUv::Around, y0, y1, 1, Smooth},
        {filletedPolyline({{r, y1}, {r, h}, {0, h}}, rim, 4), "lid", LatheUv::Around, y1, h, 1, Smooth},
    };
    lathe(m, runs, 96, Affine());
    return m;
}

}  // namespace shapes
