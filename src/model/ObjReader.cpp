// OBJ files, read by tinyobjloader and laid out as the Assimp import laid
// them out before (the other formats still go through it): Assimp's OBJ
// parser took most of a big model's load and twice its memory.
//
// What the model gets, as it got it from Assimp with our import flags:
// - one part for each group or object and each material in it, in the order
//   Assimp's mesh optimisation leaves them; faces before the first "usemtl"
//   take the last material the files define (the default one without any);
// - polygons cut into triangles: a quad across its convex corners, larger
//   polygons by clipping ears (the same surface as Assimp's, perhaps other
//   triangles);
// - triangles with two corners at one place are dropped;
// - a part without normals gets smooth ones: at each place the normalised
//   sum of the face normals of every corner there;
// - the materials the parts use, in the order of the material files, the
//   default material (diffuse 0.6) first, equal ones merged; the colours,
//   opacity ("d", or 1 - "Tr") and the diffuse picture of the .mtl.

#include "model/ModelLoader.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

namespace model {
namespace {

// One material as the .mtl gives it; `properties` are its lines without the
// name, sorted, so that equal materials compare equal whatever their names.
struct ObjMaterial {
    std::string name;
    float ambient[3] = {0, 0, 0};
    float diffuse[3] = {0.6f, 0.6f, 0.6f};
    float specular[3] = {0, 0, 0};
    float opacity = 1;
    std::string texture;
    std::vector<std::string> properties;
};

void readColour(std::istringstream& line, float out[3])
{
    // Values left out are 0.
    float c[3] = {0, 0, 0};
    if (line >> c[0]) {
        line >> c[1] >> c[2];
        std::copy(c, c + 3, out);
    }
}

// The picture of a map line: what follows its options.
std::string mapFile(const std::string& rest)
{
    static const std::map<std::string, int> optionArguments = {
        {"-blendu", 1}, {"-blendv", 1}, {"-boost", 1}, {"-mm", 2},  {"-o", 3},      {"-s", 3},    {"-t", 3},
        {"-texres", 1}, {"-clamp", 1},  {"-bm", 1},    {"-imfchan", 1}, {"-type", 1}, {"-cc", 1}};
    std::istringstream words(rest);
    std::string word;
    std::streampos start = 0;
    while (words >> word) {
        auto option = optionArguments.find(word);
        if (option == optionArguments.end()) {
            std::string name = rest.substr(size_t(start));
            const size_t first = name.find_first_not_of(" \t");
            const size_t last = name.find_last_not_of(" \t\r");
            return first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
        }
        // -o, -s and -t take one to three numbers.
        for (int i = 0; i < option->second; ++i) {
            const std::streampos before = words.tellg();
            std::string argument;
            if (!(words >> argument))
                break;
            char* end = nullptr;
            (void)std::strtod(argument.c_str(), &end);
            if (option->second == 3 && i > 0 && (end == argument.c_str() || *end != '\0')) {
                words.seekg(before);
                break;
            }
        }
        start = words.tellg();
    }
    return {};
}

void readMtl(std::istream& in, std::vector<ObjMaterial>& materials)
{
    std::string text;
    ObjMaterial* current = nullptr;
    while (std::getline(in, text)) {
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        std::istringstream line(text);
        std::string key;
        if (!(line >> key) || key[0] == '#')
            continue;
        if (key == "newmtl") {
            materials.emplace_back();
            current = &materials.back();
            std::getline(line >> std::ws, current->name);
            continue;
        }
        if (!current)
            continue;
        current->properties.push_back(text.substr(text.find(key)));
        if (key == "Ka")
            readColour(line, current->ambient);
        else if (key == "Kd")
            readColour(line, current->diffuse);
        else if (key == "Ks")
            readColour(line, current->specular);
        else if (key == "d")
            line >> current->opacity;
        else if (key == "Tr" && line >> current->opacity)
            current->opacity = 1 - current->opacity;
        else if (key == "map_Kd") {
            std::string rest;
            std::getline(line, rest);
            current->texture = mapFile(rest);
        }
    }
    for (ObjMaterial& m : materials)
        std::sort(m.properties.begin(), m.properties.end());
}

// Hands tinyobjloader the names of the materials; their values are read
// here, where it can be told which the file left out.
class MaterialNames : public tinyobj::MaterialReader {
public:
    MaterialNames(std::string folder, std::vector<ObjMaterial>& materials)
        : folder_(std::move(folder)), materials_(materials)
    {
    }
    bool operator()(const std::string& file, std::vector<tinyobj::material_t>* names,
                    std::map<std::string, int>* index, std::string*, std::string*) override
    {
        std::ifstream in(platform::toNativePath(folder_ + file), std::ios::binary);
        if (!in)
            return false;
        std::vector<ObjMaterial> read;
        readMtl(in, read);
        for (ObjMaterial& m : read) {
            // Material 0 is the default one; a later definition of a name
            // wins, as tinyobjloader's map keeps it.
            (*index)[m.name] = int(materials_.size());
            tinyobj::material_t name;
            name.name = m.name;
            names->push_back(name);
            materials_.push_back(std::move(m));
        }
        return true;
    }

private:
    std::string folder_;
    std::vector<ObjMaterial>& materials_;
};

using Corner = tinyobj::index_t;
struct Triangle {
    std::array<Corner, 3> corners;
    // Bit k: this is the polygon's last triangle with corner k, whose
    // normal that corner's smooth normal counts once.
    uint8_t lastUse = 7;
};

// The part of one group with one material before parts are joined.
struct Run {
    int material = 0;   // into the materials, 0 = default
    std::vector<Triangle> triangles;
    bool normals = false;     // every corner names a normal
    bool texCoords = false;   // some corner names texture coordinates
};

struct Vec3 {
    float x, y, z;
};
Vec3 position(const tinyobj::attrib_t& a, const Corner& c)
{
    const float* p = a.vertices.data() + size_t(c.vertex_index) * 3;
    return {p[0], p[1], p[2]};
}
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 normalised(Vec3 v)
{
    const float length = std::sqrt(dot(v, v));
    return length > 0 ? Vec3{v.x / length, v.y / length, v.z / length} : Vec3{0, 0, 0};
}
bool samePlace(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// A polygon of more than four corners cut into triangles by clipping ears
// in the plane it mostly faces: a concave one keeps its outline. A polygon
// with no ear left (not simple, or flat on a line) fans out from there.
void clipEars(const tinyobj::attrib_t& a, const Corner* corners, int count, std::vector<Triangle>& out)
{
    // Newell's normal picks the plane and says which way round it runs.
    Vec3 normal{0, 0, 0};
    for (int i = 0; i < count; ++i) {
        const Vec3 p = position(a, corners[i]), q = position(a, corners[(i + 1) % count]);
        normal = {normal.x + (p.y - q.y) * (p.z + q.z), normal.y + (p.z - q.z) * (p.x + q.x),
                  normal.z + (p.x - q.x) * (p.y + q.y)};
    }
    const float ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    const int drop = ax >= ay && ax >= az ? 0 : (ay >= az ? 1 : 2);
    const float facing = drop == 0 ? normal.x : (drop == 1 ? normal.y : normal.z);
    std::vector<std::array<float, 2>> flat(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const Vec3 p = position(a, corners[i]);
        const float u = drop == 0 ? p.y : (drop == 1 ? p.z : p.x);
        const float v = drop == 0 ? p.z : (drop == 1 ? p.x : p.y);
        flat[size_t(i)] = {u, facing < 0 ? -v : v};   // counter-clockwise from here on
    }
    auto turn = [&](int i, int j, int k) {
        const auto &p = flat[size_t(i)], &q = flat[size_t(j)], &r = flat[size_t(k)];
        return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
    };
    std::vector<int> left(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        left[size_t(i)] = i;
    size_t i = 0, tried = 0;
    while (left.size() > 3 && tried < left.size()) {
        const size_t n = left.size();
        const int prev = left[(i + n - 1) % n], ear = left[i % n], next = left[(i + 1) % n];
        bool clip = turn(prev, ear, next) > 0;
        for (size_t k = 0; clip && k < n; ++k) {
            const int o = left[k];
            if (o == prev || o == ear || o == next)
                continue;
            clip = !(turn(prev, ear, o) >= 0 && turn(ear, next, o) >= 0 && turn(next, prev, o) >= 0);
        }
        if (clip) {
            out.push_back({{corners[prev], corners[ear], corners[next]}, 0});
            left.erase(left.begin() + std::ptrdiff_t(i % n));
            i = i % left.size();
            tried = 0;
        } else {
            i = (i + 1) % n;
            ++tried;
        }
    }
    for (size_t k = 1; k + 1 < left.size(); ++k)
        out.push_back({{corners[left[0]], corners[left[k]], corners[left[k + 1]]}, 0});
}

// A polygon's triangles: a quad is cut across its concave corner if it
// has one, anything larger is clipped ear by ear. Assimp clipped ears too,
// in an order of its own: the surface is the same, the triangles may differ.
void triangulate(const tinyobj::attrib_t& a, const Corner* corners, int count, std::vector<Triangle>& out)
{
    int start = 0;
    if (count == 4) {
        for (int i = 0; i < 4; ++i) {
            const Vec3 v = position(a, corners[i]);
            const Vec3 left = normalised(position(a, corners[(i + 3) % 4]) - v);
            const Vec3 diagonal = normalised(position(a, corners[(i + 2) % 4]) - v);
            const Vec3 right = normalised(position(a, corners[(i + 1) % 4]) - v);
            const float angle = std::acos(std::clamp(dot(left, diagonal), -1.0f, 1.0f)) +
                                std::acos(std::clamp(dot(right, diagonal), -1.0f, 1.0f));
            if (angle > 3.14159265358979f) {
                start = i;
                break;
            }
        }
    }
    const size_t first = out.size();
    if (count == 3) {
        const Vec3 a0 = position(a, corners[0]), a1 = position(a, corners[1]), a2 = position(a, corners[2]);
        if (!samePlace(a0, a1) && !samePlace(a1, a2) && !samePlace(a0, a2))
            out.push_back({{corners[0], corners[1], corners[2]}, 7});
        return;
    }
    if (count == 4) {
        for (int k = 1; k + 1 < count; ++k)
            out.push_back({{corners[start], corners[(start + k) % count], corners[(start + k + 1) % count]}, 0});
    } else {
        clipEars(a, corners, count, out);
    }
    // Triangles with two corners at one place are dropped.
    out.erase(std::remove_if(out.begin() + std::ptrdiff_t(first), out.end(),
                             [&](const Triangle& t) {
                                 const Vec3 a0 = position(a, t.corners[0]), a1 = position(a, t.corners[1]),
                                            a2 = position(a, t.corners[2]);
                                 return samePlace(a0, a1) || samePlace(a1, a2) || samePlace(a0, a2);
                             }),
              out.end());
    // The polygon's corners share one vertex in its triangles, whose normal
    // the last of them sets.
    thread_local std::vector<const Corner*> seen;
    seen.clear();
    for (size_t i = out.size(); i-- > first;)
        for (int k = 0; k < 3; ++k) {
            const Corner* c = &out[i].corners[size_t(k)];
            const auto same = [c](const Corner* o) {
                return o->vertex_index == c->vertex_index && o->normal_index == c->normal_index &&
                       o->texcoord_index == c->texcoord_index;
            };
            if (std::none_of(seen.begin(), seen.end(), same)) {
                out[i].lastUse = uint8_t(out[i].lastUse | (1 << k));
                seen.push_back(c);
            }
        }
}

// The smooth normal at each place: the normalised sum of the face normals
// of every polygon corner there.
class SmoothNormals {
public:
    void add(const tinyobj::attrib_t& a, const std::vector<Triangle>& triangles);
    // The normals of every corner of `triangles`, 3 floats each.
    void write(const tinyobj::attrib_t& a, const std::vector<Triangle>& triangles, float* normals);

private:
    struct Key {
        float x, y, z;
        bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct Hash {
        size_t operator()(const Key& k) const
        {
            uint32_t b[3];
            std::memcpy(b, &k, sizeof b);
            return size_t(b[0]) * 73856093u ^ size_t(b[1]) * 19349663u ^ size_t(b[2]) * 83492791u;
        }
    };
    std::unordered_map<Key, Vec3, Hash> sums_;
};

void SmoothNormals::add(const tinyobj::attrib_t& a, const std::vector<Triangle>& triangles)
{
    sums_.reserve(sums_.size() + triangles.size());
    for (const Triangle& t : triangles) {
        const Vec3 p[3] = {position(a, t.corners[0]), position(a, t.corners[1]), position(a, t.corners[2])};
        const Vec3 n = normalised(cross(p[1] - p[0], p[2] - p[0]));
        for (int k = 0; k < 3; ++k) {
            Vec3& sum = sums_.try_emplace(Key{p[k].x, p[k].y, p[k].z}, Vec3{0, 0, 0}).first->second;
            if (t.lastUse & (1 << k))
                sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
        }
    }
}

void SmoothNormals::write(const tinyobj::attrib_t& a, const std::vector<Triangle>& triangles, float* normals)
{
    for (const Triangle& t : triangles)
        for (const Corner& c : t.corners) {
            const Vec3 p = position(a, c);
            const Vec3 n = normalised(sums_[Key{p.x, p.y, p.z}]);
            *normals++ = n.x;
            *normals++ = n.y;
            *normals++ = n.z;
        }
}

Mesh makeMesh(const tinyobj::attrib_t& a, const std::vector<const Run*>& runs, int material)
{
    size_t count = 0;
    bool texCoords = false;
    // Smooth normals are made over every triangle of the part.
    SmoothNormals smooth;
    bool smoothing = false;
    for (const Run* run : runs) {
        count += run->triangles.size();
        texCoords = texCoords || run->texCoords;
        smoothing = smoothing || !run->normals;
    }
    if (smoothing)
        for (const Run* run : runs)
            smooth.add(a, run->triangles);
    Mesh mesh;
    mesh.materialIndex = material;
    mesh.vertexCount = int(count * 3);
    mesh.positions.resize(count * 9);
    mesh.normals.resize(count * 9);
    if (texCoords)
        mesh.texCoords.resize(count * 6);
    float* p = mesh.positions.data();
    float* n = mesh.normals.data();
    float* t = mesh.texCoords.data();
    for (const Run* run : runs) {
        if (!run->normals)
            smooth.write(a, run->triangles, n);
        for (const Triangle& triangle : run->triangles)
            for (const Corner& c : triangle.corners) {
                std::memcpy(p, a.vertices.data() + size_t(c.vertex_index) * 3, 12);
                p += 3;
                if (run->normals)
                    std::memcpy(n, a.normals.data() + size_t(c.normal_index) * 3, 12);
                n += 3;
                if (texCoords) {
                    if (c.texcoord_index >= 0)
                        std::memcpy(t, a.texcoords.data() + size_t(c.texcoord_index) * 2, 8);
                    else
                        t[0] = t[1] = 0;
                    t += 2;
                }
            }
    }
    return mesh;
}

Material convertMaterial(const ObjMaterial& source)
{
    Material material;
    std::copy(source.ambient, source.ambient + 3, material.ambient);
    std::copy(source.diffuse, source.diffuse + 3, material.diffuse);
    std::copy(source.specular, source.specular + 3, material.specular);
    material.ambient[3] = material.diffuse[3] = material.specular[3] = 1;
    material.transparency = source.opacity;
    material.textureFile = source.texture;
    return material;
}

}  // namespace

bool readObjFile(const std::string& path, Model& model)
{
    std::ifstream in(platform::toNativePath(path), std::ios::binary);
    if (!in)
        return false;
    std::string folder = path;
    folder.resize(folder.size() - platform::fileNameOf(path).size());

    std::vector<ObjMaterial> materials(1);   // the default one first
    MaterialNames names(folder, materials);
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materialNames;
    std::string warning, error;
    if (!tinyobj::LoadObj(&attrib, &shapes, &materialNames, &warning, &error, &in, &names, false, false))
        return false;
    in.close();

    const int positions = int(attrib.vertices.size() / 3), normals = int(attrib.normals.size() / 3),
              texCoords = int(attrib.texcoords.size() / 2);
    std::vector<char> used(materials.size(), 0);
    // Each group's runs joined by material as Assimp's mesh optimisation
    // joins them: a later run moves into the first of its material, and the
    // group's last run takes its place.
    std::vector<std::vector<Run>> parts;
    for (tinyobj::shape_t& shape : shapes) {
        tinyobj::mesh_t& m = shape.mesh;
        std::vector<Run> runs;
        size_t next = 0;
        for (size_t f = 0; f < m.num_face_vertices.size(); ++f) {
            const int count = m.num_face_vertices[f];
            const Corner* corners = m.indices.data() + next;
            next += size_t(count);
            bool withNormals = true, withTexCoords = false;
            for (int k = 0; k < count; ++k) {
                const Corner& c = corners[k];
                if (c.vertex_index < 0 || c.vertex_index >= positions || c.normal_index >= normals ||
                    c.texcoord_index >= texCoords)
                    return false;
                withNormals = withNormals && c.normal_index >= 0;
                withTexCoords = withTexCoords || c.texcoord_index >= 0;
            }
            // Points and lines are not drawn.
            if (count < 3)
                continue;
            // Faces without a material take the last one the files define
            // (the default one when there are none).
            const int material = m.material_ids[f] < 0 ? int(materials.size()) - 1 : m.material_ids[f];
            if (runs.empty() || (runs.back().material != material && !runs.back().triangles.empty()))
                runs.emplace_back().material = material;
            runs.back().material = material;
            Run& run = runs.back();
            if (run.triangles.empty())
                run.normals = true;
            // Room for the triangles of every face up to the next change of
            // material at once: a million triangles grown by doubling were
            // copied about twice over and briefly held twice.
            if (f == 0 || m.material_ids[f] != m.material_ids[f - 1]) {
                size_t stretch = 0;
                for (size_t g = f; g < m.num_face_vertices.size() && m.material_ids[g] == m.material_ids[f]; ++g)
                    stretch += size_t(std::max(int(m.num_face_vertices[g]) - 2, 0));
                const size_t needed = run.triangles.size() + stretch;
                if (needed > run.triangles.capacity())
                    run.triangles.reserve(std::max(needed, run.triangles.capacity() * 2));
            }
            run.normals = run.normals && withNormals;
            run.texCoords = run.texCoords || withTexCoords;
            triangulate(attrib, corners, count, run.triangles);
        }
        parts.push_back(std::move(runs));
        // The corners now live in the runs.
        m = tinyobj::mesh_t();
    }

    // Equal materials become one; materials no part uses are left out.
    std::vector<int> materialIndex(materials.size(), -1);
    for (const auto& runs : parts)
        for (const Run& run : runs)
            if (!run.triangles.empty())
                used[size_t(run.material)] = 1;
    for (size_t i = 0; i < materials.size(); ++i) {
        if (!used[i])
            continue;
        for (size_t j = 0; j < i && materialIndex[i] < 0; ++j)
            if (used[j] && materials[j].properties == materials[i].properties)
                materialIndex[i] = materialIndex[j];
        if (materialIndex[i] < 0) {
            materialIndex[i] = int(model.materials.size());
            model.materials.push_back(convertMaterial(materials[i]));
        }
    }

    for (std::vector<Run>& runs : parts) {
        runs.erase(std::remove_if(runs.begin(), runs.end(), [](const Run& r) { return r.triangles.empty(); }),
                   runs.end());
        for (Run& run : runs)
            run.material = materialIndex[size_t(run.material)];
        std::vector<const Run*> order;
        for (const Run& run : runs)
            order.push_back(&run);
        for (size_t i = 0; i < order.size(); ++i) {
            // The later runs come first, the one they join last.
            std::vector<const Run*> joined;
            for (size_t k = i + 1; k < order.size(); ++k) {
                if (order[k]->material != order[i]->material)
                    continue;
                joined.push_back(order[k]);
                order[k] = order.back();
                order.pop_back();
                --k;
            }
            joined.push_back(order[i]);
            model.meshes.push_back(makeMesh(attrib, joined, order[i]->material));
        }
    }
    return true;
}

}  // namespace model
