/*
 * Turns a part's index or name, or the lack of one, into a material index, and puts pictures on
 * that material or takes them off. Callers get an index from findPart or mainPart and hand it to
 * setPartPicture, which checks the index and the file before it touches a texture. Depth pictures
 * need one step more than the others, because the part's normal map is made from them. storedPath
 * stands apart: it works on the text of a path and decides the form that presets keep.
 */
#include "scene/Parts.h"

#include "image/ImageFiles.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace scene {
namespace {

// Sums the area of the part's triangles in the model's own units, for mainPart to compare.
// Positions hold nine floats per triangle, and half the length of the cross product of two edges
// is the area: legs of 3 and 4 at a right angle give 12, so 6. Meshes without texture coordinates
// add nothing.
float texturedArea(const model::Model& model, int part)
{
    float area = 0;
    for (const model::Mesh& mesh : model.meshes) {
        if (mesh.materialIndex != part || mesh.texCoords.empty() || mesh.positions.size() < 9)
            continue;
        const float* p = mesh.positions.data();
        for (size_t t = 0; t + 9 <= mesh.positions.size(); t += 9) {
            const float e1[3] = {p[t + 3] - p[t], p[t + 4] - p[t + 1], p[t + 5] - p[t + 2]};
            const float e2[3] = {p[t + 6] - p[t], p[t + 7] - p[t + 1], p[t + 8] - p[t + 2]};
            const float c[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
            area += 0.5f * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        }
    }
    return area;
}

image::Texture& slot(model::Material& material, Picture which)
{
    switch (which) {
    case Picture::Environment: return material.envTexture;
    case Picture::Depth: return material.depthTexture;
    default: return material.texture;
    }
}

std::string withBackslashes(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

}  // namespace

// Text that is a whole number is taken as an index and nothing else, so with two materials "2"
// gives -1 even if a part bears that name. "2nd" leaves characters over and goes on to the names,
// as does a number too large for int. Empty text matches no part, not even an unnamed one.
int findPart(const model::Model& model, const std::string& indexOrName)
{
    int index = -1;
    auto [end, error] = std::from_chars(indexOrName.data(), indexOrName.data() + indexOrName.size(), index);
    if (error == std::errc() && end == indexOrName.data() + indexOrName.size())
        return index >= 0 && index < int(model.materials.size()) ? index : -1;
    for (size_t i = 0; i < model.materials.size(); ++i)
        if (!indexOrName.empty() && platform::equalsIgnoreCase(model.materials[i].name, indexOrName))
            return int(i);
    return -1;
}

int mainPart(const model::Model& model)
{
    if (model.materials.empty())
        return -1;
    // The order of the words outranks the order of the materials: a "cover" at index 3 wins over a
    // "label" at index 0.
    for (const char* preferred : {"front", "cover", "screen", "label"})
        for (size_t i = 0; i < model.materials.size(); ++i)
            if (platform::equalsIgnoreCase(model.materials[i].name, preferred))
                return int(i);
    int best = 0;
    float bestArea = 0;
    for (int i = 0; i < int(model.materials.size()); ++i) {
        const float area = texturedArea(model, i);
        // Strictly greater, so equal areas keep the lower index and a model without textured
        // triangles ends at 0.
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

std::string partNames(const model::Model& model)
{
    std::string names;
    for (size_t i = 0; i < model.materials.size(); ++i) {
        if (!names.empty())
            names += ", ";
        names += std::to_string(i);
        if (!model.materials[i].name.empty())
            names += " \"" + model.materials[i].name + "\"";
    }
    return names.empty() ? "none" : names;
}

bool partShowsPictures(const model::Model& model, int part)
{
    for (const model::Mesh& mesh : model.meshes)
        if (mesh.materialIndex == part && !mesh.texCoords.empty())
            return true;
    return false;
}

std::string unreadableReason(const std::string& path)
{
    const std::string native = platform::toNativePath(path);
    std::error_code error;
    // Folders are tested first, since on Linux fopen can open one for reading and would report no
    // problem.
    if (std::filesystem::is_directory(native, error))
        return "it is a folder";
    std::FILE* file = std::fopen(native.c_str(), "rb");
    if (!file)
        return std::strerror(errno);
    std::fclose(file);
    return {};
}

PartResult setPartPicture(model::Model& model, int part, Picture which, const std::string& file,
                          const DecodedPicture& decoded)
{
    if (part < 0 || part >= int(model.materials.size()))
        return {false, "the model has no part " + std::to_string(part) + " (its parts: " + partNames(model) + ")"};
    if (std::string reason = unreadableReason(file); !reason.empty())
        return {false, reason};
    if (!image::findImageFormat(platform::extensionOf(file)))
        return {false, "not a picture file (" + image::imageFormatList() + ")"};
    model::Material& material = model.materials[size_t(part)];
    image::Texture& texture = slot(material, which);
    if (decoded.pixels)
        texture.loadDecoded(file, *decoded.pixels, decoded.vectorSide);
    else if (!texture.loadFromFile(file))
        return {false, image::unreadablePictureText(texture.failure)};
    // The present normal map came from the previous depth picture, so it is dropped before the
    // maps are built again.
    if (which == Picture::Depth) {
        material.normalMap.release();
        model.buildNormalMaps();
    }
    return {};
}

void clearPartPicture(model::Model& model, int part, Picture which)
{
    if (part < 0 || part >= int(model.materials.size()))
        return;
    model::Material& material = model.materials[size_t(part)];
    slot(material, which).unload();
    if (which == Picture::Depth)
        material.normalMap.release();
}

std::string storedPath(const std::string& path)
{
    if (path.empty())
        return path;
    // A drive-letter path came from a Windows preset and means nothing
    // here; it is kept exactly as it was written.
    if (path.size() >= 2 && path[1] == ':')
        return path;
    std::filesystem::path native = std::filesystem::path(platform::toNativePath(path)).lexically_normal();
    if (!native.is_absolute()) {
        // Relative paths already mean "below the program folder".
        std::string rest = native.generic_string();
        if (rest.rfind("./", 0) == 0)
            rest.erase(0, 2);
        return ".\\" + withBackslashes(rest);
    }
    const std::filesystem::path folder =
        std::filesystem::path(platform::toNativePath(platform::programFolder())).lexically_normal();
    const std::filesystem::path relative = native.lexically_relative(folder);
    // With the program in /opt/app, /opt/app/models/a.png becomes models/a.png and is stored as
    // .\models\a.png, while /opt/b.png becomes ../b.png and stays absolute. Comparing the whole
    // first component keeps a folder named "..x" inside.
    if (!relative.empty() && *relative.begin() != ".." && relative != ".")
        return ".\\" + withBackslashes(relative.generic_string());
    return native.generic_string();
}

}  // namespace scene
