/*
 * Converts a built shape into the scene's model format and swaps new geometry into a model already
 * in use. Conversion gives each face three vertices of its own, so that every corner can carry its
 * own normal, and turns the looks into the scene's material values. Replacing geometry first
 * builds and converts a complete new model, compares the parts, and only then exchanges the
 * meshes, so a refusal leaves the target as it was.
 */
#include "shapes/ShapeModel.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace shapes {

namespace {

V3 faceNormal(const Mesh& mesh, const Face& f) {
    const V3 &a = mesh.positions[f.a], &b = mesh.positions[f.b], &c = mesh.positions[f.c];
    return normalize(cross(b - a, c - a));
}

// The normal at each corner of each face: the face's own on flat faces;
// on smooth ones the sum of the distinct normals of the faces around the
// vertex that share a smoothing group, as the 3DS reader computes it.
std::vector<V3> cornerNormals(const Mesh& mesh) {
    // First pass: each face's normal, and for each vertex the faces that touch it, so the second
    // pass need not search the whole mesh.
    std::vector<V3> faceNormals(mesh.faces.size());
    std::vector<std::vector<uint32_t>> touching(mesh.positions.size());
    for (size_t i = 0; i < mesh.faces.size(); ++i) {
        faceNormals[i] = faceNormal(mesh, mesh.faces[i]);
        for (uint32_t v : {mesh.faces[i].a, mesh.faces[i].b, mesh.faces[i].c})
            touching[v].push_back(uint32_t(i));
    }
    // Three entries per face in the order a, b, c; appendToModel reads them back with a running
    // counter and depends on this order.
    std::vector<V3> normals;
    normals.reserve(mesh.faces.size() * 3);
    for (size_t i = 0; i < mesh.faces.size(); ++i) {
        const Face& f = mesh.faces[i];
        for (uint32_t v : {f.a, f.b, f.c}) {
            if (f.smoothing == Flat) {
                normals.push_back(faceNormals[i]);
                continue;
            }
            V3 sum;
            std::vector<V3> seen;
            for (uint32_t other : touching[v]) {
                if (!(mesh.faces[other].smoothing & f.smoothing))
                    continue;
                const V3 n = faceNormals[other];
                // Nearly equal normals count once. Otherwise a flat side split into two triangles
                // at a corner would pull the sum twice as hard as a side that meets it with one.
                if (std::any_of(seen.begin(), seen.end(), [&](V3 s) { return std::fabs(dot(s, n) - 1) < 1e-5; }))
                    continue;
                seen.push_back(n);
                sum = sum + n;
            }
            normals.push_back(normalize(sum));
        }
    }
    return normals;
}

model::Material convertLook(const MaterialLook& look) {
    model::Material m;
    m.name = look.name;
    for (int c = 0; c < 3; ++c) {
        m.ambient[c] = look.ambient[c];
        m.diffuse[c] = look.diffuse[c];
        m.specular[c] = look.specular[c];
    }
    // The lower limit shows on dull looks: 0.1 would give 12.8 and becomes 20, while 0.9 gives
    // 115.2.
    m.shininess = std::clamp(look.shininess * 128.0f, 20.0f, 128.0f);
    // The scene's value runs the other way: an opaque look has 0 here and gets 1.
    m.transparency = 1.0f - look.transparency;
    m.twoSided = look.twoSided ? 1 : 0;
    return m;
}

}  // namespace

void appendToModel(const Model& source, model::Model& target) {
    // The target may already hold materials, so the indices of the new ones are shifted by their
    // count.
    const size_t first = target.materials.size();
    for (const MaterialLook& look : source.materials)
        target.materials.push_back(convertLook(look));
    for (const Mesh& mesh : source.meshes) {
        // An empty mesh is dropped, but its material has already been added, so material positions
        // do not depend on which meshes have faces.
        if (mesh.faces.empty())
            continue;
        model::Mesh out;
        out.name = mesh.material;
        for (size_t i = 0; i < source.materials.size(); ++i)
            if (source.materials[i].name == mesh.material)
                out.materialIndex = int(first + i);
        const std::vector<V3> normals = cornerNormals(mesh);
        out.vertexCount = int(mesh.faces.size() * 3);
        out.positions.reserve(size_t(out.vertexCount) * 3);
        out.normals.reserve(size_t(out.vertexCount) * 3);
        out.texCoords.reserve(size_t(out.vertexCount) * 2);
        size_t corner = 0;
        for (const Face& f : mesh.faces) {
            for (uint32_t v : {f.a, f.b, f.c}) {
                const V3 p = mesh.positions[v], n = normals[corner++];
                const V2 t = mesh.uvs[v];
                out.positions.insert(out.positions.end(), {float(p.x), float(p.y), float(p.z)});
                out.normals.insert(out.normals.end(), {float(n.x), float(n.y), float(n.z)});
                out.texCoords.insert(out.texCoords.end(), {float(t.x), float(t.y)});
            }
        }
        target.meshes.push_back(std::move(out));
    }
}

std::unique_ptr<model::Model> shapeModel(const ShapeParams& params) {
    auto m = std::make_unique<model::Model>();
    appendToModel(buildShape(params), *m);
    // The text records the parameters in a form that parseShape can read back.
    m->shape = params.text();
    return m;
}

bool reshapeModel(model::Model& target, const ShapeParams& params, std::string* error) {
    std::unique_ptr<model::Model> fresh = shapeModel(params);
    // Materials are compared by name and position, because the new meshes refer to them by index
    // and will be used with the target's own list.
    bool same = fresh->materials.size() == target.materials.size();
    for (size_t i = 0; same && i < fresh->materials.size(); ++i)
        same = fresh->materials[i].name == target.materials[i].name;
    if (!same) {
        *error = "the shape " + params.text() + " has other parts than the model's";
        return false;
    }
    // Prepared only after the comparison, so a refused shape uploads nothing.
    fresh->prepare();
    // The old meshes move into the fresh model and are released with it on return.
    target.meshes.swap(fresh->meshes);
    std::copy(std::begin(fresh->boundsMin), std::end(fresh->boundsMin), target.boundsMin);
    std::copy(std::begin(fresh->boundsMax), std::end(fresh->boundsMax), target.boundsMax);
    // The target's matrix is reset to identity before it is passed to computeModelMatrix, so
    // nothing of the matrix for the old geometry carries over. The world bounds are worked out
    // after it.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(std::begin(identity), std::end(identity), target.modelMatrix);
    target.computeModelMatrix(target.modelMatrix);
    target.computeWorldBounds();
    target.buildNormalMaps();
    target.shape = fresh->shape;
    return true;
}

}  // namespace shapes
