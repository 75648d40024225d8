/*
 * Provides the looks and the recurring solids that shapes are put together from. The looks are
 * plain settings, some carrying artwork. The solids work out a cross-section or profile and hand
 * it to the sweep or the lathe, which add the triangles to the model under the material names
 * given. Moving the finished model onto the floor comes last, since it depends on the bounds of
 * everything added so far.
 */
#include "shapes/Pieces.h"

#include <algorithm>

namespace shapes {

namespace {

void set3(float dst[3], float r, float g, float b, float k) {
    dst[0] = r * k;
    dst[1] = g * k;
    dst[2] = b * k;
}

}  // namespace

// The factors 0.6 and 0.4 add up to 1, and the highlight is white whatever the colour.
MaterialLook matte(float r, float g, float b, float specular, float shininess) {
    MaterialLook m;
    set3(m.ambient, r, g, b, 0.6f);
    set3(m.diffuse, r, g, b, 0.4f);
    set3(m.specular, 1, 1, 1, specular);
    m.shininess = shininess;
    return m;
}

// Differs from matte only in the default highlight values that its declaration gives.
MaterialLook glossy(float r, float g, float b, float specular, float shininess) {
    return matte(r, g, b, specular, shininess);
}

MaterialLook metal(float r, float g, float b) {
    MaterialLook m;
    set3(m.ambient, r, g, b, 0.5f);
    set3(m.diffuse, r, g, b, 0.45f);
    set3(m.specular, 1, 1, 1, 0.9f);
    m.shininess = 0.55f;
    return m;
}

// The look stores transparency, so the opacity is turned round: the default 0.22 becomes 0.78.
MaterialLook clearPlastic(float tint, float opacity) {
    MaterialLook m;
    set3(m.ambient, tint, tint, tint, 0.55f);
    set3(m.diffuse, tint, tint, tint, 0.25f);
    set3(m.specular, 1, 1, 1, 1.0f);
    m.shininess = 0.9f;
    m.transparency = 1.0f - opacity;
    return m;
}

// With full ambient and no diffuse part, the direction of the light makes no difference to the
// picture.
MaterialLook display(const Artwork& art) {
    MaterialLook m;
    set3(m.ambient, 1, 1, 1, 1.0f);
    set3(m.diffuse, 0, 0, 0, 0.0f);
    set3(m.specular, 1, 1, 1, 0.55f);
    m.shininess = 0.95f;
    m.artwork = art;
    return m;
}

// The base colour is white so that the lighting does not tint the artwork.
MaterialLook printed(const Artwork& art, float specular, float shininess) {
    MaterialLook m = matte(1, 1, 1, specular, shininess);
    m.artwork = art;
    return m;
}

MaterialLook paperEdges() {
    MaterialLook m = matte(1, 1, 1, 0.05f, 0.1f);
    m.artwork.kind = ArtworkKind::PaperEdge;
    return m;
}

Artwork placeholder(double widthMm, double heightMm, int hue) {
    Artwork a;
    a.kind = ArtworkKind::Placeholder;
    a.widthMm = widthMm;
    a.heightMm = heightMm;
    a.hue = hue;
    return a;
}

void slab(Model& model, const SlabLayout& layout) {
    double radii[4];
    // A negative entry means not set and falls back to the common radius; an entry of 0 is a real,
    // sharp corner.
    for (int k = 0; k < 4; ++k)
        radii[k] = layout.corners[k] >= 0 ? layout.corners[k] : layout.corner;
    RoundedRect rr = roundedRect(layout.width, layout.height, radii, layout.cornerSegments);
    size_t n = rr.section.size();

    Prism p;
    p.section = &rr.section;
    p.profile = roundedProfile(layout.depth, layout.rimBack, layout.rimFront, layout.rimSegments);
    // The sweep runs from z = 0 to the depth, so it is shifted back by half to centre the slab
    // before the caller's placement applies.
    p.frame = layout.place * Affine::translate({0, 0, -layout.depth / 2});

    // The section's samples run counter-clockwise from the right side, and each side ends where
    // the next begins. The bottom takes what is left up to n.
    SideRange right{rr.sides[0], rr.sides[1], layout.right};
    SideRange top{rr.sides[1], rr.sides[2], layout.top};
    SideRange left{rr.sides[2], rr.sides[3], layout.left};
    SideRange bottom{rr.sides[3], n, layout.bottom};
    if (!layout.pageSides) {
        // Upright as seen from each side: right and left read with the depth
        // across, top and bottom with the width across.
        right.swap = true;
        right.flipAxis = true;
        top.flipLoop = true;
        top.flipAxis = true;
        left.swap = true;
        left.flipLoop = true;
    }
    p.sides = {right, top, left, bottom};

    double x0 = -layout.width / 2, x1 = layout.width / 2, y0 = -layout.height / 2, y1 = layout.height / 2;
    double fb = layout.rimBack, ff = layout.rimFront;
    auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    p.startCap = layout.back;
    // The back is seen from behind, so u runs against x: at width 100 and rim 2, x = 48 gives 0
    // and x = -48 gives 1. The flat area inside the rim spans the whole picture, so the width and
    // height must exceed twice the rim.
    p.startCapUv = [=](V2 q) {
        return V2{unit((x1 - fb - q.x) / (x1 - x0 - 2 * fb)), unit((q.y - y0 - fb) / (y1 - y0 - 2 * fb))};
    };
    p.endCap = layout.front;
    p.endCapUv = [=](V2 q) {
        return V2{unit((q.x - x0 - ff) / (x1 - x0 - 2 * ff)), unit((q.y - y0 - ff) / (y1 - y0 - 2 * ff))};
    };
    sweep(model, p);
}

void ringPlate(Model& model, const std::string& material, const Section& outer, const Section& inner,
               double thickness, const Affine& place) {
    Mesh& mesh = model.mesh(material);
    // Texture coordinates come from the bounding box of the outer loop, so both faces are mapped
    // over the full plate and the hole simply cuts out its middle.
    V2 lo{1e30, 1e30}, hi{-1e30, -1e30};
    for (V2 q : outer.points) {
        lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
        hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
    }
    auto uv = [=](V2 q) { return V2{(q.x - lo.x) / (hi.x - lo.x), (q.y - lo.y) / (hi.y - lo.y)}; };
    ringFace(mesh, outer, inner, place * Affine::translate({0, 0, thickness}), uv);
    // Reversing both loops turns the winding, which makes this face look towards -z.
    ringFace(mesh, reversed(outer), reversed(inner), place, uv);
    // The wall of the hole must face the opening, so its loop runs the other way round from the
    // outer one.
    Section hole = reversed(inner);
    for (const Section* s : {&outer, static_cast<const Section*>(&hole)}) {
        Prism p;
        p.section = s;
        p.sides = {SideRange{0, s->size(), material}};
        p.profile = {{{0, 0}, {0, thickness}}};
        p.frame = place;
        p.caps = CapStyle::None;
        sweep(model, p);
    }
}

void roundDisc(Model& model, const std::string& material, double radius, double thickness, double rim,
               const Affine& place, int segments) {
    // The rim's outline from bottom to top, as two quarter arcs. With radius 60, thickness 1.2 and
    // rim 0.3 it goes from (59.7, 0) to (60, 0.3), then from (60, 0.9) to (59.7, 1.2). The
    // thickness must be at least twice the rim.
    std::vector<V2> side;
    for (double a : arcAngles(-90, 0, 3))
        side.push_back({radius - rim + rim * std::cos(radians(a)), rim + rim * std::sin(radians(a))});
    for (double a : arcAngles(0, 90, 3))
        side.push_back({radius - rim + rim * std::cos(radians(a)), thickness - rim + rim * std::sin(radians(a))});
    std::vector<LatheRun> runs = {
        {{{0, 0}, {radius - rim, 0}}, material, LatheUv::Planar, 0, 1, radius, Flat},
        {side, material, LatheUv::Around, 0, thickness, 1, Smooth},
        {{{radius - rim, thickness}, {0, thickness}}, material, LatheUv::Planar, 0, 1, radius, Flat},
    };
    lathe(model, runs, segments, place);
}

// A box 270 high and centred on the origin has its lowest point at -135 and is raised by 135.
void standOnFloor(Model& model) {
    V3 lo, hi;
    model.bounds(lo, hi);
    model.transform(Affine::translate({-(lo.x + hi.x) / 2, -lo.y, -(lo.z + hi.z) / 2}));
}

}  // namespace shapes
