#pragma once
// The modelling kernel of the asset generator: vectors, rigid placements,
// triangle meshes with texture coordinates and smoothing groups, and a model
// (materials plus one mesh per material) that the 3DS writer turns into a file.
//
// Everything here works in the scene's frame: y up, the front of a product
// facing +z, millimetres. The writer converts to the z-up frame of 3DS files.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace shapes {

constexpr double Pi = 3.14159265358979323846;
inline double radians(double degrees) { return degrees * Pi / 180.0; }

struct V2 {
    double x = 0, y = 0;
};
inline V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
inline V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
inline V2 operator*(V2 a, double s) { return {a.x * s, a.y * s}; }
inline double dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
inline double length(V2 a) { return std::sqrt(dot(a, a)); }
inline V2 normalize(V2 a) {
    double l = length(a);
    return l > 0 ? a * (1.0 / l) : a;
}
// The left-hand perpendicular: the outward normal of a counter-clockwise loop
// is perpLeft of its direction negated, i.e. perpRight.
inline V2 perpRight(V2 a) { return {a.y, -a.x}; }

struct V3 {
    double x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator-(V3 a) { return {-a.x, -a.y, -a.z}; }
inline V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(V3 a) { return std::sqrt(dot(a, a)); }
inline V3 normalize(V3 a) {
    double l = length(a);
    return l > 0 ? a * (1.0 / l) : a;
}

// A rigid (or uniformly scaled) placement: rows of a 3 x 4 matrix.
struct Affine {
    double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

    V3 apply(V3 p) const;
    V3 applyDirection(V3 d) const;
    double determinant() const;
    Affine operator*(const Affine& b) const;   // this after b

    static Affine translate(V3 t);
    static Affine rotate(V3 axis, double degrees);
    static Affine rotateAbout(V3 origin, V3 axis, double degrees);
    static Affine scale(double s);
};

// Smoothing groups as 3DS knows them: faces that share a vertex and a group
// bit have their normals averaged there; group 0 is flat.
constexpr uint32_t Flat = 0;
constexpr uint32_t Smooth = 1;

struct Face {
    uint32_t a, b, c;
    uint32_t smoothing;
};

// Triangles of one material. Vertices carry one texture coordinate each, so a
// seam in the artwork is also a seam in the shading; the shapes place their
// seams where the surface creases anyway or where it is nearly flat.
struct Mesh {
    std::string material;
    std::vector<V3> positions;
    std::vector<V2> uvs;
    std::vector<Face> faces;

    uint32_t vertex(V3 p, V2 uv);
    // Counter-clockwise as seen from the side the surface faces.
    void triangle(uint32_t a, uint32_t b, uint32_t c, uint32_t smoothing);
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t smoothing);
    void transform(const Affine& placement);
    void append(const Mesh& other);
};

// What the placeholder artwork of a dressable part shows.
enum class ArtworkKind {
    None,          // a plain material
    Placeholder,   // gradient with the part's name and recommended size
    DiscLabel,     // round label with the centre hole
    PaperEdge,     // the edges of a stack of pages
};

struct Artwork {
    ArtworkKind kind = ArtworkKind::None;
    std::string title;          // "Front"
    double widthMm = 0;         // the mapped area, for the aspect and the pixel size
    double heightMm = 0;
    int hue = 210;              // of the gradient, degrees
    int pixelWidth = 0;         // a recommended size of its own (screens); 0: from the size in mm
    int pixelHeight = 0;
    std::string ratio;          // how the aspect is usually written ("9:19.5"); empty: worked out
};

struct MaterialLook {
    std::string name;
    float ambient[3] = {0.6f, 0.6f, 0.6f};
    float diffuse[3] = {0.4f, 0.4f, 0.4f};
    float specular[3] = {0.3f, 0.3f, 0.3f};
    float shininess = 0.3f;       // 0..1 as 3DS stores it; the reader uses 128 x this, at least 20
    float transparency = 0.0f;    // 0 opaque
    bool twoSided = false;
    Artwork artwork;
    std::string textureFile;      // set by the writer when there is artwork
};

// A model under construction: materials by name and one mesh per material.
class Model {
public:
    std::vector<MaterialLook> materials;
    std::vector<Mesh> meshes;

    // The material's look, added with the given look on first use.
    MaterialLook& material(const std::string& name, const MaterialLook& look);
    bool hasMaterial(const std::string& name) const;
    // The mesh that collects the triangles of a material (which must exist).
    Mesh& mesh(const std::string& materialName);

    // Adds another model's meshes, placed, and its materials. The prefix
    // goes before the names of materials that carry artwork ("box front"),
    // so each item of a set is dressed on its own; plain materials of the
    // same name are shared.
    void append(const Model& other, const Affine& placement, const std::string& prefix = "");
    void transform(const Affine& placement);
    void bounds(V3& lo, V3& hi) const;
};

}  // namespace shapes
