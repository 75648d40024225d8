/*
 * Builds triangle meshes by sweeping 2D cross-sections along an axis, spinning profiles around
 * one, and filling flat faces. Helpers such as roundedRect and thickCurve make a Section, a closed
 * loop of points with outward normals, and roundedProfile makes pairs of offset along the normal
 * and position along the axis. sweep hands both to a SweepContext, which measures lengths for the
 * texture coordinates, then emits side strips and caps. Index marks such as RoundedRect::sides and
 * ThickCurve::innerBegin are positions in the loop, so the order in which points are added ties a
 * section to its strips and caps.
 */
#include "shapes/Sweep.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace shapes {

// Angles are in degrees and run from a0 to a1 in either direction. A normal result has segments +
// 3 entries, because a narrow step is added at both ends; roundedRect and lathe rely on that
// count.
std::vector<double> arcAngles(double a0, double a1, int segments) {
    std::vector<double> out;
    double span = a1 - a0;
    if (segments < 1 || std::fabs(span) < 1e-9)
        return {a0, a1};
    // The end step is 0.6 degrees at most and shrinks for short or finely cut arcs: 90 degrees in
    // 4 segments allows 5.6, so 0.6 is used, while 4 degrees in 4 segments gives 0.25.
    double eps = std::min(0.6, std::fabs(span) / (4.0 * segments));
    eps = span > 0 ? eps : -eps;
    out.push_back(a0);
    out.push_back(a0 + eps);
    double inner = span - 2 * eps;
    for (int k = 1; k < segments; ++k)
        out.push_back(a0 + eps + inner * k / segments);
    out.push_back(a1 - eps);
    out.push_back(a1);
    return out;
}

void Section::add(V2 p, V2 n, bool crease) {
    points.push_back(p);
    normals.push_back(normalize(n));
    creases.push_back(crease);
}

// Passing i equal to the number of points adds the closing edge back to point 0, which the modulo
// provides; larger values stop there too.
double Section::perimeterTo(size_t i) const {
    double sum = 0;
    for (size_t k = 1; k <= i && k <= points.size(); ++k)
        sum += length(points[k % points.size()] - points[k - 1]);
    return sum;
}

std::vector<V2> arcPoints(V2 centre, double radius, double a0, double a1, int segments) {
    std::vector<V2> out;
    for (int k = 0; k <= segments; ++k) {
        double a = radians(a0 + (a1 - a0) * k / segments);
        out.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
    }
    return out;
}

// Corners are numbered counter-clockwise from the upper right. The loop starts halfway round the
// lower right corner, so every side runs from the middle of one corner to the middle of the next.
// With segmentsPer45 = 4 a half corner adds 6 points, giving sides at 0, 12, 24 and 36. The count
// does not depend on the radii, so loops of different size can be paired by index in ringFace.
RoundedRect roundedRect(double width, double height, const double radii[4], int segmentsPer45) {
    RoundedRect r;
    double hw = width / 2, hh = height / 2;
    const V2 centres[4] = {{hw - radii[0], hh - radii[0]},
                           {-hw + radii[1], hh - radii[1]},
                           {-hw + radii[2], -hh + radii[2]},
                           {hw - radii[3], -hh + radii[3]}};
    auto half = [&](int corner, double a0) {
        // Every half corner but its last sample: that one starts the next piece.
        std::vector<double> angles = arcAngles(a0, a0 + 45, segmentsPer45);
        for (size_t k = 0; k + 1 < angles.size(); ++k) {
            double a = radians(angles[k]);
            V2 n{std::cos(a), std::sin(a)};
            r.section.add(centres[corner] + n * radii[corner], n);
        }
    };
    half(3, -45);
    r.sides[0] = 0;
    half(0, 0);
    r.sides[1] = r.section.size();
    half(0, 45);
    half(1, 90);
    r.sides[2] = r.section.size();
    half(1, 135);
    half(2, 180);
    r.sides[3] = r.section.size();
    half(2, 225);
    half(3, 270);
    return r;
}

