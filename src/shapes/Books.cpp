// Hardback books: two boards and a rounded spine in one cloth cover, the
// joints pressed in as grooves, a page block set in by the squares.

#include "shapes/Packaging.h"
#include "shapes/Pieces.h"

#include <algorithm>

namespace shapes {

namespace {

constexpr int FrontHue = 8, SpineHue = 280, BackHue = 28, InsideHue = 140, PageHue = 45;
constexpr double Board = 3.0;      // board thickness
constexpr double Squares = 3.0;    // how far the boards stand out over the pages
constexpr double Joint = 7.0;      // width of the groove between spine and board
constexpr double Bulge = 4.5;      // how far the rounded spine stands out
constexpr double Groove = 1.4;     // depth of the joint groove
constexpr double Soft = 0.8;       // rounding of the board edges

// The cover pieces are swept downwards along y from the head: section x is
// scene x, section y is scene z.
Affine coverFrame(double top) { return frameFromAxes({1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, top, 0}); }

size_t nearest(const std::vector<V2>& pts, V2 q) {
    size_t best = 0;
    for (size_t i = 1; i < pts.size(); ++i) {
        if (length(pts[i] - q) < length(pts[best] - q))
            best = i;
    }
    return best;
}

double clamp01(double v) { return std::clamp(v, 0.001, 0.999); }

struct BookFrame {
    double w, h, t;
    double x0, xS, xJ, zc;   // spine's outer extreme, spine joint start, board joint end, board centre z
};

BookFrame bookFrame(const BookLayout& st) {
    BookFrame f{st.width, st.height, st.thickness, 0, 0, 0, 0};
    f.x0 = -f.w / 2;
    f.xS = f.x0 + Board / 2 + Bulge;
    f.xJ = f.xS + Joint;
    f.zc = f.t / 2 - Board / 2;
    return f;
}

// One board: front (z > 0) or back.
void board(Model& m, const BookFrame& f, bool front, const std::string& outer, const std::string& inner,
           const Affine& place) {
    double xFore = f.w / 2 - Board / 2;
    double z = front ? f.zc : -f.zc;
    std::vector<V2> centre = front ? std::vector<V2>{{xFore, z}, {f.xJ, z}} : std::vector<V2>{{f.xJ, z}, {xFore, z}};
    ThickCurve tc = thickCurve(centre, Board, 6);
    size_t n = tc.section.size();
    size_t outerLast = tc.outerEnd - 1;
    auto side = [&](size_t b, size_t e, const std::string& material) {
        SideRange r{b, e, material};
        r.uvBegin = 0;
        r.uvEnd = long(outerLast);
        r.flipLoop = true;   // front: the loop runs towards the spine; back: away from it, seen mirrored
        r.flipAxis = true;
        return r;
    };
    SideRange in{tc.innerBegin, tc.innerEnd - 1, inner};
    in.flipLoop = front;
    in.flipAxis = true;
    Prism p;
    p.section = &tc.section;
    p.sides = {side(0, outerLast, outer), side(outerLast, tc.innerBegin, outer), in, side(tc.innerEnd - 1, n, outer)};
    p.profile = roundedProfile(f.h, Soft, Soft, 3);
    p.frame = place * coverFrame(f.h / 2);
    p.caps = CapStyle::Strip;
    p.strip = &tc;
    double xJ = f.xJ, x1 = f.w / 2;
    p.startCap = outer;
    p.startCapUv = [=](V2 q) {
        double s = clamp01((q.x - xJ) / (x1 - xJ));
        return V2{front ? s : 1 - s, 0.999};
    };
    p.endCap = outer;
    p.endCapUv = [=](V2 q) {
        double s = clamp01((q.x - xJ) / (x1 - xJ));
        return V2{front ? s : 1 - s, 0.001};
    };
    sweep(m, p);
}

// The spine piece's centreline, from the front joint round to the back
// joint, and where its rounded face begins and ends.
struct SpineShape {
    ThickCurve tc;
    size_t faceBegin = 0, faceEnd = 0;
    double faceLength = 0;
};

SpineShape spineShape(const BookFrame& f) {
    // Circle through the joints and the spine's outer extreme.
    double b = f.xS - (f.x0 + Board / 2);
    double radius = (b * b + f.zc * f.zc) / (2 * b);
    V2 centre{f.x0 + Board / 2 + radius, 0};
    double a0 = std::atan2(f.zc, f.xS - centre.x) * 180 / Pi;
    std::vector<V2> corners = {{f.xJ + 1.0, f.zc}, {f.xJ - Joint / 2, f.zc - Groove}};
    std::vector<V2> arc = arcPoints(centre, radius, a0, 360 - a0, 16);
    corners.insert(corners.end(), arc.begin(), arc.end());
    corners.push_back({f.xJ - Joint / 2, -f.zc + Groove});
    corners.push_back({f.xJ + 1.0, -f.zc});
    std::vector<V2> line = filletedPolyline(corners, 2.5, 4);
    SpineShape s;
    s.tc = thickCurve(line, Board, 6);
    s.faceBegin = nearest(line, arc.front());
    s.faceEnd = nearest(line, arc.back());
    s.faceLength = s.tc.section.perimeterTo(s.faceEnd) - s.tc.section.perimeterTo(s.faceBegin);
    return s;
}

void spine(Model& m, const BookFrame& f) {
    SpineShape shape = spineShape(f);
    const ThickCurve& tc = shape.tc;
    size_t s1 = shape.faceBegin, s2 = shape.faceEnd;
    size_t n = tc.section.size();
    SideRange toFront{0, s1, "front"};
    toFront.fixedLoop = 0.001;   // the front's edge at the joint, continued into the groove
    toFront.flipAxis = true;
    SideRange face{s1, s2, "spine"};
    face.flipLoop = true;
    face.flipAxis = true;
    SideRange toBack{s2, tc.outerEnd - 1, "back"};
    toBack.fixedLoop = 0.999;
    toBack.flipAxis = true;
    SideRange rest{tc.outerEnd - 1, n, "endpaper"};
    Prism p;
    p.section = &tc.section;
    p.sides = {toFront, face, toBack, rest};
    p.profile = roundedProfile(f.h, Soft, Soft, 3);
    p.frame = coverFrame(f.h / 2);
    p.caps = CapStyle::Strip;
    p.strip = &tc;
    double zc = f.zc;
    p.startCap = "spine";
    p.startCapUv = [=](V2 q) { return V2{clamp01(0.5 + q.y / (2 * zc)), 0.999}; };
    p.endCap = "spine";
    p.endCapUv = [=](V2 q) { return V2{clamp01(0.5 + q.y / (2 * zc)), 0.001}; };
    sweep(m, p);
}

// The page block: fore-edge hollowed, spine side rounded to follow the cover.
void pageBlock(Model& m, const BookFrame& f, const std::string& firstPage) {
    const double zP = f.t / 2 - Board - 0.3;
    const double xF = f.w / 2 - Squares;
    const double xB = f.x0 + Board + 0.6;   // deepest point of the rounded back
    const double xBf = f.xS + 2.0;          // where the rounding meets the faces
    const double hollow = 1.6;
    Section s;
    const int foreSteps = 10, backSteps = 14;
    for (int k = 0; k <= foreSteps; ++k) {
        double z = -zP + 2 * zP * k / foreSteps;
        double u = z / zP;
        s.add({xF - hollow * (1 - u * u), z}, {1, 0});
    }
    size_t frontStart = s.size() - 1;
    s.add({xBf, zP}, {0, 1});
    size_t backStart = s.size() - 1;
    for (int k = 1; k <= backSteps; ++k) {
        double z = zP - 2 * zP * k / backSteps;
        double u = z / zP;
        s.add({xB + (xBf - xB) * u * u, z}, {-1, 0});
    }
    size_t lastStart = s.size() - 1;

    SideRange fore{0, frontStart, "pages"};
    fore.swap = true;
    SideRange first{frontStart, backStart, firstPage};
    first.flipLoop = true;
    first.flipAxis = true;
    Prism p;
    p.section = &s;
    p.sides = {fore, first, SideRange{backStart, lastStart, "pages"}, SideRange{lastStart, s.size(), "pages"}};
    double hp = f.h - 2 * Squares;
    p.profile = {{{0, 0}, {0, hp}}};
    p.frame = coverFrame(hp / 2);
    p.startCap = p.endCap = "pages";
    auto uv = [=](V2 q) { return V2{(q.x - xB) / (xF - xB), (q.y + zP) / (2 * zP)}; };
    p.startCapUv = p.endCapUv = uv;
    sweep(m, p);
}

}  // namespace

Model paperback(const BookLayout& st) {
    // The cover card is thin and cut flush with the pages, so the edge is
    // only the softness of a trimmed block.
    const double edge = std::min(0.6, st.thickness / 4);
    Model m;
    m.material("front", printed(placeholder(st.width, st.height, FrontHue), 0.3f, 0.45f));
    m.material("spine", printed(placeholder(st.thickness, st.height, SpineHue), 0.3f, 0.45f));
    m.material("back", printed(placeholder(st.width, st.height, BackHue), 0.3f, 0.45f));
    m.material("pages", paperEdges());
    SlabLayout s;
    s.width = st.width;
    s.height = st.height;
    s.depth = st.thickness;
    s.corner = edge;
    s.rimBack = s.rimFront = edge;
    s.cornerSegments = 2;
    s.rimSegments = 3;
    s.front = "front";
    s.back = "back";
    s.left = "spine";
    s.right = s.top = s.bottom = "pages";
    slab(m, s);
    return m;
}

Model hardback(const BookLayout& st, double coverAngle) {
    BookFrame f = bookFrame(st);
    bool open = coverAngle != 0;
    double boardWidth = f.w / 2 - f.xJ;
    double spineWidth = spineShape(f).faceLength;
    Model m;
    m.material("front", printed(placeholder(boardWidth, f.h, FrontHue), 0.2f, 0.3f));
    m.material("spine", printed(placeholder(spineWidth, f.h, SpineHue), 0.2f, 0.3f));
    m.material("back", printed(placeholder(boardWidth, f.h, BackHue), 0.2f, 0.3f));
    m.material("pages", paperEdges());
    m.material("endpaper", matte(0.93f, 0.91f, 0.85f, 0.05f, 0.1f));
    if (open) {
        m.material("inside", printed(placeholder(boardWidth, f.h, InsideHue), 0.08f, 0.15f));
        m.material("page", printed(placeholder(f.w / 2 - Squares - f.xS, f.h - 2 * Squares, PageHue), 0.05f, 0.1f));
    }
    Affine turn = Affine::rotateAbout({f.xJ, 0, f.zc}, {0, 1, 0}, -coverAngle);
    board(m, f, true, "front", open ? "inside" : "endpaper", turn);
    board(m, f, false, "back", "endpaper", Affine());
    spine(m, f);
    pageBlock(m, f, open ? "page" : "pages");
    return m;
}

}  // namespace shapes
