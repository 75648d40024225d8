// Disc cases: a clear outer sleeve over a printed cover sheet, over the
// coloured case itself; opened about the spine they show the printed inside
// and the disc.

#include "shapes/Packaging.h"
#include "shapes/Pieces.h"

#include <algorithm>

namespace shapes {

namespace {

constexpr int FrontHue = 222, SpineHue = 265, BackHue = 200, InsideHue = 150, LabelHue = 320;
// The cover sheet lies this far inside the sleeve, the case this far inside again.
constexpr double SheetGap = 0.3, BodyGap = 0.6;

MaterialLook caseBody(const CaseLayout& st) {
    MaterialLook m = glossy(st.body[0], st.body[1], st.body[2], 0.5f, 0.6f);
    m.transparency = 1.0f - st.bodyOpacity;
    return m;
}

MaterialLook sleeve() {
    MaterialLook m = clearPlastic(0.9f, 0.16f);
    m.twoSided = false;
    return m;
}

// A flat printed sheet of w x h in the local x-y plane, facing +z, the whole
// image on it.
void sheet(Model& m, const std::string& material, double w, double h, const Affine& place) {
    Mesh& mesh = m.mesh(material);
    uint32_t a = mesh.vertex(place.apply({-w / 2, -h / 2, 0}), {0, 0});
    uint32_t b = mesh.vertex(place.apply({w / 2, -h / 2, 0}), {1, 0});
    uint32_t c = mesh.vertex(place.apply({w / 2, h / 2, 0}), {1, 1});
    uint32_t d = mesh.vertex(place.apply({-w / 2, h / 2, 0}), {0, 1});
    mesh.quad(a, b, c, d, Flat);
}

// A shell of the case, sleeve outside and body inside, centred on the origin.
void shell(Model& m, double w, double h, double t, double rim, const Affine& place) {
    SlabLayout outer;
    outer.width = w;
    outer.height = h;
    outer.depth = t;
    outer.corner = 3.0;
    outer.rimBack = outer.rimFront = rim;
    outer.cornerSegments = 3;
    outer.rimSegments = 4;
    outer.front = outer.back = outer.left = outer.right = outer.top = outer.bottom = "plastic";
    outer.place = place;
    slab(m, outer);
    SlabLayout body = outer;
    body.width -= 2 * BodyGap;
    body.height -= 2 * BodyGap;
    body.depth -= 2 * BodyGap;
    body.corner -= BodyGap;
    body.rimBack = body.rimFront = rim - BodyGap;
    body.front = body.back = body.left = body.right = body.top = body.bottom = "case";
    slab(m, body);
}

}  // namespace

Model closedCase(const CaseLayout& st) {
    const double w = st.width, h = st.height, t = st.thickness;
    const double rim = std::min(3.0, t / 2 - 0.4);
    Model m;
    m.material("plastic", sleeve());
    m.material("case", caseBody(st));
    shell(m, w, h, t, rim, Affine());

    // The cover: one sheet from the front round the spine to the back, bent
    // round the spine's rounded edges, just inside the sleeve.
    const double r = rim - SheetGap, cx = -w / 2 + rim, zc = t / 2 - rim;
    const double xr = w / 2 - 3.0, zf = t / 2 - SheetGap;
    const double hs = h - 2 * 3.5;
    Section cover;
    cover.add({xr, zf}, {0, 1});
    size_t frontEnd = 0, spineEnd = 0;
    for (double a : arcAngles(90, 180, 6)) {
        V2 n{std::cos(radians(a)), std::sin(radians(a))};
        cover.add(V2{cx, zc} + n * r, n);
        if (frontEnd == 0 && a > 135 - 1e-6)
            frontEnd = cover.size() - 1;
    }
    for (double a : arcAngles(180, 270, 6)) {
        V2 n{std::cos(radians(a)), std::sin(radians(a))};
        cover.add(V2{cx, -zc} + n * r, n);
        if (spineEnd == 0 && a > 225 - 1e-6)
            spineEnd = cover.size() - 1;
    }
    cover.add({xr, -zf}, {0, -1});
    size_t last = cover.size() - 1;

    double frontLen = cover.perimeterTo(frontEnd);
    double spineLen = cover.perimeterTo(spineEnd) - frontLen;
    double backLen = cover.perimeterTo(last) - cover.perimeterTo(spineEnd);
    if (st.frontCover)
        m.material("front", printed(placeholder(frontLen, hs, FrontHue), 0.3f, 0.45f));
    m.material("spine", printed(placeholder(spineLen, hs, SpineHue), 0.3f, 0.45f));
    if (st.backCover)
        m.material("back", printed(placeholder(backLen, hs, BackHue), 0.3f, 0.45f));
    if (!st.frontCover || !st.backCover)
        m.material("sheet", matte(0.92f, 0.92f, 0.9f));

    Prism p;
    p.section = &cover;
    auto range = [&](size_t b, size_t e, const std::string& material) {
        SideRange r{b, e, material};
        r.flipLoop = true;
        r.flipAxis = true;
        return r;
    };
    p.sides = {range(0, frontEnd, st.frontCover ? "front" : "sheet"), range(frontEnd, spineEnd, "spine"),
               range(spineEnd, last, st.backCover ? "back" : "sheet")};
    p.profile = {{{0, 0}, {0, hs}}};
    p.frame = frameFromAxes({1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, hs / 2, 0});
    p.caps = CapStyle::None;
    sweep(m, p);
    return m;
}

Model discWithLabel() {
    Model m;
    MaterialLook silver = metal(0.78f, 0.79f, 0.82f);
    silver.specular[0] = silver.specular[1] = silver.specular[2] = 1.0f;
    silver.shininess = 0.8f;
    m.material("disc", silver);
    Artwork label = placeholder(120, 120, LabelHue);
    label.kind = ArtworkKind::DiscLabel;
    m.material("label", printed(label, 0.45f, 0.7f));
    const double hole = 7.5, inner = 11.5, outer = 58.5, radius = 60, t = 1.2;
    std::vector<LatheRun> runs = {
        {{{hole, 0}, {radius, 0}}, "disc", LatheUv::Planar, 0, 1, radius, Flat},
        {{{radius, 0}, {radius, t}}, "disc", LatheUv::Around, 0, t, 1, Smooth},
        {{{radius, t}, {outer, t}}, "disc", LatheUv::Planar, 0, 1, radius, Flat},
        {{{outer, t}, {inner, t}}, "label", LatheUv::Planar, 0, 1, radius, Flat},
        {{{inner, t}, {hole, t}}, "disc", LatheUv::Planar, 0, 1, radius, Flat},
        {{{hole, t}, {hole, 0}}, "disc", LatheUv::Around, 0, t, 1, Smooth},
    };
    // Lying with the label up (+y), its artwork upright when seen from above
    // with the top of the picture away from the viewer.
    lathe(m, runs, 96, Affine());
    return m;
}

Model openCase(const CaseLayout& st, double angle, bool withDisc) {
    const double w = st.width, h = st.height, t = st.thickness, half = t / 2;
    const double rim = std::min(2.5, half / 2 - 0.3);
    const double spineWall = 2.0;
    Model m;
    m.material("plastic", sleeve());
    m.material("case", caseBody(st));
    const double sw = w - 6, sh = h - 7, iw = w - 10, ih = h - 12;
    m.material("front", printed(placeholder(sw, sh, FrontHue), 0.3f, 0.45f));
    m.material("spine", printed(placeholder(t - 4, sh, SpineHue), 0.3f, 0.45f));
    m.material("back", printed(placeholder(sw, sh, BackHue), 0.3f, 0.45f));
    m.material("inside left", printed(placeholder(iw, ih, InsideHue), 0.3f, 0.45f));
    m.material("inside right", printed(placeholder(iw, ih, InsideHue + 30), 0.3f, 0.45f));

    // In the closed pose: back half z in [-t/2, 0], front half [0, t/2], the
    // spine a thin wall at the left. Opening turns the spine by half the
    // angle about its back edge and the front half by the whole angle.
    const V3 up{0, 1, 0};
    const V3 backHinge{-w / 2, 0, -half};
    const V3 frontHinge{-w / 2, 0, half};
    Affine spineTurn = Affine::rotateAbout(backHinge, up, -angle / 2);
    Affine frontTurn = Affine::rotateAbout(spineTurn.apply(frontHinge), up, -angle / 2) * spineTurn;

    // Back half with its tray.
    Affine backHalf = Affine::translate({0, 0, -half / 2});
    shell(m, w, h, half, rim, backHalf);
    sheet(m, "back", sw, sh, Affine::translate({0, 0, -half + SheetGap}) * Affine::rotate(up, 180));
    sheet(m, "inside right", iw, ih, Affine::translate({0, 0, -SheetGap}));

    // Front half.
    shell(m, w, h, half, rim, frontTurn * Affine::translate({0, 0, half / 2}));
    sheet(m, "front", sw, sh, frontTurn * Affine::translate({0, 0, half - SheetGap}));
    sheet(m, "inside left", iw, ih, frontTurn * Affine::translate({0, 0, SheetGap}) * Affine::rotate(up, 180));

    // Spine wall: its outer face at x = -w/2 in the closed pose.
    SlabLayout spine;
    spine.width = t;
    spine.height = h;
    spine.depth = spineWall;
    spine.corner = 1.0;
    spine.rimBack = spine.rimFront = 0.8;
    spine.front = spine.back = spine.left = spine.right = spine.top = spine.bottom = "plastic";
    Affine spinePlace = spineTurn * Affine::translate({-w / 2 + spineWall / 2, 0, 0}) * Affine::rotate(up, -90);
    spine.place = spinePlace;
    slab(m, spine);
    SlabLayout spineBody = spine;
    spineBody.width -= 2 * BodyGap;
    spineBody.height -= 2 * BodyGap;
    spineBody.depth -= 2 * BodyGap;
    spineBody.rimBack = spineBody.rimFront = 0.3;
    spineBody.corner = 0.6;
    spineBody.front = spineBody.back = spineBody.left = spineBody.right = spineBody.top = spineBody.bottom = "case";
    slab(m, spineBody);
    sheet(m, "spine", t - 4, sh, spinePlace * Affine::translate({0, 0, spineWall / 2 - SheetGap}));

    if (withDisc) {
        // The hub the disc sits on, and the disc, in the right-hand tray.
        Affine onTray = Affine::translate({2, 0, 0}) * Affine::rotate({1, 0, 0}, 90);
        roundDisc(m, "case", 7.2, 1.6, 0.4, onTray, 32);
        m.append(discWithLabel(), onTray * Affine::translate({0, 0.35, 0}));
    }
    return m;
}

}  // namespace shapes