RoundedRect roundedRect(double width, double height, double radius, int segmentsPer45) {
    const double radii[4] = {radius, radius, radius, radius};
    return roundedRect(width, height, radii, segmentsPer45);
}

// The loop is laid out as outer side forwards, round end, inner side backwards, round start. For 5
// centre points and endSegments = 4 that gives outerEnd 5, innerBegin 8, innerEnd 13 and 16 points
// in all; stripCap depends on this layout.
ThickCurve thickCurve(const std::vector<V2>& centre, double thickness, int endSegments) {
    ThickCurve tc;
    size_t m = centre.size();
    if (m < 2)
        throw std::invalid_argument("thickCurve needs two points");
    double h = thickness / 2;
    std::vector<V2> normals(m), offsets(m);
    for (size_t i = 0; i < m; ++i) {
        V2 before = i > 0 ? normalize(centre[i] - centre[i - 1]) : V2{};
        V2 after = i + 1 < m ? normalize(centre[i + 1] - centre[i]) : V2{};
        if (i == 0)
            before = after;
        if (i + 1 == m)
            after = before;
        V2 n1 = perpRight(before), n2 = perpRight(after);
        V2 n = normalize(n1 + n2);
        // The offset grows by 1/c at a bend: a right-angle turn has c = 0.707 and moves the point
        // 1.41 h. The floor of 0.3 limits the spike of a very sharp turn to about 3.3 h.
        double c = std::max(0.3, dot(n, n1));
        normals[i] = n;
        offsets[i] = n * (h / c);   // keeps the strip's thickness through bends
    }
    for (size_t i = 0; i < m; ++i)
        tc.section.add(centre[i] + offsets[i], normals[i]);
    tc.outerEnd = tc.section.size();
    auto end = [&](size_t i, V2 from) {
        double a0 = std::atan2(from.y, from.x) * 180 / Pi;
        // Only the points between the two sides are added, since the outer and inner runs supply
        // both ends of the half circle.
        for (int k = 1; k < endSegments; ++k) {
            double a = radians(a0 + 180.0 * k / endSegments);
            V2 n{std::cos(a), std::sin(a)};
            tc.section.add(centre[i] + n * h, n);
        }
    };
    end(m - 1, normals[m - 1]);
    tc.innerBegin = tc.section.size();
    // Walking backwards keeps the loop closed in one direction, so curve point i lands at
    // innerBegin + (m - 1 - i).
    for (size_t i = m; i-- > 0;)
        tc.section.add(centre[i] - offsets[i], normals[i] * -1.0);
    tc.innerEnd = tc.section.size();
    end(0, normals[0] * -1.0);
    return tc;
}

std::vector<V2> filletedPolyline(const std::vector<V2>& corners, double radius, int segmentsPer90) {
    std::vector<V2> out;
    size_t n = corners.size();
    if (n < 3)
        return corners;
    out.push_back(corners[0]);
    for (size_t i = 1; i + 1 < n; ++i) {
        V2 d1 = normalize(corners[i] - corners[i - 1]);
        V2 d2 = normalize(corners[i + 1] - corners[i]);
        // Rounding can push the dot product of unit vectors just past 1, where acos would return
        // NaN; the clamp prevents that.
        double turn = std::acos(std::clamp(dot(d1, d2), -1.0, 1.0));
        // A corner that does not bend is kept as one point, as an arc there would put several
        // samples on the same spot.
        if (turn < 1e-6) {
            out.push_back(corners[i]);
            continue;
        }
        // Each fillet may use at most half of the shorter neighbouring segment, so fillets at both
        // ends of a segment cannot overlap. With segments of 10 and 6, a right-angle turn and
        // radius 5, leg is 3, so r and td both become 3.
        double leg = std::min(length(corners[i] - corners[i - 1]), length(corners[i + 1] - corners[i])) / 2;
        double r = std::min(radius, leg / std::tan(turn / 2));
        double td = r * std::tan(turn / 2);
        bool left = d1.x * d2.y - d1.y * d2.x > 0;
        V2 start = corners[i] - d1 * td;
        V2 inward = left ? V2{-d1.y, d1.x} : V2{d1.y, -d1.x};
        V2 c = start + inward * r;
        double a0 = std::atan2(start.y - c.y, start.x - c.x);
        double sweepAngle = left ? turn : -turn;
        int segs = std::max(1, int(std::ceil(turn / (Pi / 2) * segmentsPer90)));
        for (int k = 0; k <= segs; ++k) {
            double a = a0 + sweepAngle * k / segs;
            out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
        }
    }
    out.push_back(corners[n - 1]);
    return out;
}

