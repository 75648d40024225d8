#include "model/text/PathExtruder.h"

#include "gl/GL.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

namespace text {

namespace {

// Outline turns of 45 degrees or more get a hard edge.
constexpr double SharpCornerCosine = -0.7071068;

struct Tessellation {
    PathExtruder* extruder;
    bool outOfMemory = false;
};

void GLAPIENTRY ignoreBegin(GLenum, void*) {}
void GLAPIENTRY ignoreEdgeFlag(GLboolean, void*) {}
void GLAPIENTRY ignoreEnd(void*) {}
// Tessellation errors leave whatever triangles were made.
void GLAPIENTRY ignoreError(GLenum, void*) {}

int32_t indexOf(void* vertexData)
{
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(vertexData));
}

void* dataOf(size_t index)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(index));
}

// GLU is C: nothing may be thrown through it.
void GLAPIENTRY appendVertex(void* vertexData, void* polygonData)
{
    auto* t = static_cast<Tessellation*>(polygonData);
    try {
        t->extruder->indices.push_back(indexOf(vertexData));
    } catch (...) {
        t->outOfMemory = true;
    }
}

void GLAPIENTRY combine(GLdouble coords[3], void* vertexData[4], GLfloat weight[4], void** outData,
                        void* polygonData)
{
    auto* t = static_cast<Tessellation*>(polygonData);
    std::vector<ExtrudedVertex>& vertices = t->extruder->vertices;
    ExtrudedVertex v;
    v.x = coords[0];
    v.y = coords[1];
    v.z = coords[2];
    v.nz = 1;
    // Unused sources come as null with weight 0, which reads as vertex 0.
    for (int k = 0; k < 4; ++k) {
        const ExtrudedVertex& source = vertices[static_cast<size_t>(indexOf(vertexData[k]))];
        v.s += weight[k] * source.s;
        v.t += weight[k] * source.t;
    }
    try {
        vertices.push_back(v);
    } catch (...) {
        t->outOfMemory = true;
    }
    *outData = dataOf(vertices.size() - 1);
}

struct TessDeleter {
    void operator()(GLUtesselator* tess) const { gluDeleteTess(tess); }
};

template <typename F>
_GLUfuncptr callback(F* f)
{
    return reinterpret_cast<_GLUfuncptr>(f);
}

// The wall normal in the solid's y-up frame, pointing inwards like the caps'
// normals. Contour normals are worked out in the y-down drawing frame, where
// they point out of the filled area; flipping y carries them over.
void setWallNormal(ExtrudedVertex& v, Vector2 drawingNormal)
{
    v.nx = -drawingNormal.x;
    v.ny = drawingNormal.y;
    v.nz = 0;
}

}  // namespace

