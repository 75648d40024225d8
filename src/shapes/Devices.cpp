// The monitor, the two smartphones and the drinks can.

#include "shapes/Packaging.h"
#include "shapes/Pieces.h"

#include <algorithm>

namespace shapes {

namespace {

Section shifted(const Section& s, V2 by) {
    Section out = s;
    for (V2& p : out.points)
        p = p + by;
    return out;
}

Section circle(double radius, int segments) {
    Section s;
    for (int k = 0; k < segments; ++k) {
        double a = 2 * Pi * k / segments;
        V2 n{std::cos(a), std::sin(a)};
        s.add(n * radius, n);
    }
    return s;
}

// A display set into a front face at z = 0: the frame ring from `face` to
// the screen's outline, the screen `recess` behind it and the recess's wall.
void screenInFace(Model& m, const Section& face, const Section& screen, double recess, const std::string& frame,
                  const Affine& place) {
    V2 lo{1e30, 1e30}, hi{-1e30, -1e30};
    for (V2 q : screen.points) {
        lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
        hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
    }
    V2 flo{1e30, 1e30}, fhi{-1e30, -1e30};
    for (V2 q : face.points) {
        flo = {std::min(flo.x, q.x), std::min(flo.y, q.y)};
        fhi = {std::max(fhi.x, q.x), std::max(fhi.y, q.y)};
    }
    ringFace(m.mesh(frame), face, screen, place,
             [=](V2 q) { return V2{(q.x - flo.x) / (fhi.x - flo.x), (q.y - flo.y) / (fhi.y - flo.y)}; });
    fanFace(m.mesh("screen"), screen, place * Affine::translate({0, 0, -recess}),
            [=](V2 q) { return V2{(q.x - lo.x) / (hi.x - lo.x), (q.y - lo.y) / (hi.y - lo.y)}; });
    if (recess > 0) {
        Section wall = reversed(screen);
        Prism p;
        p.section = &wall;
        p.sides = {SideRange{0, wall.size(), frame}};
        p.profile = {{{0, -recess}, {0, 0}}};
        p.frame = place;
        p.caps = CapStyle::None;
        sweep(m, p);
    }
}

}  // namespace

Model tftMonitor() {
    // A 24-inch class panel: 527 x 296.5 mm of picture, slim bezels, a
    // deeper chin, a rounded housing behind and a stand of brushed metal.
    const double sw = 527, sh = 296.5, side = 9, top = 9, chin = 19;
    const double pw = sw + 2 * side, ph = sh + top + chin, pd = 14;
    const double rimFront = 1.2, corner = 5;
    Model m;
    m.material("back", matte(0.11f, 0.11f, 0.12f, 0.3f, 0.35f));
    m.material("bezel", matte(0.035f, 0.035f, 0.04f, 0.35f, 0.45f));
    Artwork art = placeholder(sw, sh, 225);
    art.pixelWidth = 1920;
    art.pixelHeight = 1080;
    m.material("screen", display(art));
    m.material("stand", metal(0.70f, 0.71f, 0.73f));

    const double panelY = 100 + ph / 2;   // the bottom edge stands 100 mm above the desk
    Affine panelPlace = Affine::translate({0, panelY, 0});
    SlabLayout panel;
    panel.width = pw;
    panel.height = ph;
    panel.depth = pd;
    panel.corner = corner;
    panel.rimBack = 2.5;
    panel.rimFront = rimFront;
    panel.cornerSegments = 3;
    panel.back = "back";
    panel.left = panel.right = panel.top = panel.bottom = "bezel";
    panel.place = panelPlace;
    slab(m, panel);
    RoundedRect face = roundedRect(pw - 2 * rimFront, ph - 2 * rimFront, corner - rimFront, 3);
    RoundedRect screen = roundedRect(sw, sh, 0.8, 3);
    screenInFace(m, face.section, shifted(screen.section, {0, (chin - top) / 2}), 0.6, "bezel",
                 panelPlace * Affine::translate({0, 0, pd / 2}));

    // Housing: a rounded shell on the back of the panel, open towards it.
    SlabLayout housing;
    housing.width = 420;
    housing.height = 250;
    housing.depth = 34;
    housing.corner = 40;
    housing.rimBack = 14;
    housing.cornerSegments = 5;
    housing.rimSegments = 5;
    housing.back = "back";
    housing.left = housing.right = housing.top = housing.bottom = "back";
    const double housingZ = -pd / 2 + 1 - housing.depth / 2;
    housing.place = Affine::translate({0, panelY - 12, housingZ});
    slab(m, housing);

    // Neck, from the foot up behind the housing.
    const double neckTop = panelY + 40, neckBottom = 4;
    SlabLayout neck;
    neck.width = 66;
    neck.height = neckTop - neckBottom;
    neck.depth = 20;
    neck.corner = 6;
    neck.rimBack = neck.rimFront = 4;
    neck.front = neck.back = neck.left = neck.right = neck.top = neck.bottom = "stand";
    const double neckZ = housingZ - housing.depth / 2 - neck.depth / 2 + 6;
    neck.place = Affine::translate({0, (neckTop + neckBottom) / 2, neckZ});
    slab(m, neck);

    // Foot: a flat plate under the neck reaching forward under the panel.
    SlabLayout foot;
    foot.width = 250;
    foot.height = 190;
    foot.depth = 9;
    foot.corner = 48;
    foot.rimBack = 0.8;
    foot.rimFront = 3.0;
    foot.cornerSegments = 5;
    foot.front = foot.back = foot.left = foot.right = foot.top = foot.bottom = "stand";
    foot.place = Affine::translate({0, foot.depth / 2, neckZ + 40}) * Affine::rotate({1, 0, 0}, -90);
    slab(m, foot);
    return m;
}

Model smartphone(bool white) {
    const double w = 71.5, h = 147.0, d = 7.8, corner = 10.0;
    const double rimBack = 2.6, rimFront = 0.9;
    const double bezelSide = 2.4, bezelEnds = 2.7;
    Model m;
    // Material order matters: the Model page tunes materials 0, 1 and 2 of
    // the phones (bezel, body, buttons, sorted by name as 3DS keeps them).
    if (white) {
        m.material("bezel", glossy(0.93f, 0.93f, 0.92f, 0.6f, 0.8f));
        m.material("body", glossy(0.90f, 0.90f, 0.89f, 0.6f, 0.75f));
        m.material("buttons", metal(0.80f, 0.80f, 0.82f));
    } else {
        m.material("bezel", glossy(0.02f, 0.02f, 0.022f, 0.9f, 0.9f));
        m.material("body", glossy(0.10f, 0.10f, 0.11f, 0.7f, 0.75f));
        m.material("buttons", metal(0.20f, 0.20f, 0.22f));
    }
    m.material("camera", glossy(0.01f, 0.01f, 0.015f, 1.0f, 0.95f));
    double screenW = w - 2 * rimFront - 2 * bezelSide, screenH = h - 2 * rimFront - 2 * bezelEnds;
    Artwork art = placeholder(screenW, screenH, 230);
    art.pixelWidth = 1080;
    art.pixelHeight = 2340;
    art.ratio = "9:19.5";
    m.material("screen", display(art));

    SlabLayout body;
    body.width = w;
    body.height = h;
    body.depth = d;
    body.corner = corner;
    body.rimBack = rimBack;
    body.rimFront = rimFront;
    body.cornerSegments = 5;
    body.rimSegments = 5;
    body.back = "body";
    body.left = body.right = body.top = body.bottom = "body";
    slab(m, body);

    Affine front = Affine::translate({0, 0, d / 2});
    RoundedRect face = roundedRect(w - 2 * rimFront, h - 2 * rimFront, corner - rimFront, 5);
    RoundedRect screen = roundedRect(screenW, screenH, corner - rimFront - bezelSide, 5);
    screenInFace(m, face.section, screen.section, 0, "bezel", front);
    // Front camera in the top bezel, a hair above the glass.
    fanFace(m.mesh("camera"), circle(0.95, 20),
            front * Affine::translate({0, h / 2 - rimFront - bezelEnds / 2, 0.02}),
            [](V2 q) { return V2{0.5 + q.x, 0.5 + q.y}; });

    // Camera island on the back, top left as seen from behind (+x).
    const double island = 27, islandT = 1.3;
    V3 islandCentre{w / 2 - 4.5 - island / 2, h / 2 - 4.5 - island / 2, -d / 2 - islandT / 2 + 0.2};
    Affine behind = Affine::translate(islandCentre) * Affine::rotate({0, 1, 0}, 180);
    SlabLayout plate;
    plate.width = plate.height = island;
    plate.depth = islandT + 0.4;
    plate.corner = 7.5;
    plate.rimFront = 0.6;
    plate.cornerSegments = 4;
    plate.front = plate.left = plate.right = plate.top = plate.bottom = "body";
    plate.place = behind;
    slab(m, plate);
    // Lenses: a metal ring round dark glass, facing -z.
    Affine facingBack = Affine::rotate({1, 0, 0}, -90);
    const double islandBack = islandCentre.z - (islandT + 0.4) / 2;
    for (V2 at : {V2{6.2, 6.2}, V2{6.2, -6.2}}) {
        Affine lens = Affine::translate({islandCentre.x + at.x, islandCentre.y + at.y, islandBack + 0.1}) * facingBack;
        roundDisc(m, "buttons", 5.4, 1.0, 0.35, lens, 40);
        roundDisc(m, "camera", 4.1, 1.25, 0.3, lens, 40);
    }
    Affine flash = Affine::translate({islandCentre.x - 6.5, islandCentre.y + 6.5, islandBack + 0.1}) * facingBack;
    roundDisc(m, "buttons", 1.9, 0.4, 0.15, flash, 20);

    // Side keys: volume on the left, power on the right.
    auto key = [&](double length, double y, bool left) {
        SlabLayout k;
        k.width = length;
        k.height = 2.5;
        k.depth = 1.6;
        k.corner = 1.2;
        k.rimBack = k.rimFront = 0.45;
        k.cornerSegments = 3;
        k.rimSegments = 3;
        k.front = k.back = k.left = k.right = k.top = k.bottom = "buttons";
        double zMid = (-d / 2 + rimBack + d / 2 - rimFront) / 2;
        V3 e1 = left ? V3{0, -1, 0} : V3{0, 1, 0};
        V3 e3 = left ? V3{-1, 0, 0} : V3{1, 0, 0};
        double x = left ? -w / 2 + 0.1 : w / 2 - 0.1;
        k.place = frameFromAxes(e1, {0, 0, 1}, e3, {x, y, zMid});
        slab(m, k);
    };
    key(9.5, 38, true);
    key(9.5, 26, true);
    key(16, 30, false);
    return m;
}

Model drinksCan() {
    // A 330 ml can: 66.2 mm across, 115.2 mm tall, a domed base on its
    // stand ring, the printed wall up to the neck, the seamed lid with a tab.
    Model m;
    m.material("base", metal(0.62f, 0.63f, 0.65f));
    Artwork art = placeholder(2 * Pi * 33.1, 111.8 - 12, 350);
    m.material("label", printed(art, 0.6f, 0.7f));
    m.material("lid", metal(0.60f, 0.61f, 0.63f));

    std::vector<V2> base;
    const double rs = 38.2, cy = 9.5 - 38.2;
    for (int k = 0; k <= 8; ++k) {
        double phi = radians(33.4 * k / 8);
        base.push_back({rs * std::sin(phi), cy + rs * std::cos(phi)});
    }
    for (V2 q : std::vector<V2>{{22.4, 1.7}, {24.2, 0.0}, {25.8, 0.2}, {27.6, 1.3}, {29.7, 3.3}, {31.5, 6.1}, {32.7, 9.1},
                                {33.1, 12.0}})
        base.push_back(q);
    std::vector<V2> wall = {{33.1, 12.0}, {33.1, 97.0}, {32.7, 100.8}, {31.5, 104.2}, {29.6, 107.4}, {28.2, 109.9},
                            {27.7, 111.8}};
    std::vector<V2> seam = {{27.7, 111.8}, {28.9, 112.6}, {29.4, 113.8}, {29.2, 114.9}, {28.6, 115.25}, {27.9, 115.0},
                            {27.5, 114.0}, {27.2, 112.6}, {26.6, 112.1}, {25.9, 112.4}, {25.3, 113.0}};
    std::vector<LatheRun> runs = {
        {filletedPolyline(base, 1.2, 3), "base", LatheUv::Around, 0, 12, 1, Smooth},
        {filletedPolyline(wall, 4.0, 4), "label", LatheUv::Around, 12, 111.8, 1, Smooth},
        {filletedPolyline(seam, 0.35, 2), "lid", LatheUv::Around, 111.8, 115.3, 1, Smooth},
        {{{25.3, 113.0}, {0, 113.0}}, "lid", LatheUv::Planar, 0, 1, 33.1, Flat},
    };
    lathe(m, runs, 96, Affine());

    // Opening tab: a flat ring lying on the lid, rivet in the middle.
    RoundedRect outer = roundedRect(13.5, 22, 6.5, 3);
    RoundedRect hole = roundedRect(6.0, 9.0, 2.9, 3);
    Affine onLid = Affine::translate({0, 113.05, 0}) * Affine::rotate({1, 0, 0}, -90);
    ringPlate(m, "lid", outer.section, shifted(hole.section, {0, -4.5}), 0.55,
              onLid * Affine::translate({0, -4.0, 0}));
    roundDisc(m, "lid", 2.1, 0.9, 0.3, Affine::translate({0, 113.0, 0}), 24);
    return m;
}

}  // namespace shapes