// For length 10 and both radii 2 the run goes from (-2, 0) through (0, 2) and (0, 8) to (-2, 10).
// The two radii together must not exceed the length, or the run doubles back on itself.
std::vector<ProfileRun> roundedProfile(double length, double startRadius, double endRadius, int segments) {
    ProfileRun run;
    if (startRadius > 0) {
        for (double a : arcAngles(0, 90, segments)) {
            double t = radians(a);
            run.push_back({-startRadius + startRadius * std::sin(t), startRadius - startRadius * std::cos(t)});
        }
    } else {
        run.push_back({0, 0});
    }
    if (endRadius > 0) {
        for (double a : arcAngles(90, 180, segments)) {
            double t = radians(a);
            run.push_back({-endRadius + endRadius * std::sin(t), length - endRadius - endRadius * std::cos(t)});
        }
    } else {
        run.push_back({0, length});
    }
    // A sharp rim is a crease: the side must not share normals with the cap,
    // and the caps are separate vertices anyway.
    return {run};
}

// Turns the loop the other way and flips its normals, so faces built from it point the opposite
// way. Index marks taken from the original section do not fit the result.
Section reversed(const Section& s) {
    Section r;
    for (size_t i = s.size(); i-- > 0;)
        r.add(s.points[i], s.normals[i] * -1.0, s.creases[i]);
    return r;
}

// The axes become the matrix columns. They need to be right-handed, because a mirrored set turns
// the winding of the swept faces inside out.
Affine frameFromAxes(V3 e1, V3 e2, V3 e3, V3 origin) {
    Affine f;
    const V3 cols[4] = {e1, e2, e3, origin};
    for (int c = 0; c < 4; ++c) {
        f.m[0][c] = cols[c].x;
        f.m[1][c] = cols[c].y;
        f.m[2][c] = cols[c].z;
    }
    return f;
}

namespace {

// Keeps references to the prism and its section, so both must outlive it, and the section pointer
// must be set.
struct SweepContext {
    const Prism& prism;
    const Section& s;
    // The extra last entry is the full loop length, so a side may end at index size() and still
    // have a position distinct from point 0.
    std::vector<double> perimeter;   // size() + 1 entries
    std::vector<double> depth;       // per profile sample over all runs
    double depthTotal = 0;

    explicit SweepContext(const Prism& p) : prism(p), s(*p.section) {
        size_t n = s.size();
        perimeter.resize(n + 1, 0.0);
        for (size_t i = 1; i <= n; ++i)
            perimeter[i] = perimeter[i - 1] + length(s.points[i % n] - s.points[i - 1]);
        double sum = 0;
        bool first = true;
        V2 last{};
        for (const ProfileRun& run : p.profile) {
            for (V2 q : run) {
                if (!first)
                    sum += length(q - last);
                depth.push_back(sum);
                last = q;
                first = false;
            }
        }
        // A profile without any length would divide by zero in sweepStrip, so its total becomes 1
        // and its axis coordinate 0.
        depthTotal = sum > 0 ? sum : 1;
    }

