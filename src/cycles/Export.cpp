// What Blender gets: scene.json, meshes.bin and the pictures, written from
// the scene as the OpenGL final render draws it.

#include "cycles/Cycles.h"

#include "gl/GL.h"
#include "image/Png.h"
#include "model/Model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <numbers>
#include <sstream>

namespace cycles {
namespace {

// The material terms of a part without a material of its own, as the live
// view lights it.
constexpr float PlainAmbient = 0.4f;
// Adds up to 1 with the ambient term, so a part without a material gets a pure white base colour.
constexpr float PlainDiffuse = 0.6f;
// The share of the light's ambient and diffuse levels that a default
// material takes: the world and the sun are set so that such a material
// looks as bright as the OpenGL picture.
constexpr float AmbientShare = 0.6f;
constexpr float DiffuseShare = 0.4f;
// How far the world's light is blocked by what it meets, in scene units (a
// model stands about 2 high).
constexpr double OcclusionDistance = 0.4;
// Half the side of the floor plane; the OpenGL far plane lies 150 away.
constexpr float FloorHalfSide = 200.0f;

// JSON has no notation for infinity or NaN, so such values are written as 0. Nine significant
// digits are enough to bring a float back exactly.
std::string number(double value)
{
    if (!std::isfinite(value))
        value = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

template <typename T>
std::string list(const T* values, int count)
{
    std::string text = "[";
    for (int i = 0; i < count; ++i)
        text += (i ? ", " : "") + number(double(values[i]));
    return text + "]";
}

// `error` must not be null, because a failed open writes through it directly.
bool writePicture(const std::string& path, const image::PixelImage& picture, std::string* error)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        *error = "cannot write " + path;
        return false;
    }
    const bool ok = image::writePng(file, picture, error);
    // The close comes first in the expression so that it happens even when encoding failed. Its
    // result counts too, since buffered bytes may only reach the disk, and fail, at that point.
    return std::fclose(file) == 0 && ok;
}

// Adds the raw bytes at the end of the block, so a caller that wants the offset of its array must
// note the block's size beforehand.
void appendFloats(std::string& data, const float* values, size_t count)
{
    static_assert(sizeof(float) == 4);
    const size_t at = data.size();
    data.resize(at + 4 * count);
    // The address is taken after the resize, which may have moved the buffer.
    std::memcpy(data.data() + at, values, 4 * count);   // little-endian on every target we build for
}

// p' = m * (x, y, z, w) for a column-major m.
void transform(const float m[16], const float* p, float w, float* out)
{
    // With w = 1 the translation in elements 12 to 14 applies. The bottom row is not evaluated, so
    // this suits affine matrices only.
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] * w;
}

// The camera's view matrix exactly as the OpenGL frame builds it.
void viewMatrix(const scene::Scene& scene, float v[16])
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(v, identity, sizeof identity);
    const float t[3] = {scene.cameraTranslateX, scene.cameraTranslateY,
                        -(scene.cameraDistance + scene.perspective)};
    // Multiplies a translation in from the right, which changes nothing but the fourth column. The
    // translation has to come before the two rotations, and x before y, or the camera would see
    // the scene from elsewhere.
    for (int row = 0; row < 4; ++row)
        v[12 + row] += v[row] * t[0] + v[4 + row] * t[1] + v[8 + row] * t[2];
    model::rotateMatrix(v, scene.cameraRotateX, 1, 0, 0);
    model::rotateMatrix(v, scene.cameraRotateY, 0, 1, 0);
}

