// Seed files for the model reader fuzzers, from the test fixtures.

#include "model/Fixtures.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

using namespace model_fixtures;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_model_seeds <folder>\n");
        return 1;
    }
    const std::filesystem::path root = argv[1];
    std::filesystem::create_directories(root / "md2");
    std::filesystem::create_directories(root / "3ds");

    writeBytes((root / "md2" / "triangle.md2").string(), md2Bytes(Md2{}));
    Md2 two;
    two.vertices.push_back({5, 5, 5, 100});
    two.triangles.push_back({0, 2, 3, 2, 1, 0});
    two.frames = 2;
    writeBytes((root / "md2" / "two.md2").string(), md2Bytes(two));
    // Refused files next to the good ones give the fuzzer counts near 2^31.
    writeBytes((root / "md2" / "wrapping-frames.md2").string(), md2WrappingFrames(false));
    writeBytes((root / "md2" / "wrapping-frames-far-vertex.md2").string(), md2WrappingFrames(true));

    File3ds box = twoMaterialBox();
    Node3ds child;
    child.name = "Box";
    child.pivot = {1, 2, 3};
    child.id = 1;
    child.parent = 0;
    box.nodes.push_back(child);
    bool ok = write3ds((root / "3ds" / "box.3ds").string(), box);
    File3ds quads;
    quads.materials.resize(2);
    quads.materials[0].name = "A";
    quads.materials[1].name = "B";
    quads.meshes = {quad("Q1", "A"), quad("Q2", "B", 1), quad("Q3", "")};
    ok = ok && write3ds((root / "3ds" / "quads.3ds").string(), quads);

    // A smooth cone whose apex is shared by 130 faces: more than the 128
    // normals lib3ds keeps per vertex, so the reader computes the normals.
    Mesh3ds cone;
    cone.name = "Cone";
    const int sides = 130;
    cone.points.push_back({0, 0, 1});
    for (int i = 0; i < sides; ++i) {
        const float angle = 6.2831853f * float(i) / sides;
        cone.points.push_back({std::cos(angle), std::sin(angle), 0});
    }
    for (int i = 0; i < sides; ++i)
        cone.faces.push_back({0, uint16_t(1 + i), uint16_t(1 + (i + 1) % sides), "A", 1});
    File3ds fan;
    fan.materials.resize(1);
    fan.materials[0].name = "A";
    fan.meshes = {cone};
    ok = ok && write3ds((root / "3ds" / "shared-apex.3ds").string(), fan);
    return ok ? 0 : 1;
}