    // Index size() wraps to point 0, which closes the loop. A negative q.x moves the point
    // inwards; an inset deeper than a corner's radius carries its points past the corner's centre.
    V3 point(size_t i, V2 q) const {
        size_t k = i % s.size();
        V2 p = s.points[k] + s.normals[k] * q.x;
        return prism.frame.apply({p.x, p.y, q.y});
    }

    V2 uv(const SideRange& r, size_t i, double axisParam) const {
        double loop;
        if (r.fixedLoop >= 0) {
            loop = r.fixedLoop;
        } else {
            // Negative uvBegin or uvEnd means the image spans the side's own range; otherwise the
            // image can cover a different stretch than the faces do.
            size_t b = r.uvBegin >= 0 ? size_t(r.uvBegin) : r.begin;
            size_t e = r.uvEnd >= 0 ? size_t(r.uvEnd) : r.end;
            double span = perimeter[e] - perimeter[b];
            double at = perimeter[i];
            loop = span > 0 ? (at - perimeter[b]) / span : 0;
            if (loop < 0 || loop > 1) {
                // Beyond the image: keep the edge it is nearer to along the loop,
                // a texel inside so that wrapping filters do not pull in the other edge.
                double total = perimeter.back();
                // Both distances are measured round the loop, and adding 2 * total keeps the fmod
                // argument positive. With a total of 100 and an image from 20 to 60, position 70
                // is 10 past the end and gets 0.999, while 95 is 35 past the end but 25 before the
                // start and gets 0.001.
                double pastEnd = std::fmod(at - perimeter[e] + 2 * total, total);
                double beforeBegin = std::fmod(perimeter[b] - at + 2 * total, total);
                loop = pastEnd <= beforeBegin ? 0.999 : 0.001;
            }
            if (r.flipLoop)
                loop = 1 - loop;
        }
        double axis = r.flipAxis ? 1 - axisParam : axisParam;
        return r.swap ? V2{axis, loop} : V2{loop, axis};
    }
};

// Covers section indices from to to, both included, with new vertices for each call and each
// profile run. depthBase skips the samples of earlier runs, because c.depth is one list over all
// of them.
void sweepStrip(Mesh& mesh, const SweepContext& c, const SideRange& r, size_t from, size_t to) {
    size_t depthBase = 0;
    for (const ProfileRun& run : c.prism.profile) {
        size_t cols = run.size();
        std::vector<uint32_t> ids;
        for (size_t i = from; i <= to; ++i) {
            for (size_t j = 0; j < cols; ++j)
                ids.push_back(mesh.vertex(c.point(i, run[j]), c.uv(r, i, c.depth[depthBase + j] / c.depthTotal)));
        }
        size_t rows = to - from + 1;
        for (size_t i = 0; i + 1 < rows; ++i) {
            for (size_t j = 0; j + 1 < cols; ++j) {
                mesh.quad(ids[i * cols + j], ids[(i + 1) * cols + j], ids[(i + 1) * cols + j + 1], ids[i * cols + j + 1],
                          Smooth);
            }
        }
        depthBase += cols;
    }
}

// Fans from the average of the loop's points, so it suits only outlines whose whole edge is
// visible from there. uv receives section coordinates in the section's units, and the start cap
// swaps two corners to face the other way.
void fanCap(Mesh& mesh, const SweepContext& c, V2 q, bool facingEnd, const std::function<V2(V2)>& uv) {
    size_t n = c.s.size();
    std::vector<uint32_t> ids;
    V2 centre{};
    for (size_t i = 0; i < n; ++i) {
        V2 p = c.s.points[i] + c.s.normals[i] * q.x;
        centre = centre + p;
        ids.push_back(mesh.vertex(c.prism.frame.apply({p.x, p.y, q.y}), uv(p)));
    }
    centre = centre * (1.0 / double(n));
    uint32_t mid = mesh.vertex(c.prism.frame.apply({centre.x, centre.y, q.y}), uv(centre));
    for (size_t i = 0; i < n; ++i) {
        uint32_t a = ids[i], b = ids[(i + 1) % n];
        if (facingEnd)
            mesh.triangle(mid, a, b, Flat);
        else
            mesh.triangle(mid, b, a, Flat);
    }
}

// Caps of a thick curve: quads across the strip, fans over the round ends.
void stripCap(Mesh& mesh, const SweepContext& c, const ThickCurve& tc, V2 q, bool facingEnd,
              const std::function<V2(V2)>& uv) {
    size_t n = c.s.size();
    std::vector<uint32_t> ids;
    std::vector<V2> pts;
    for (size_t i = 0; i < n; ++i) {
        V2 p = c.s.points[i] + c.s.normals[i] * q.x;
        pts.push_back(p);
        ids.push_back(mesh.vertex(c.prism.frame.apply({p.x, p.y, q.y}), uv(p)));
    }
    auto tri = [&](uint32_t a, uint32_t b, uint32_t d) {
        if (facingEnd)
            mesh.triangle(a, b, d, Flat);
        else
            mesh.triangle(a, d, b, Flat);
    };
    size_t m = tc.outerEnd;
    // Finds the inner point opposite outer point i, undoing the backwards order in which
    // thickCurve stored that side.
    auto inner = [&](size_t i) { return tc.innerBegin + (m - 1 - i); };
    for (size_t i = 0; i + 1 < m; ++i) {
        tri(ids[i], ids[i + 1], ids[inner(i + 1)]);
        tri(ids[i], ids[inner(i + 1)], ids[inner(i)]);
    }
    auto endFan = [&](size_t first, size_t last, size_t outer, size_t in) {
        V2 centre = (pts[outer] + pts[in]) * 0.5;
        uint32_t mid = mesh.vertex(c.prism.frame.apply({centre.x, centre.y, q.y}), uv(centre));
        std::vector<size_t> ring{outer};
        for (size_t k = first; k < last; ++k)
            ring.push_back(k);
        ring.push_back(in);
        for (size_t k = 0; k + 1 < ring.size(); ++k)
            tri(mid, ids[ring[k]], ids[ring[k + 1]]);
    };
    // The second fan closes the loop: it runs from the last inner point over the start's round
    // points to point 0. Both follow loop order, so their winding matches the quads.
    endFan(m, tc.innerBegin, m - 1, tc.innerBegin);
    endFan(tc.innerEnd, n, tc.innerEnd - 1, 0);
}

}  // namespace