// Inverse of an affine column-major matrix, as row-major rows for Blender.
void inverseRows(const float m[16], double rows[16])
{
    // The letters read the 3 x 3 part row by row, although the array stores it by columns. The
    // inverse is the adjugate divided by the determinant, so the matrix must not be singular.
    const double a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    const double inv[9] = {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
                           (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
                           (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
    const double t[3] = {m[12], m[13], m[14]};
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col)
            rows[4 * r + col] = inv[3 * r + col];
        // The inverse of p' = A p + t is A^-1 p' - A^-1 t, hence the minus sign. For a view matrix
        // that only shifts by (0, 0, -5) this gives (0, 0, 5), the camera's place in the world.
        rows[4 * r + 3] = -(inv[3 * r] * t[0] + inv[3 * r + 1] * t[1] + inv[3 * r + 2] * t[2]);
    }
    rows[12] = rows[13] = rows[14] = 0;
    rows[15] = 1;
}

float mean3(const float* v) { return (v[0] + v[1] + v[2]) / 3.0f; }

// Builds one entry of the materials list. `picture` is an index into the pictures list, or -1 for
// none.
std::string materialJson(const model::Material* material, int picture, const scene::Scene& scene)
{
    float base[3] = {1, 1, 1};
    float shininess = 128, specular = 0, alpha = 1, env = 0;
    bool twoSided = true;
    if (material) {
        // Ambient and diffuse are added into one reflectance, capped at 1: 0.2 + 0.5 scales the
        // colour by 0.7, while 0.4 + 0.8 leaves it unscaled.
        for (int c = 0; c < 3; ++c)
            base[c] = material->colour[c] * std::clamp(material->ambient[c] + material->diffuse[c], 0.0f, 1.0f);
        shininess = material->shininess;
        specular = mean3(material->specular);
        alpha = std::clamp(material->transparency, 0.0f, 1.0f);
        env = material->envStrength;
        twoSided = material->twoSided != 0;
    } else {
        for (float& c : base)
            c = PlainAmbient + PlainDiffuse;
    }
    // A Blinn-Phong exponent as the roughness of a microfacet surface.
    const double roughness = std::clamp(std::pow(2.0 / (std::clamp(double(shininess), 0.0, 128.0) + 2.0), 0.25),
                                        0.05, 1.0);
    std::string json = "{\"base\": " + list(base, 3) + ", \"picture\": " + std::to_string(picture);
    // Exponent 0 gives (2 / 2)^0.25 = 1 and exponent 128 gives (2 / 130)^0.25, about 0.35, so the
    // roughness written lies between those two.
    json += ", \"roughness\": " + number(roughness);
    // The specular colour is reduced to its mean and multiplied by the first component of the
    // light's specular level: a mean of 0.5 under a level of 1 writes 0.25.
    json += ", \"specular\": " + number(std::clamp(0.5 * specular * scene.lightSpecular[0], 0.0, 1.0));
    json += ", \"clearcoat\": " + number(std::clamp(double(env), 0.0, 1.0));
    json += ", \"alpha\": " + number(alpha);
    json += std::string(", \"two_sided\": ") + (twoSided ? "true" : "false") + "}";
    return json;
}

}  // namespace