PathExtruder::PathExtruder(float extrusion, const PathPolygon& polygon)
{
    std::unique_ptr<GLUtesselator, TessDeleter> tess(gluNewTess());
    if (!tess)
        throw std::runtime_error("Creation of tesselation object failed.");
    // An installed edge-flag callback makes the tessellator emit separate
    // triangles only. The winding rule stays the default, odd: holes stay
    // open whichever way their outlines run.
    gluTessCallback(tess.get(), GLU_TESS_BEGIN_DATA, callback(ignoreBegin));
    gluTessCallback(tess.get(), GLU_TESS_EDGE_FLAG_DATA, callback(ignoreEdgeFlag));
    gluTessCallback(tess.get(), GLU_TESS_ERROR_DATA, callback(ignoreError));
    gluTessCallback(tess.get(), GLU_TESS_END_DATA, callback(ignoreEnd));
    gluTessCallback(tess.get(), GLU_TESS_VERTEX_DATA, callback(appendVertex));
    gluTessCallback(tess.get(), GLU_TESS_COMBINE_DATA, callback(combine));

    // Front face vertices, with texture coordinates spanning the whole text.
    double minX = std::numeric_limits<double>::max(), maxX = std::numeric_limits<double>::lowest();
    double minY = minX, maxY = maxX;
    for (const Contour& contour : polygon.contours)
        for (const PathPoint& p : contour.points) {
            ExtrudedVertex v;
            v.x = p.x;
            v.y = -double(p.y);
            v.nz = 1;
            vertices.push_back(v);
            minX = std::min(minX, v.x);
            maxX = std::max(maxX, v.x);
            minY = std::min(minY, v.y);
            maxY = std::max(maxY, v.y);
        }
    // A text without width or height maps to the texture's edge on that axis.
    double width = maxX - minX, height = maxY - minY;
    for (ExtrudedVertex& v : vertices) {
        v.s = width > 0 ? (v.x - minX) / width : 0.0;
        v.t = height > 0 ? (v.y - minY) / height : 0.0;
    }

    // The tessellator keeps the coordinates' addresses only during each call,
    // but combined vertices grow `vertices`, so it gets a copy of its own.
    std::vector<GLdouble> coords;
    coords.reserve(vertices.size() * 3);
    for (const ExtrudedVertex& v : vertices) {
        coords.push_back(v.x);
        coords.push_back(v.y);
        coords.push_back(v.z);
    }
    Tessellation state{this};
    gluTessBeginPolygon(tess.get(), &state);
    size_t index = 0;
    for (const Contour& contour : polygon.contours) {
        gluTessBeginContour(tess.get());
        for (size_t k = 0; k < contour.points.size(); ++k, ++index)
            gluTessVertex(tess.get(), &coords[index * 3], dataOf(index));
        gluTessEndContour(tess.get());
    }
    gluTessEndPolygon(tess.get());
    tess.reset();
    if (state.outOfMemory)
        throw std::bad_alloc();

    frontOffset = 0;
    frontCount = static_cast<int>(indices.size());

    // Back face: a copy of every front vertex, combined ones included.
    const size_t n = vertices.size();
    const double depth = DepthPerUnit * double(extrusion);
    vertices.reserve(n * 2);
    for (size_t k = 0; k < n; ++k) {
        ExtrudedVertex v = vertices[k];
        v.z = depth + v.z;
        v.nz = -v.nz;
        vertices.push_back(v);
    }
    const int32_t back = static_cast<int32_t>(n);
    for (int i = 0; i + 2 < frontCount; i += 3) {
        int32_t i0 = indices[size_t(i)], i1 = indices[size_t(i) + 1], i2 = indices[size_t(i) + 2];
        indices.push_back(back + i0);
        indices.push_back(back + i2);
        indices.push_back(back + i1);
    }
    backOffset = frontCount;
    backCount = static_cast<int>(indices.size()) - frontCount;

    // Side walls: one pair (front, back) per point on smooth runs, two at a
    // sharp corner so that the walls on either side are lit flat.
    size_t f = 0;
    for (const Contour& contour : polygon.contours) {
        const int32_t first = static_cast<int32_t>(vertices.size());
        const long count = static_cast<long>(contour.points.size());
        for (long w = 0; w < count; ++w, ++f) {
            double k = contour.cornerCosine(w);
            bool sharp = k >= SharpCornerCosine && k <= 1.0;
            auto appendPair = [&](Vector2 normal) {
                ExtrudedVertex front = vertices[f];
                ExtrudedVertex rear = vertices[n + f];
                setWallNormal(front, normal);
                setWallNormal(rear, normal);
                vertices.push_back(front);
                vertices.push_back(rear);
            };
            if (sharp)
                appendPair(contour.edgeNormal(w - 1));
            appendPair(sharp ? contour.edgeNormal(w) : contour.vertexNormal(w));
            int32_t h = static_cast<int32_t>(vertices.size()) - 2;
            int32_t g = w == count - 1 ? first : static_cast<int32_t>(vertices.size());
            for (int32_t i : {h, h + 1, g, g, h + 1, g + 1})
                indices.push_back(i);
        }
    }
    sideOffset = frontCount + backCount;
    sideCount = static_cast<int>(indices.size()) - frontCount - backCount;
}

}  // namespace text