void sweep(Model& model, const Prism& prism) {
    SweepContext c(prism);
    for (const SideRange& r : prism.sides) {
        Mesh& mesh = model.mesh(r.material);
        size_t from = r.begin;
        for (size_t i = r.begin + 1; i < r.end; ++i) {
            // Splitting at a crease makes two strips that each have their own vertices there, so
            // the edge is not shared between them.
            if (c.s.creases[i % c.s.size()]) {
                sweepStrip(mesh, c, r, from, i);
                from = i;
            }
        }
        sweepStrip(mesh, c, r, from, r.end);
    }
    if (prism.caps == CapStyle::None || prism.profile.empty())
        return;
    // The caps take the outermost profile samples, so with a rounded rim they are inset to meet
    // it. The first and last run must each hold at least one point.
    V2 first = prism.profile.front().front();
    V2 last = prism.profile.back().back();
    // Strip caps without a strip pointer fall back to a fan.
    const ThickCurve* tc = prism.caps == CapStyle::Strip ? prism.strip : nullptr;
    auto cap = [&](const std::string& material, const std::function<V2(V2)>& uv, V2 q, bool facingEnd) {
        if (material.empty())
            return;
        auto mapping = uv ? uv : [](V2) { return V2{0.5, 0.5}; };
        if (tc)
            stripCap(model.mesh(material), c, *tc, q, facingEnd, mapping);
        else
            fanCap(model.mesh(material), c, q, facingEnd, mapping);
    };
    cap(prism.startCap, prism.startCapUv, first, false);
    cap(prism.endCap, prism.endCapUv, last, true);
}

