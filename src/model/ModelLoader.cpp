/*
 * Turns a path into a model in the caller's list. readModel expands the path, picks a reader by
 * extension and discards a result without usable geometry; addModel then prepares the model if
 * needed and appends it. A null pointer carries a failure from the reading half to the adding
 * half, where the user is told. On the split route the order is readPreparedModel, then
 * finishPrepare or StagedFinish with the GL context current, then addPreparedModel, which does no
 * preparing itself.
 */
#include "model/ModelLoader.h"

#include "image/Texture.h"
#include "model/ReaderSupport.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace model {

namespace detail {

// Returns true with empty `bytes` for an empty file; on every false return `bytes` is empty too,
// so a short read never leaves partial data.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    // The sign is tested before the cast, since a failed ftell gives -1, which would become a huge
    // unsigned size.
    ok = ok && size >= 0 && static_cast<unsigned long>(size) <= MaxModelFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        // Caught here so that the file is still closed below when memory runs out.
        try {
            bytes.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    ok = ok && (bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size());
    std::fclose(f);
    if (!ok)
        bytes.clear();
    return ok;
}

// Applies the upper 3x3 of a column-major matrix to xyz triples in place; the translation in m[12]
// to m[14] is ignored.
void transform3x3(const float m[16], std::vector<float>& values)
{
    for (size_t i = 0; i + 2 < values.size(); i += 3) {
        // Copied first because the loop overwrites the values that later rows still need.
        float x = values[i], y = values[i + 1], z = values[i + 2];
        for (int r = 0; r < 3; ++r)
            values[i + r] = m[r] * x + m[4 + r] * y + m[8 + r] * z;
    }
}

}  // namespace detail

namespace {

// A path that starts with a dot names a file below the working directory;
// the model keeps it as a full path so that a preset saved later still finds
// it. ".\x" and "./x" lose the dot; "../x" and ".name" keep it.
std::string fromWorkingDirectory(const std::string& path)
{
    if (path.empty() || path[0] != '.')
        return path;
    std::error_code error;
    std::string cwd = std::filesystem::current_path(error).string();
    if (error)
        return path;
    if (path.size() > 1 && (path[1] == '\\' || path[1] == '/'))
        return cwd + path.substr(1);
    return cwd + "/" + path;
}

}  // namespace

bool makeImagePlane(const std::string& path, Model& model)
{
    int width = 0, height = 0;
    if (!image::pictureSize(path, width, height))
        return false;

    // The longer side spans 2 units.
    float aspect = static_cast<float>(width) / static_cast<float>(height);
    // A 400 x 200 picture has aspect 2, so y = 0.5 and the plane is 2 wide and 1 high.
    float x = 1, y = 1;
    if (aspect > 1)
        y = 1 / aspect;
    else if (aspect < 1)
        x = aspect;

    Mesh mesh;
    mesh.vertexCount = 6;
    // Two triangles, both counter-clockwise seen from +z, matching the normals.
    mesh.positions = {-x, -y, 0, x, -y, 0, -x, y, 0, -x, y, 0, x, -y, 0, x, y, 0};
    mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    mesh.texCoords = {0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1};
    // Taken before the material is appended, so it is the index the material gets.
    mesh.materialIndex = static_cast<int>(model.materials.size());

    // Full ambient and no diffuse or specular: the picture shows at full
    // brightness whatever the light.
    Material material;
    material.name = platform::fileNameOf(path);
    // The bare name, because Model::prepare puts the folder of the model's path in front of it.
    material.textureFile = material.name;
    for (int c = 0; c < 3; ++c) {
        material.ambient[c] = 1;
        material.diffuse[c] = 0;
        material.specular[c] = 0;
    }
    material.twoSided = 1;
    model.materials.push_back(std::move(material));
    model.meshes.push_back(std::move(mesh));
    return true;
}

bool readModelFile(const std::string& path, Model& model)
{
    const std::string extension = platform::asciiLower(platform::extensionOf(platform::fileNameOf(path)));
    if (extension == ".3ds")
        return read3dsFile(path, model);
    if (extension == ".md2")
        return readMd2File(path, model);
    if (extension == ".obj")
        return readObjFile(path, model);
    if (image::isImageExtension(extension))
        return makeImagePlane(path, model);
    return importWithAssimp(path, model);
}

bool hasUsableGeometry(const Model& model)
{
    bool any = false;
    for (const Mesh& mesh : model.meshes) {
        // One infinite coordinate rejects the whole model: normalise uses a single centre for all
        // meshes, so it would spoil the others as well.
        for (float v : mesh.positions)
            if (!std::isfinite(v))
                return false;
        any = any || (mesh.vertexCount > 0 && mesh.positions.size() >= size_t(mesh.vertexCount) * 3);
    }
    return any;
}

bool readsWithoutGl(const std::string& path)
{
    return !image::isImageExtension(platform::asciiLower(platform::extensionOf(platform::fileNameOf(path))));
}

std::unique_ptr<Model> readModel(const std::string& path)
{
    auto model = std::make_unique<Model>();
    model->path = fromWorkingDirectory(path);
    // Reads by the expanded path, the same one prepare later takes the texture folder from.
    if (!readModelFile(model->path, *model) || !hasUsableGeometry(*model))
        return nullptr;
    return model;
}

namespace {

bool addModel(std::unique_ptr<Model> model, ModelList& models, bool prepared)
{
    if (!model) {
        platform::showMessage("Could not load file type", "", platform::MessageIcon::Warning);
        return false;
    }
    if (!prepared)
        model->prepare();
    models.push_back(std::move(model));
    return true;
}

}  // namespace

bool addReadModel(std::unique_ptr<Model> model, ModelList& models) { return addModel(std::move(model), models, false); }

std::unique_ptr<Model> readPreparedModel(const std::string& path)
{
    std::unique_ptr<Model> model = readModel(path);
    if (model)
        model->prepareWithoutGl();
    return model;
}

bool addPreparedModel(std::unique_ptr<Model> model, ModelList& models)
{
    return addModel(std::move(model), models, true);
}

bool loadModelFile(const std::string& path, ModelList& models)
{
    // Returns before readModel, whose null result would bring up the message.
    if (path.empty())
        return false;
    return addReadModel(readModel(path), models);
}

}  // namespace model
