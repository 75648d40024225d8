/*
 * Holds the table of built-in models, finds entries by name or number, and loads them into a
 * scene; it also builds a plain box without a file. Loading runs in a fixed order: read the file,
 * store the table's path in the model, select and place it, then apply the entry's material
 * adjustment. An entry's position in the table is its index throughout.
 */
#include "render/ModelLibrary.h"

#include "model/ModelLoader.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "render/Interaction.h"
#include "scene/Scene.h"

#include <algorithm>
#include <charconv>

namespace render {

namespace {

constexpr LibraryAdjustment NoAdjustment{};
// Sets envStrength of the first three materials to 0.2, 0.2 and 0.1; the count of 0 leaves ambient
// as the file gave it.
constexpr LibraryAdjustment BlackPhone{3, {0.2f, 0.2f, 0.1f}, 0, 0.0f};
// Here ambient is set as well, to 0.49, but only on the first two materials.
constexpr LibraryAdjustment WhitePhone{3, {0.1f, 0.1f, 0.1f}, 2, 0.49f};

// The order matters: find() accepts a position as a number, so inserting an entry in the middle
// changes what the later numbers name. "Smartphone Black", for instance, is 8.
constexpr std::array<LibraryEntry, LibrarySize> Library{{
    {"Vista Box", 390, ".\\models\\software_boxes\\Box01.3DS", NoAdjustment},
    {"Software Box 1", 391, ".\\models\\software_boxes\\Box02.3DS", NoAdjustment},
    {"Software Box 2", 392, ".\\models\\software_boxes\\Box03.3DS", NoAdjustment},
    {"Software Box 3", 393, ".\\models\\software_boxes\\Box04.3DS", NoAdjustment},
    {"Software Box 4", 394, ".\\models\\software_boxes\\Box05.3DS", NoAdjustment},
    {"Thin Software Box", 395, ".\\models\\software_boxes\\Box06.3DS", NoAdjustment},
    {"Software Bundle 1", 396, ".\\models\\software_boxes\\Box07.3DS", NoAdjustment},
    {"Software Bundle 2", 397, ".\\models\\software_boxes\\Box08.3DS", NoAdjustment},
    {"Smartphone Black", 417, ".\\models\\phones\\smartphone\\Smartphone-Black.3DS", BlackPhone},
    {"Smartphone White", 418, ".\\models\\phones\\smartphone\\Smartphone-White.3DS", WhitePhone},
    {"DVD Case 1", 398, ".\\models\\dvd\\DVD01_02.3DS", NoAdjustment},
    {"DVD Case 2", 400, ".\\models\\dvd\\DVD02_02.3DS", NoAdjustment},
    {"DVD Case 3", 401, ".\\models\\dvd\\DVD03_02.3DS", NoAdjustment},
    {"DVD Case 4", 402, ".\\models\\dvd\\DVD04_02.3DS", NoAdjustment},
    {"DVD Case 5", 403, ".\\models\\dvd\\DVD05_02.3DS", NoAdjustment},
    {"DVD Case 6", 404, ".\\models\\dvd\\DVD06_02.3DS", NoAdjustment},
    {"DVD Case Flat", 405, ".\\models\\dvd\\DVD07_02.3DS", NoAdjustment},
    {"DVD Case Closed Standing", 406, ".\\models\\dvd\\DVD Closed Standing_04.3DS", NoAdjustment},
    {"DVD Case Open Flat", 407, ".\\models\\dvd\\DVD Open Flat_04.3DS", NoAdjustment},
    {"DVD Case Open Slightly", 408, ".\\models\\dvd\\DVD Open Slightly_04.3DS", NoAdjustment},
    {"DVD Case Open Standing", 409, ".\\models\\dvd\\DVD Open Standing_04.3DS", NoAdjustment},
    {"TFT Monitor", 411, ".\\models\\monitor\\tft1.3DS", NoAdjustment},
    {"Book Closed Standing", 412, ".\\models\\books\\Hardback-Book-Closed-Standing.3DS", NoAdjustment},
    {"Book Open Standing", 413, ".\\models\\books\\Hardback-Book-Partially-Open.3DS", NoAdjustment},
    {"Book Stack 1", 414, ".\\models\\books\\Hardback-Stack-01.3DS", NoAdjustment},
    {"Book Stack 2", 415, ".\\models\\books\\Hardback-Stack-02.3DS", NoAdjustment},
    {"Can", 416, ".\\models\\cans\\can-01.3ds", NoAdjustment},
}};

}  // namespace

const std::array<LibraryEntry, LibrarySize>& ModelLibrary::entries()
{
    return Library;
}

// Names are tried before numbers, ignoring case, so an entry named with digits would win over the
// index.
std::optional<int> ModelLibrary::find(const std::string& nameOrIndex)
{
    for (int i = 0; i < LibrarySize; ++i)
        if (platform::equalsIgnoreCase(nameOrIndex, std::string(Library[size_t(i)].name)))
            return i;
    int index = -1;
    const char* first = nameOrIndex.data();
    const char* last = first + nameOrIndex.size();
    auto [end, error] = std::from_chars(first, last, index);
    // The whole text has to be a number in range: "12" gives 12, while "12a" stops early, "-1" is
    // below the table and a number too big for int sets error.
    if (nameOrIndex.empty() || error != std::errc() || end != last || index < 0 || index >= LibrarySize)
        return std::nullopt;
    return index;
}

std::string ModelLibrary::resolvedPath(int index)
{
    return platform::resolveProgramPath(std::string(entry(index).path));
}

void ModelLibrary::applyAdjustment(int index, model::Model& model)
{
    const LibraryAdjustment& a = entry(index).adjustment;
    const int materials = int(model.materials.size());
    // Bounded by the materials the file really has, so a model with two of them takes the first
    // two strengths and the third is dropped.
    for (int m = 0; m < std::min(a.materialCount, materials); ++m)
        model.materials[size_t(m)].envStrength = a.envStrength[m];
    for (int m = 0; m < std::min(a.ambientCount, materials); ++m)
        std::fill_n(model.materials[size_t(m)].ambient, 3, a.ambient);
}

// Appends six meshes centred on the origin, each with its own material so that the sides can be
// changed separately. Width runs along x, height along y and depth along z: for 2 x 4 x 1 the
// front's first corner is (-1, -2, 0.5).
void buildBoxModel(model::Model& model, float width, float height, float depth)
{
    const float x = width / 2, y = height / 2, z = depth / 2;
    struct Side {
        const char* name;
        float normal[3];
        float corners[4][3];   // counter-clockwise seen from outside, from the image's lower left
    };
    const Side sides[6] = {
        {"front", {0, 0, 1}, {{-x, -y, z}, {x, -y, z}, {x, y, z}, {-x, y, z}}},
        {"back", {0, 0, -1}, {{x, -y, -z}, {-x, -y, -z}, {-x, y, -z}, {x, y, -z}}},
        {"left", {-1, 0, 0}, {{-x, -y, -z}, {-x, -y, z}, {-x, y, z}, {-x, y, -z}}},
        {"right", {1, 0, 0}, {{x, -y, z}, {x, -y, -z}, {x, y, -z}, {x, y, z}}},
        {"top", {0, 1, 0}, {{-x, y, z}, {x, y, z}, {x, y, -z}, {-x, y, -z}}},
        {"bottom", {0, -1, 0}, {{-x, -y, -z}, {x, -y, -z}, {x, -y, z}, {-x, -y, z}}},
    };
    // Matches the corner order of the sides: lower left, lower right, upper right, upper left.
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Splits each side along the diagonal from corner 0 to corner 2; both triangles keep the
    // counter-clockwise order. The vertices are written out without sharing, hence six per mesh.
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (const Side& side : sides) {
        model::Material material;
        material.name = side.name;
        material.twoSided = 0;
        // Read before the push, this is the place the new material takes, which stays right when
        // the model already has materials.
        const int index = int(model.materials.size());
        model.materials.push_back(std::move(material));
        model::Mesh mesh;
        mesh.name = side.name;
        mesh.materialIndex = index;
        for (int corner : order) {
            mesh.positions.insert(mesh.positions.end(), side.corners[corner], side.corners[corner] + 3);
            mesh.normals.insert(mesh.normals.end(), side.normal, side.normal + 3);
            mesh.texCoords.insert(mesh.texCoords.end(), uv[corner], uv[corner] + 2);
        }
        mesh.vertexCount = 6;
        model.meshes.push_back(std::move(mesh));
    }
}

void selectNewModel(scene::Scene& scene)
{
    // A material index belongs to the model selected before, so it must not carry over to the new
    // one.
    scene.selectedMaterial = -1;
    // The new model is taken to be the last in the list; an empty list gives -1, no selection.
    scene.selectedModel = int(scene.models.size()) - 1;
    // placeAfterPaste() moves the selected model, so the selection has to be set before it runs.
    if (scene.collisionEnabled && !scene.models.empty())
        placeAfterPaste(scene);
}

// Returns false for an index outside the table or a file that does not load, in both cases before
// the selection is touched.
bool loadLibraryModel(scene::Scene& scene, int index)
{
    if (index < 0 || index >= LibrarySize)
        return false;
    // The model keeps the stored form of its path, so a saved preset names
    // the library file relative to the program folder as every other
    // installation does.
    if (!model::loadModelFile(ModelLibrary::resolvedPath(index), scene.models))
        return false;
    // Relies on the loader having appended its model at the end of the list.
    model::Model& added = *scene.models.back();
    added.path = std::string(ModelLibrary::entry(index).path);
    selectNewModel(scene);
    // Changes materials only, so it can follow the placement without affecting where the model
    // stands.
    ModelLibrary::applyAdjustment(index, added);
    return true;
}

}  // namespace render
