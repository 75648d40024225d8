#include "model/text/TextModels.h"

#include "model/text/GlyphOutlines.h"
#include "model/text/PathExtruder.h"
#include "model/text/PathPolygon.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace text {

namespace {

model::Mesh meshOf(const PathExtruder& extruder, int offset, int count, int materialIndex)
{
    model::Mesh mesh;
    mesh.materialIndex = materialIndex;
    mesh.vertexCount = count;
    mesh.positions.reserve(size_t(count) * 3);
    mesh.normals.reserve(size_t(count) * 3);
    mesh.texCoords.reserve(size_t(count) * 2);
    for (int i = offset; i < offset + count; ++i) {
        const ExtrudedVertex& v = extruder.vertices[size_t(extruder.indices[size_t(i)])];
        mesh.positions.insert(mesh.positions.end(), {float(v.x), float(v.y), float(v.z)});
        // The extruder's normals point into the solid.
        mesh.normals.insert(mesh.normals.end(), {float(-v.nx), float(-v.ny), float(-v.nz)});
        mesh.texCoords.insert(mesh.texCoords.end(), {float(v.s), float(v.t)});
    }
    return mesh;
}

// A font-model folder is named by one path component; anything else in the
// name (a preset is outside input) would reach files outside models/fonts.
bool isFolderName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

constexpr char32_t Blank = 32;

}  // namespace

std::string textLengthProblem(const std::string& text)
{
    const size_t length = platform::utf8ToCodePoints(text).size();
    if (length <= MaxTextLength)
        return {};
    return "the text has " + std::to_string(length) + " characters; at most " + std::to_string(MaxTextLength) +
           " are taken";
}

bool buildSystemFontText(const std::string& fontName, const std::string& text, int weight, bool italic,
                         float extrusion, model::Model& model)
{
    if (fontName.empty() || text.empty())
        return false;
    if (std::string problem = textLengthProblem(text); !problem.empty())
        throw std::runtime_error(problem);
    std::optional<FontMatch> font = matchFont(fontName, weight, italic);
    if (!font)
        return false;
    DrawingPath path;
    path.beginPath();
    if (!drawText(*font, text, path))
        return false;
    path.endPath();

    PathPolygon polygon(path);
    PathExtruder extruder(extrusion, polygon);

    model::Mesh front = meshOf(extruder, extruder.frontOffset, extruder.frontCount, 0);
    model::Mesh sides = meshOf(extruder, extruder.sideOffset, extruder.sideCount, 1);
    model::Mesh back = meshOf(extruder, extruder.backOffset, extruder.backCount, 2);
    model.meshes.push_back(std::move(front));
    model.meshes.push_back(std::move(sides));
    model.meshes.push_back(std::move(back));
    for (int i = 0; i < 3; ++i)
        model.materials.emplace_back();

    model.modelFont = fontName;
    model.modelText = text;
    model.fontItalic = italic;
    model.fontSystem = true;
    model.fontExtrusion = extrusion;
    model.fontWeight = weight;
    return true;
}

bool buildFontModelText(const std::string& fontName, const std::string& text, model::ModelList& models)
{
    if (text.empty())
        return true;
    if (!isFolderName(fontName) || !textLengthProblem(text).empty())
        return false;

    std::vector<std::unique_ptr<model::Model>> taken;
    for (char32_t c : platform::utf8ToCodePoints(text)) {
        std::string path = platform::resolveProgramPath(".\\models\\fonts\\" + fontName + "\\" +
                                                        std::to_string(static_cast<unsigned long>(c)) + ".3ds");
        auto glyph = std::make_unique<model::Model>();
        if (!model::read3dsFile(path, *glyph))
            continue;
        if (c == Blank) {
            if (taken.empty())
                continue;   // leading blanks are dropped
            // The blank gets a material of its own, so that it can be dressed apart.
            taken.front()->materials.emplace_back();
            int index = static_cast<int>(glyph->materials.size());
            for (model::Mesh& mesh : glyph->meshes)
                mesh.materialIndex = index;
        }
        taken.push_back(std::move(glyph));
    }
    if (taken.empty())
        return false;

    // Side by side, each character as wide as its own geometry.
    float advance = 0;
    for (auto& glyph : taken) {
        glyph->computeBounds();   // a glyph without geometry gets an empty box: no width
        float shift = advance - glyph->boundsMin[0];
        for (model::Mesh& mesh : glyph->meshes)
            for (size_t i = 0; i < mesh.positions.size(); i += 3)
                mesh.positions[i] += shift;
        advance += glyph->boundsMax[0] - glyph->boundsMin[0];
    }

    model::Model& first = *taken.front();
    for (size_t i = 1; i < taken.size(); ++i)
        for (model::Mesh& mesh : taken[i]->meshes)
            first.meshes.push_back(std::move(mesh));
    taken.resize(1);
    // Glyph files are meant to share one material list; a mesh pointing past
    // the first character's list would be drawn with a material that is not there.
    for (model::Mesh& mesh : first.meshes)
        if (mesh.materialIndex >= static_cast<int>(first.materials.size()))
            mesh.materialIndex = -1;

    // Glyph files without a single vertex leave nothing to fit into the box.
    if (!model::hasUsableGeometry(first))
        return false;

    first.modelFont = fontName;
    first.modelText = text;
    first.prepare();
    models.push_back(std::move(taken.front()));
    return true;
}

}  // namespace text