// Every path that binds the texture leaves texture 0 bound afterwards, not whatever was bound
// before. `out` is untouched when false is returned.
bool readTexture(const image::Texture& texture, image::PixelImage& out)
{
    if (!texture.loaded || texture.textureId == 0)
        return false;
    glBindTexture(GL_TEXTURE_2D, texture.textureId);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    if (w <= 0 || h <= 0) {
        glBindTexture(GL_TEXTURE_2D, 0);
        return false;
    }
    out.width = w;
    out.height = h;
    out.channels = 4;
    out.pixels.assign(size_t(w) * size_t(h) * 4, 0);
    // RGBA rows are already a multiple of 4 bytes, so this alignment adds no padding and the data
    // fits the width x height x 4 buffer exactly.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

// Works in two passes over the models. The first only checks them; the second writes each picture
// as it meets it and gathers the mesh bytes and the JSON fragments in memory, which are written at
// the end. A failure in the second pass can therefore leave pictures behind in the folder.
Outcome exportScene(render::Renderer& renderer, const Settings& settings, const std::string& folder)
{
    const scene::Scene& scene = renderer.scene;
    auto refuse = [](const std::string& why) { return Outcome{Status::Refused, why}; };
    if (settings.width <= 0 || settings.height <= 0)
        return refuse("no output size");
    if (settings.samples < MinSamples || settings.samples > MaxSamples)
        return refuse("samples must be " + std::to_string(MinSamples) + ".." + std::to_string(MaxSamples));

    // Everything Cycles cannot take is found before anything is written.
    for (const auto& m : scene.models) {
        if (!m)
            continue;
        int vertices = 0;
        // Floats become vertices and then whole triangles: 25 floats are 8 vertices, of which 6
        // count. The second pass rounds the same way, so a model accepted here yields at least one
        // mesh entry.
        for (const model::Mesh& mesh : m->meshes)
            vertices += int(mesh.positions.size() / 3) / 3 * 3;
        const std::string name = m->modelText.empty() ? m->path : "text '" + m->modelText + "'";
        if (vertices == 0)
            return refuse("the model " + name + " has no triangles");
        for (const model::Material& material : m->materials)
            if (!material.textureFile.empty() && !material.texture.loaded)
                return refuse("the picture " + material.textureFile + " of the model " + name +
                              " did not load");
    }

    std::string data;
    std::string pictures;
    std::string materials;
    std::string meshes;
    int pictureCount = 0;
    int materialCount = 0;
    // Maps a GL texture to its picture index, so a texture shared by several materials or models
    // is read back and written once.
    std::map<GLuint, int> pictureOf;
    std::string error;
    for (const auto& m : scene.models) {
        if (!m)
            continue;
        float modelMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        m->computeModelMatrix(modelMatrix);
        // Normals go through the cofactors of the placement, which keeps
        // them upright under scaling.
        double rows[16];
        inverseRows(modelMatrix, rows);
        // Material numbers run on across models: if 5 materials came before, this model's material
        // 2 becomes 7 in the file.
        const int firstMaterial = materialCount;
        for (const model::Material& material : m->materials) {
            int picture = -1;
            if (material.texture.loaded) {
                const auto known = pictureOf.find(material.texture.textureId);
                if (known != pictureOf.end())
                    picture = known->second;
                else {
                    image::PixelImage pixels;
                    if (!readTexture(material.texture, pixels))
                        return refuse("the picture " + material.textureFile + " cannot be read back");
                    const std::string name = "picture" + std::to_string(pictureCount) + ".png";
                    if (!writePicture(folder + "/" + name, pixels, &error))
                        return {Status::Failed, error};
                    pictures += std::string(pictureCount ? ", " : "") + "\"" + name + "\"";
                    // The index stored is the count before the increment, the same number the file
                    // name just used, so picture0.png is entry 0 of the list.
                    picture = pictureOf[material.texture.textureId] = pictureCount++;
                }
            }
            materials += std::string(materialCount ? ",\n  " : "") + materialJson(&material, picture, scene);
            ++materialCount;
        }
        for (const model::Mesh& mesh : m->meshes) {
            const size_t count = mesh.positions.size() / 3 / 3 * 3;
            if (count == 0)
                continue;
            std::vector<float> values(count * 3);
            for (size_t v = 0; v < count; ++v)
                transform(modelMatrix, &mesh.positions[3 * v], 1, &values[3 * v]);
            // A byte offset into meshes.bin. For a first mesh of one triangle the positions start
            // at 0, the normals at 36 and the texture coordinates at 72, and the next mesh begins
            // at 96.
            const size_t positions = data.size();
            appendFloats(data, values.data(), values.size());
            // An offset of -1 says the mesh has no normals. An array too short for the vertex
            // count is treated the same way, so Blender's side never gets an offset to a partial
            // array.
            long normals = -1;
            if (mesh.normals.size() >= count * 3) {
                // The buffer that held the positions is reused; their bytes have already been
                // copied into the block.
                for (size_t v = 0; v < count; ++v) {
                    const float* n = &mesh.normals[3 * v];
                    double w[3];
                    // Reading the inverse by columns transposes it. With x scaled by 2, the normal
                    // (1, 1, 0) becomes (0.5, 1, 0), which stays perpendicular to the stretched
                    // surface, and is then brought back to length 1.
                    for (int r = 0; r < 3; ++r)   // transpose of the inverse
                        w[r] = rows[r] * n[0] + rows[4 + r] * n[1] + rows[8 + r] * n[2];
                    const double length = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
                    // A normal of zero length stays zero instead of being divided by zero.
                    for (int r = 0; r < 3; ++r)
                        values[3 * v + size_t(r)] = float(length > 0 ? w[r] / length : 0);
                }
                normals = long(data.size());
                appendFloats(data, values.data(), values.size());
            }
            long uvs = -1;
            // Texture coordinates do not depend on the model's placement, so they are copied
            // straight from the mesh.
            if (mesh.texCoords.size() >= count * 2) {
                uvs = long(data.size());
                appendFloats(data, mesh.texCoords.data(), count * 2);
            }
            int material = -1;
            // An index outside the model's own materials is written as -1, so it cannot pick up a
            // neighbouring model's material.
            if (mesh.materialIndex >= 0 && size_t(mesh.materialIndex) < m->materials.size())
                material = firstMaterial + mesh.materialIndex;
            meshes += std::string(meshes.empty() ? "" : ",\n  ") + "{\"count\": " + std::to_string(count) +
                      ", \"positions\": " + std::to_string(positions) + ", \"normals\": " +
                      std::to_string(normals) + ", \"uvs\": " + std::to_string(uvs) +
                      ", \"material\": " + std::to_string(material) + "}";
        }
    }

    // The camera: the OpenGL frustum is tan(fov / 2) high at the near plane,
    // so a vertical sensor of 2 tan(fov / 2) behind a lens of the near
    // distance sees exactly as much (both scaled up for Blender's limits).
    const double scale = 10.0;
    // Half the angle in radians: fov / 2 x pi / 180. A fov of 45 gives about 0.414.
    const double halfHeight = std::tan(double(scene.fov) * std::numbers::pi / 360.0);
    // With that fov and a perspective of 0.5, the near distance is 1, the lens 10 and the sensor
    // about 8.28. A perspective of 1.5 doubles the lens to 20 under the same sensor, so the view
    // narrows.
    const double zNear = double(scene.perspective) + 0.5;
    float view[16];
    viewMatrix(scene, view);
    double cameraRows[16];
    // A view matrix takes the world to the camera; its inverse is the camera's own placement in
    // the world.
    inverseRows(view, cameraRows);

    std::ostringstream json;
    json << "{\n\"width\": " << settings.width << ", \"height\": " << settings.height
         << ", \"samples\": " << settings.samples << ", \"output\": \"render.png\",\n";
    // The key is left out for 0, which stands for no limit on the threads.
    if (settings.threads > 0)
        json << "\"threads\": " << settings.threads << ",\n";
    json << "\"camera\": {\"matrix\": " << list(cameraRows, 16) << ", \"lens\": " << number(zNear * scale)
         << ", \"sensor\": " << number(2 * halfHeight * scale) << ", \"clip\": [" << number(zNear) << ", "
         << number(double(scene.perspective) + 150.0) << "]},\n";
    const float* light = scene.lightPosition;
    // The blur count sets the sun's apparent size: 0 gives the minimum of 0.5, 8 gives 12, and 20
    // or more stays at 30.
    const double sunAngle = std::clamp(double(scene.shadowBlurCount) * 1.5, 0.5, 30.0);
    // A matte surface reflects its irradiance divided by pi, so the factor of pi cancels that. A
    // diffuse level of 1 writes 0.4 x pi, about 1.257. The first component alone sets the
    // strength, while the ambient light below keeps all three.
    json << "\"sun\": {\"direction\": " << list(light, 3)
         << ", \"strength\": " << number(std::numbers::pi * DiffuseShare * scene.lightDiffuse[0])
         << ", \"angle\": " << number(sunAngle)
         << ", \"shadow_share\": " << number(std::clamp(double(scene.shadowOpacity), 0.0, 1.0)) << "},\n";
    const float ambient[3] = {AmbientShare * scene.lightAmbient[0], AmbientShare * scene.lightAmbient[1],
                              AmbientShare * scene.lightAmbient[2]};
    json << "\"world\": " << list(ambient, 3) << ", \"occlusion_distance\": " << number(OcclusionDistance) << ",\n";
    // The reflection length is held at 0.001 or more, so a zero or negative length never reaches
    // the script.
    json << "\"floor\": {\"plane\": " << list(scene.floorPlane, 4)
         << ", \"shadow\": " << (scene.shadowsEnabled ? "true" : "false")
         << ", \"reflection\": " << (scene.reflectionEnabled ? "true" : "false")
         << ", \"reflection_opacity\": " << number(scene.reflectionOpacity)
         << ", \"reflection_length\": " << number(std::max(scene.reflectionLength, 1e-3f))
         << ", \"size\": " << number(FloorHalfSide) << "},\n";
    json << "\"pictures\": [" << pictures << "],\n";
    json << "\"materials\": [\n  " << materials << "],\n";
    json << "\"meshes\": [\n  " << meshes << "]\n}\n";

    // Binary mode keeps the bytes exact, which the offsets into meshes.bin depend on. A short
    // write or a failed close both count as failure.
    auto writeFile = [&](const std::string& name, const std::string& bytes) {
        FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
        if (!file)
            return false;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fclose(file) == 0 && ok;
    };
    // Stops at the first file that cannot be written. The mesh block goes out before the JSON that
    // holds offsets into it.
    if (!writeFile("meshes.bin", data) || !writeFile("scene.json", json.str()) ||
        !writeFile("cycles_scene.py", sceneScript()))
        return {Status::Failed, "cannot write the scene for Blender into " + folder};
    return {};
}

}  // namespace cycles
