#pragma once
// Shapes the library is built from. Three ideas carry them:
//
// - A cross-section (a closed counter-clockwise loop with outward normals)
//   swept along a straight axis, its rims rounded by offsetting the loop
//   inwards: boxes, cases, boards, phones, panels.
// - A profile turned about an axis: the can, discs, lenses.
// - Texture coordinates follow arc length, so a cover image lies on its part
//   unstretched, and every dressable range maps one whole image upright.
//
// Normals come from 3DS smoothing groups when the file is read, and faces only
// average with faces that share their vertices. Curves are therefore sampled
// with a very short first and last step ("arcAngles"): where a curve meets a
// flat face or a seam, the averaged normal then equals the face's own, and no
// crease shows in the highlights.

#include "shapes/Geometry.h"

#include <functional>
#include <string>
#include <vector>

namespace shapes {

// Angles (degrees) from a0 to a1: `segments` even steps plus a short step at
// each end.
std::vector<double> arcAngles(double a0, double a1, int segments);

struct Section {
    std::vector<V2> points;
    std::vector<V2> normals;    // outward, unit
    std::vector<bool> creases;  // the surface folds at this sample
    size_t size() const { return points.size(); }
    void add(V2 p, V2 n, bool crease = false);
    double perimeterTo(size_t i) const;   // arc length from sample 0 (i may be size())
};

// Rounded rectangle centred on the origin. Corner radii in the order
// top-right, top-left, bottom-left, bottom-right (0 allowed). The loop starts
// at the middle of the bottom-right corner; sides[k] is the first sample of
// the right, top, left and bottom side, each side running to the next one's
// first sample (the bottom side back to size(), i.e. sample 0).
struct RoundedRect {
    Section section;
    size_t sides[4] = {0, 0, 0, 0};
};
RoundedRect roundedRect(double width, double height, const double radii[4], int segmentsPer45);
RoundedRect roundedRect(double width, double height, double radius, int segmentsPer45);

// Outline of a strip of `thickness` around an open centreline, with
// semicircular ends. The outer side (right of the direction of travel) comes
// first: samples [0, centre.size()), then the far end, the inner side back,
// the near end. innerBegin/innerEnd bound the inner side.
struct ThickCurve {
    Section section;
    size_t outerEnd = 0;     // one past the last outer sample
    size_t innerBegin = 0;
    size_t innerEnd = 0;
};
ThickCurve thickCurve(const std::vector<V2>& centre, double thickness, int endSegments);

// A polyline through `corners` whose inner corners are rounded with `radius`
// (clamped to half the shorter neighbouring leg), sampled smoothly.
std::vector<V2> filletedPolyline(const std::vector<V2>& corners, double radius, int segmentsPer90);

// Which part of a swept loop carries which material, and how its texture
// lies: by default the loop runs along s and the sweep axis along t.
struct SideRange {
    size_t begin = 0, end = 0;   // sample range [begin, end]; end may be size() (= sample 0)
    std::string material;
    bool swap = false;           // loop along t, axis along s
    bool flipLoop = false;
    bool flipAxis = false;
    // The part of the loop that spans the image; outside it the coordinate
    // stays at the nearer edge of the image. Defaults to [begin, end].
    long uvBegin = -1, uvEnd = -1;
    // When >= 0 the whole range shows this one loop coordinate (a fold of
    // the cover that continues an image's edge).
    double fixedLoop = -1;
};

// One smooth run of a sweep profile: (inward offset d <= 0, position along the axis).
using ProfileRun = std::vector<V2>;

// Profile of a straight sweep of `length` whose rims are rounded with
// `startRadius` and `endRadius` (0: a sharp rim).
std::vector<ProfileRun> roundedProfile(double length, double startRadius, double endRadius, int segments);
inline std::vector<ProfileRun> roundedProfile(double length, double radius, int segments) {
    return roundedProfile(length, radius, radius, segments);
}

// The same loop walked the other way, normals turned inwards: swept, it
// faces into the loop (the wall of a hole).
Section reversed(const Section& s);

enum class CapStyle { None, Fan, Strip };

struct Prism {
    const Section* section = nullptr;
    std::vector<SideRange> sides;
    std::vector<ProfileRun> profile;
    Affine frame;                 // (section x, section y, axis) -> scene; keep it right-handed
    CapStyle caps = CapStyle::Fan;
    const ThickCurve* strip = nullptr;   // Strip caps: the thick curve the section belongs to
    // Fan caps: material and texture mapping from section coordinates.
    std::string startCap, endCap;
    std::function<V2(V2)> startCapUv, endCapUv;
};
void sweep(Model& model, const Prism& prism);

// A flat ring between two loops of equal sample count in the plane z = 0
// facing +z (outer loop counter-clockwise), mapped by `uv` from plane coordinates.
void ringFace(Mesh& mesh, const Section& outer, const Section& inner, const Affine& frame,
              const std::function<V2(V2)>& uv, uint32_t smoothing = Flat);
// A flat fan over a star-shaped loop in the plane z = 0, facing +z.
void fanFace(Mesh& mesh, const Section& loop, const Affine& frame, const std::function<V2(V2)>& uv,
             uint32_t smoothing = Flat);

// A surface of revolution about the y axis. Each run is (radius, y) and is
// smooth; the runs meet at creases. Walk the profile counter-clockwise in
// the (r, y) plane (outward along the bottom, up the side, inward across the
// top) so the surface faces out. Angle 0 faces +z; the seam lies at the back.
enum class LatheUv { Around, Planar };
struct LatheRun {
    std::vector<V2> profile;
    std::string material;
    LatheUv uv = LatheUv::Around;
    double v0 = 0, v1 = 1;       // Around: the y range that spans t 0..1
    double planarRadius = 1;     // Planar: the radius that spans the image
    uint32_t smoothing = Smooth;
};
void lathe(Model& model, const std::vector<LatheRun>& runs, int segments, const Affine& frame);

// A circle of radius r sampled as a profile helper: points from angle a0 to a1
// (degrees, 0 = +x of the (r, y) plane) around the centre.
std::vector<V2> arcPoints(V2 centre, double radius, double a0, double a1, int segments);

Affine frameFromAxes(V3 e1, V3 e2, V3 e3, V3 origin);

}  // namespace shapes
