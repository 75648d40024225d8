/*
 * Does the arithmetic for placing geometry and gathers it into meshes and models. An affine matrix
 * maps points and directions; a mesh collects vertices and the triangles that index them; a model
 * keeps one mesh per material name. Shapes are built by registering a material, asking for its
 * mesh and then adding vertices before the faces that use them. Finished parts can be placed,
 * merged into a larger model and measured.
 */
#include "shapes/Geometry.h"

#include <algorithm>
#include <stdexcept>

namespace shapes {

V3 Affine::apply(V3 p) const {
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

// Leaves out the translation column, since moving a part does not turn its directions. The result
// is not normalized, so a scaled placement also scales the length.
V3 Affine::applyDirection(V3 d) const {
    return {m[0][0] * d.x + m[0][1] * d.y + m[0][2] * d.z, m[1][0] * d.x + m[1][1] * d.y + m[1][2] * d.z,
            m[2][0] * d.x + m[2][1] * d.y + m[2][2] * d.z};
}

// Takes the 3 x 3 part only. Its sign tells whether the placement mirrors, which Mesh::transform
// relies on.
double Affine::determinant() const {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

Affine Affine::operator*(const Affine& b) const {
    Affine r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            // The matrix has an implied fourth row 0 0 0 1, so only the translation column picks
            // up this matrix's own offset, on top of b's offset turned by the 3 x 3 part.
            double v = (j == 3) ? m[i][3] : 0.0;
            for (int k = 0; k < 3; ++k)
                v += m[i][k] * b.m[k][j];
            r.m[i][j] = v;
        }
    }
    return r;
}

Affine Affine::translate(V3 t) {
    Affine r;
    r.m[0][3] = t.x;
    r.m[1][3] = t.y;
    r.m[2][3] = t.z;
    return r;
}

// Axis and angle form, right-handed: 90 degrees about +z takes +x to +y. The axis may have any
// length but zero.
Affine Affine::rotate(V3 axis, double degrees) {
    V3 a = normalize(axis);
    double c = std::cos(radians(degrees)), s = std::sin(radians(degrees)), t = 1 - c;
    Affine r;
    r.m[0][0] = t * a.x * a.x + c;
    r.m[0][1] = t * a.x * a.y - s * a.z;
    r.m[0][2] = t * a.x * a.z + s * a.y;
    r.m[1][0] = t * a.x * a.y + s * a.z;
    r.m[1][1] = t * a.y * a.y + c;
    r.m[1][2] = t * a.y * a.z - s * a.x;
    r.m[2][0] = t * a.x * a.z - s * a.y;
    r.m[2][1] = t * a.y * a.z + s * a.x;
    r.m[2][2] = t * a.z * a.z + c;
    return r;
}

// Read from right to left: the origin point is moved to zero, the turn is made there, and the
// point is moved back, so it stays where it was.
Affine Affine::rotateAbout(V3 origin, V3 axis, double degrees) {
    return translate(origin) * rotate(axis, degrees) * translate(-origin);
}

Affine Affine::scale(double s) {
    Affine r;
    r.m[0][0] = r.m[1][1] = r.m[2][2] = s;
    return r;
}

// The returned index is what faces refer to. Positions and uvs grow together and must stay equally
// long.
uint32_t Mesh::vertex(V3 p, V2 uv) {
    positions.push_back(p);
    uvs.push_back(uv);
    return uint32_t(positions.size() - 1);
}

void Mesh::triangle(uint32_t a, uint32_t b, uint32_t c, uint32_t smoothing) {
    // A triangle whose corners coincide would only disturb the normals around it.
    V3 n = cross(positions[b] - positions[a], positions[c] - positions[a]);
    // The length of the cross product is twice the area. All three indices must already exist in
    // positions.
    if (length(n) < 1e-12)
        return;
    faces.push_back({a, b, c, smoothing});
}

// The corners go round the outline in order; both ways of splitting keep that winding.
void Mesh::quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t smoothing) {
    // Split along the shorter diagonal: on curved patches it follows the surface better.
    double ac = length(positions[a] - positions[c]);
    double bd = length(positions[b] - positions[d]);
    if (ac <= bd) {
        triangle(a, b, c, smoothing);
        triangle(a, c, d, smoothing);
    } else {
        triangle(a, b, d, smoothing);
        triangle(b, c, d, smoothing);
    }
}

void Mesh::transform(const Affine& placement) {
    for (V3& p : positions)
        p = placement.apply(p);
    // A mirroring placement turns counter-clockwise triangles clockwise, so two corners are
    // swapped to keep the surface facing outward.
    if (placement.determinant() < 0) {
        for (Face& f : faces)
            std::swap(f.b, f.c);
    }
}

void Mesh::append(const Mesh& other) {
    // Taken before the insert: with 10 vertices here, the other mesh's index 3 becomes 13.
    uint32_t base = uint32_t(positions.size());
    positions.insert(positions.end(), other.positions.begin(), other.positions.end());
    uvs.insert(uvs.end(), other.uvs.begin(), other.uvs.end());
    for (Face f : other.faces)
        faces.push_back({f.a + base, f.b + base, f.c + base, f.smoothing});
}

// An existing material wins and the given look is then ignored. The reference holds until another
// material is added, as the vector may move its elements.
MaterialLook& Model::material(const std::string& name, const MaterialLook& look) {
    for (MaterialLook& m : materials) {
        if (m.name == name)
            return m;
    }
    materials.push_back(look);
    materials.back().name = name;
    return materials.back();
}

bool Model::hasMaterial(const std::string& name) const {
    return std::any_of(materials.begin(), materials.end(), [&](const MaterialLook& m) { return m.name == name; });
}

Mesh& Model::mesh(const std::string& materialName) {
    // A mesh without a material could not be given a look later, so this is treated as a
    // programming error.
    if (!hasMaterial(materialName))
        throw std::logic_error("no material " + materialName);
    for (Mesh& m : meshes) {
        if (m.material == materialName)
            return m;
    }
    meshes.push_back({});
    meshes.back().material = materialName;
    return meshes.back();
}

void Model::append(const Model& other, const Affine& placement, const std::string& prefix) {
    auto renamed = [&](const std::string& name) {
        for (const MaterialLook& m : other.materials) {
            if (m.name == name && (m.artwork.kind == ArtworkKind::Placeholder || m.artwork.kind == ArtworkKind::DiscLabel))
                return prefix + name;
        }
        return name;
    };
    // Materials go in before the meshes, because mesh() throws for a name that is not yet there.
    for (const MaterialLook& m : other.materials)
        material(renamed(m.name), m);
    for (const Mesh& m : other.meshes) {
        Mesh placed = m;
        placed.transform(placement);
        mesh(renamed(m.material)).append(placed);
    }
}

void Model::transform(const Affine& placement) {
    for (Mesh& m : meshes)
        m.transform(placement);
}

// Goes by the corners of faces, so vertices that no face uses do not count. Without faces, lo
// stays at 1e30 and hi at -1e30.
void Model::bounds(V3& lo, V3& hi) const {
    lo = {1e30, 1e30, 1e30};
    hi = {-1e30, -1e30, -1e30};
    for (const Mesh& m : meshes) {
        for (const Face& f : m.faces) {
            for (uint32_t i : {f.a, f.b, f.c}) {
                const V3& p = m.positions[i];
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
        }
    }
}

}  // namespace shapes
