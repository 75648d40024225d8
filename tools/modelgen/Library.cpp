// The rows of the model library and the arranged sets (bundles, the boxed
// set, book stacks).

#include "Library.h"
#include "shapes/Packaging.h"
#include "shapes/Pieces.h"

namespace modelgen {

namespace {

const V3 YAxis{0, 1, 0};
const V3 XAxis{1, 0, 0};

// Lying on its back: the front faces up, the top of the front away from the viewer.
Affine lyingFlat(double thickness) { return Affine::translate({0, thickness / 2, 0}) * Affine::rotate(XAxis, -90); }

// Takes the model by value, so a freshly built part can be stood up inside the append call. Parts
// passed through here get a y of 0 in their placement.
Model standing(Model m) {
    standOnFloor(m);
    return m;
}

Model bundle1() {
    // A big box, its manual leaning against the front, the disc case standing
    // to the right, turned towards the middle.
    Model m;
    m.append(standing(softwareBox(191, 235, 48)), Affine(), "box ");
    // The negative angle tips the top of the manual backwards, towards the box.
    const double lean = -11, manualH = 210, manualT = 4;
    // How far the top moves back as the manual leans: 210 * sin(11 degrees) is about 40 mm. The
    // foot stands that much further out from the box's front at z = 24, so a change of height or
    // lean moves it along.
    double reach = manualH * std::sin(radians(-lean));
    // Leaning about the lower back edge keeps that edge on the floor while the front one lifts; a
    // pivot in the middle would push the back edge below the floor.
    m.append(standing(booklet(148, manualH, manualT)),
             Affine::translate({-88, 0, 24 + reach + 0.5}) * Affine::rotateAbout({0, 0, -manualT / 2}, XAxis, lean),
             "manual ");
    // The prefixes keep equally named materials of the parts apart once they share one model.
    m.append(standing(closedCase(CaseLayout())), Affine::translate({100, 0, 82}) * Affine::rotate(YAxis, -18), "case ");
    return m;
}

Model bundle2() {
    // A box standing, the disc case lying in front of it, the manual on top.
    Model m;
    m.append(standing(softwareBox(160, 220, 45)), Affine(), "box ");
    CaseLayout st;
    // The rightmost transform acts first: the case is laid down, turned on the floor and then
    // moved. lyingFlat already lifts it by half its thickness, so it does not go through standing.
    m.append(closedCase(st), Affine::translate({30, 0, 132}) * Affine::rotate(YAxis, 14) * lyingFlat(st.thickness),
             "case ");
    // Raised by the thickness of the case, so the underside of the manual rests on top of it.
    m.append(booklet(148, 210, 4),
             Affine::translate({-42, st.thickness, 128}) * Affine::rotate(YAxis, -12) * lyingFlat(4), "manual ");
    return m;
}

// A card slipcase open at the right, three cases inside showing their spines.
Model boxedSet() {
    // Thickness of the card; the walls and the clearances below are all in the same millimetres.
    const double c = 1.6;
    CaseLayout inner;
    // The card hides the fronts and backs of the cases, so those covers are turned off.
    inner.frontCover = inner.backCover = false;
    // Outer size of the slipcase. The width counts one wall, as the right side is open; height and
    // depth count two. Cases 14 thick would give a depth of 42 + 1 + 3.2 = 46.2.
    const double W = inner.width + 1 + c, H = inner.height + 2 + 2 * c, D = 3 * inner.thickness + 1 + 2 * c;
    Model m;
    m.material("front", printed(placeholder(W, H, 222), 0.3f, 0.45f));
    m.material("back", printed(placeholder(W, H, 200), 0.3f, 0.45f));
    m.material("spine", printed(placeholder(D, H, 265), 0.3f, 0.45f));
    m.material("top", printed(placeholder(W, D, 35), 0.3f, 0.45f));
    m.material("bottom", printed(placeholder(W, D, 20), 0.3f, 0.45f));
    m.material("card", matte(0.93f, 0.92f, 0.88f, 0.05f, 0.1f));
    // Adds one wall, built facing the viewer and then turned outwards by its placement. Only the
    // outer face takes the named picture; the other five show bare card.
    auto panel = [&](double w, double h, const std::string& outer, const Affine& place) {
        SlabLayout s;
        s.width = w;
        s.height = h;
        s.depth = c;
        s.corner = 0.8;
        s.rimBack = s.rimFront = 0.5;
        s.cornerSegments = 2;
        s.rimSegments = 3;
        s.front = outer;
        s.back = s.left = s.right = s.top = s.bottom = "card";
        s.place = place;
        slab(m, s);
    };
    // Half the card is taken off so that the outer face, not the middle of the wall, lies at D /
    // 2.
    panel(W, H, "front", Affine::translate({0, 0, D / 2 - c / 2}));
    panel(W, H, "back", Affine::translate({0, 0, -D / 2 + c / 2}) * Affine::rotate(YAxis, 180));
    // Two card thicknesses narrower than the slipcase is deep, so it fits between front and back
    // without overlapping them.
    panel(D - 2 * c, H, "spine", Affine::translate({-W / 2 + c / 2, 0, 0}) * Affine::rotate(YAxis, -90));
    // Shortened by one wall and shifted right by half of it, so it starts at the inside of the
    // spine and ends flush with the opening.
    panel(W - c, D - 2 * c, "top", Affine::translate({c / 2, H / 2 - c / 2, 0}) * Affine::rotate(XAxis, -90));
    panel(W - c, D - 2 * c, "bottom", Affine::translate({c / 2, -H / 2 + c / 2, 0}) * Affine::rotate(XAxis, 90));
    for (int k = 0; k < 3; ++k) {
        // Gives -1, 0 and 1 thicknesses, so the three cases touch and the middle one sits in the
        // centre.
        double z = (k - 1) * inner.thickness;
        // The half turn brings the spines round to the open side, 0.8 mm inside its edge. That
        // leaves 0.2 mm between the cases and the closed wall.
        m.append(closedCase(inner),
                 Affine::translate({W / 2 - 0.8 - inner.width / 2, 0, z}) * Affine::rotate(YAxis, 180),
                 "case " + std::to_string(k + 1) + " ");
        // Comes after the append, which brings in the material under this prefixed name. The hues
        // are 250, 280 and 310.
        m.material("case " + std::to_string(k + 1) + " spine", MaterialLook()).artwork.hue = 250 + 30 * k;
    }
    return m;
}

// The table fills these by position, so the order of the fields matters.
struct StackedBook {
    BookLayout style;
    double turn;   // about the vertical, degrees
    double shift;  // along the spines, mm
};

// Books are listed from the bottom up, and each is placed on the height reached by those before
// it.
Model bookStack(const std::vector<StackedBook>& books) {
    Model m;
    double height = 0;
    // Counts from 1 for the names; the hue shift uses k - 1, so the first book keeps its own
    // colours and the next ones move by 47, 94 and so on.
    int k = 1;
    for (const StackedBook& b : books) {
        // Lying on its back cover with the spine towards the viewer.
        Affine lie = Affine::translate({b.shift, height + b.style.thickness / 2, 0}) * Affine::rotate(YAxis, 90 + b.turn) *
                     Affine::rotate(XAxis, -90);
        std::string prefix = "book " + std::to_string(k) + " ";
        m.append(hardback(b.style, 0), lie, prefix);
        // Each book of the pile in colours of its own.
        for (const char* part : {"front", "spine", "back"})
            m.material(prefix + part, MaterialLook()).artwork.hue += 47 * (k - 1);
        ++k;
        // The small gap keeps covers that lie on each other from sharing a plane: after a 38 mm
        // book the next one starts at 38.2.
        height += b.style.thickness + 0.2;
    }
    return m;
}

// Sets size, body colour and opacity, and leaves the rest of the layout at its defaults.
Model dvd(double w, double h, double t, float r, float g, float b, float opacity = 1.0f) {
    CaseLayout st;
    st.width = w;
    st.height = h;
    st.thickness = t;
    st.body[0] = r;
    st.body[1] = g;
    st.body[2] = b;
    st.bodyOpacity = opacity;
    return closedCase(st);
}

// Half of what is missing to a flat 180 degrees is turned away: 135 gives a turn of -22.5, and 180
// would give none.
Model openDvdStanding(double angle) {
    Model m = openCase(CaseLayout(), angle, true);
    // Turn the opened case so that the middle of its inside faces the viewer.
    m.transform(Affine::rotate(YAxis, -(180 - angle) / 2));
    return m;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so the reference may be
// kept. Rows hold functions, and no geometry is made until one is called. The first number follows
// the row order from 0 to 26, but the second does not: 417 and 418 come after 397, and 399 and 410
// do not occur.
const std::vector<LibraryModel>& libraryModels() {
    static const std::vector<LibraryModel> table = {
        {0, "Vista Box", 390, ".\\models\\software_boxes\\Box01.3DS", [] { return vistaBox(); }},
        {1, "Software Box 1", 391, ".\\models\\software_boxes\\Box02.3DS", [] { return softwareBox(191, 235, 48); }, -40},
        {2, "Software Box 2", 392, ".\\models\\software_boxes\\Box03.3DS", [] { return softwareBox(135, 190, 36); }, 50},
        {3, "Software Box 3", 393, ".\\models\\software_boxes\\Box04.3DS", [] { return softwareBox(170, 240, 70); }, 145},
        {4, "Software Box 4", 394, ".\\models\\software_boxes\\Box05.3DS", [] { return softwareBox(210, 297, 55); }, -85},
        {5, "Thin Software Box", 395, ".\\models\\software_boxes\\Box06.3DS", [] { return softwareBox(148, 210, 14); }, 180},
        {6, "Software Bundle 1", 396, ".\\models\\software_boxes\\Box07.3DS", [] { return bundle1(); }},
        {7, "Software Bundle 2", 397, ".\\models\\software_boxes\\Box08.3DS", [] { return bundle2(); }, 100},
        {8, "Smartphone Black", 417, ".\\models\\phones\\smartphone\\Smartphone-Black.3DS",
         [] { return smartphone(false); }},
        {9, "Smartphone White", 418, ".\\models\\phones\\smartphone\\Smartphone-White.3DS",
         [] { return smartphone(true); }},
        {10, "DVD Case 1", 398, ".\\models\\dvd\\DVD01_02.3DS", [] { return dvd(135, 190, 14, 0.035f, 0.035f, 0.04f); }},
        {11, "DVD Case 2", 400, ".\\models\\dvd\\DVD02_02.3DS", [] { return dvd(135, 190, 7, 0.035f, 0.035f, 0.04f); }, -40},
        {12, "DVD Case 3", 401, ".\\models\\dvd\\DVD03_02.3DS", [] { return dvd(135, 190, 27, 0.035f, 0.035f, 0.04f); }, 60},
        {13, "DVD Case 4", 402, ".\\models\\dvd\\DVD04_02.3DS", [] { return dvd(135, 171, 12, 0.05f, 0.22f, 0.62f); }, 150},
        {14, "DVD Case 5", 403, ".\\models\\dvd\\DVD05_02.3DS", [] { return dvd(135, 190, 14, 0.62f, 0.06f, 0.08f); }, -120},
        {15, "DVD Case 6", 404, ".\\models\\dvd\\DVD06_02.3DS", [] { return boxedSet(); }},
        {16, "DVD Case Flat", 405, ".\\models\\dvd\\DVD07_02.3DS",
         [] {
             Model m;
             // Kept in a variable so that the case and its lift off the floor use the same
             // thickness.
             CaseLayout st;
             m.append(closedCase(st), lyingFlat(st.thickness));
             return m;
         }, 30},
        {17, "DVD Case Closed Standing", 406, ".\\models\\dvd\\DVD Closed Standing_04.3DS",
         [] { return dvd(135, 190, 14, 0.30f, 0.32f, 0.35f, 0.55f); }, -60},
        {18, "DVD Case Open Flat", 407, ".\\models\\dvd\\DVD Open Flat_04.3DS",
         [] {
             Model m = openCase(CaseLayout(), 180, true);
             // Tips the whole opened case onto its back, so that the inside faces up.
             m.transform(Affine::rotate(XAxis, -90));
             return m;
         }},
        {19, "DVD Case Open Slightly", 408, ".\\models\\dvd\\DVD Open Slightly_04.3DS",
         [] { return openCase(CaseLayout(), 28, true); }},
        {20, "DVD Case Open Standing", 409, ".\\models\\dvd\\DVD Open Standing_04.3DS",
         [] { return openDvdStanding(135); }},
        {21, "TFT Monitor", 411, ".\\models\\monitor\\tft1.3DS", [] { return tftMonitor(); }},
        {22, "Book Closed Standing", 412, ".\\models\\books\\Hardback-Book-Closed-Standing.3DS",
         [] { return hardback(BookLayout(), 0); }},
        {23, "Book Open Standing", 413, ".\\models\\books\\Hardback-Book-Partially-Open.3DS",
         [] {
             return hardback(BookLayout(), 50);
         }},
        {24, "Book Stack 1", 414, ".\\models\\books\\Hardback-Stack-01.3DS",
         [] {
             return bookStack({{{170, 250, 38}, -2, 0}, {{150, 228, 30}, 4, 6}, {{160, 240, 26}, -5, -4}});
         }},
        {25, "Book Stack 2", 415, ".\\models\\books\\Hardback-Stack-02.3DS",
         [] {
             return bookStack({{{185, 262, 44}, 3, 0},
                               {{162, 240, 32}, -4, 5},
                               {{150, 226, 28}, 2, -6},
                               {{138, 210, 22}, -7, 3}});
         }},
        {26, "Can", 416, ".\\models\\cans\\can-01.3ds", [] { return drinksCan(); }},
    };
    return table;
}

}  // namespace modelgen