// Joins the loops point by point, so equal index must mean matching place. Counter-clockwise loops
// face the frame's third axis; pass both through reversed to turn the face round. uv must be set,
// as no default is supplied here.
void ringFace(Mesh& mesh, const Section& outer, const Section& inner, const Affine& frame,
              const std::function<V2(V2)>& uv, uint32_t smoothing) {
    if (outer.size() != inner.size())
        throw std::invalid_argument("ringFace needs loops of equal size");
    size_t n = outer.size();
    std::vector<uint32_t> o, in;
    for (size_t i = 0; i < n; ++i) {
        o.push_back(mesh.vertex(frame.apply({outer.points[i].x, outer.points[i].y, 0}), uv(outer.points[i])));
        in.push_back(mesh.vertex(frame.apply({inner.points[i].x, inner.points[i].y, 0}), uv(inner.points[i])));
    }
    for (size_t i = 0; i < n; ++i) {
        size_t j = (i + 1) % n;
        mesh.quad(o[i], o[j], in[j], in[i], smoothing);
    }
}

void fanFace(Mesh& mesh, const Section& loop, const Affine& frame, const std::function<V2(V2)>& uv,
             uint32_t smoothing) {
    size_t n = loop.size();
    V2 centre{};
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < n; ++i) {
        centre = centre + loop.points[i];
        ids.push_back(mesh.vertex(frame.apply({loop.points[i].x, loop.points[i].y, 0}), uv(loop.points[i])));
    }
    centre = centre * (1.0 / double(n));
    uint32_t mid = mesh.vertex(frame.apply({centre.x, centre.y, 0}), uv(centre));
    for (size_t i = 0; i < n; ++i)
        mesh.triangle(mid, ids[i], ids[(i + 1) % n], smoothing);
}

void lathe(Model& model, const std::vector<LatheRun>& runs, int segments, const Affine& frame) {
    // arcAngles returns three more angles than segments, so 48 requested segments pass 46 and
    // yield 49 angles, or 48 steps. The first and last angle share a position but get u = 0 and u
    // = 1, which puts the texture seam on the -z side.
    std::vector<double> angles = arcAngles(-180, 180, std::max(3, segments - 2));
    for (const LatheRun& run : runs) {
        Mesh& mesh = model.mesh(run.material);
        size_t cols = angles.size();
        std::vector<uint32_t> ids;
        for (V2 q : run.profile) {
            for (double a : angles) {
                double phi = radians(a);
                V3 p{q.x * std::sin(phi), q.y, q.x * std::cos(phi)};
                V2 uv;
                if (run.uv == LatheUv::Around) {
                    double span = run.v1 - run.v0;
                    // Heights outside v0 to v1 stay on the image's edge: with v0 = 10 and v1 =
                    // 110, y = 60 gives 0.5 and y = 120 gives 1.
                    uv = {(a + 180) / 360, span != 0 ? std::clamp((q.y - run.v0) / span, 0.0, 1.0) : 0.5};
                } else {
                    // Projects the image along the axis, with planarRadius reaching its edge; the
                    // radius must not be zero.
                    uv = {0.5 + p.x / (2 * run.planarRadius), 0.5 - p.z / (2 * run.planarRadius)};
                }
                ids.push_back(mesh.vertex(frame.apply(p), uv));
            }
        }
        for (size_t j = 0; j + 1 < run.profile.size(); ++j) {
            for (size_t k = 0; k + 1 < cols; ++k) {
                // Profile order decides the facing: a profile rising in y faces away from the
                // axis, a falling one towards it, and one going outwards at constant height faces
                // down.
                mesh.quad(ids[j * cols + k], ids[j * cols + k + 1], ids[(j + 1) * cols + k + 1], ids[(j + 1) * cols + k],
                          run.smoothing);
            }
        }
    }
}

}  // namespace shapes
