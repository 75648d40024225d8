// Formats without a reader of their own, through Assimp: geometry placed by
// the node tree without its translations, and the material keys.

#include "model/ModelLoader.h"
#include "support/GlTest.h"

#include <gtest/gtest.h>

namespace {

using model::Model;
using testing_support::makeTempDir;
using testing_support::writeFile;

// Takes a pointer to three consecutive floats, so callers step through a flat array by 3 times the
// vertex index. The tolerance is absolute, and a mismatch is recorded without ending the test.
void expectVector(const float* actual, float x, float y, float z)
{
    EXPECT_NEAR(actual[0], x, 1e-5f);
    EXPECT_NEAR(actual[1], y, 1e-5f);
    EXPECT_NEAR(actual[2], z, 1e-5f);
}

TEST(AssimpReader, ReadsAnObjWithItsMaterial)
{
    std::string dir = makeTempDir("assimp-obj");
    // The file has no vn lines, so the normal checked further down has to be computed by the
    // import. The corners run counterclockwise seen from +z: (1,0,0) x (0,1,0) gives (0,0,1).
    writeFile(dir + "/scene.obj", "mtllib scene.mtl\n"
                                  "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                  "vt 0 0\nvt 1 0\nvt 0 1\n"
                                  "usemtl Red\nf 1/1 2/2 3/3\n");
    writeFile(dir + "/scene.mtl", "newmtl Red\nKa 0.1 0.2 0.3\nKd 0.4 0.5 0.6\nKs 0.7 0.8 0.9\n"
                                  "Ns 50\nd 0.5\nmap_Kd textures/tex.png\n");
    Model model;
    ASSERT_TRUE(model::importWithAssimp(dir + "/scene.obj", model));
    ASSERT_EQ(model.meshes.size(), 1u);
    const model::Mesh& mesh = model.meshes[0];
    EXPECT_EQ(mesh.vertexCount, 3);
    // Positions are packed three floats to a vertex, so offset 3 is the second corner.
    expectVector(mesh.positions.data() + 3, 1, 0, 0);
    expectVector(mesh.normals.data(), 0, 0, 1);   // generated, smooth
    // Two floats for each of the three vertices. Entry 2 is therefore the u of the second vertex,
    // which the file gives as 1.
    ASSERT_EQ(mesh.texCoords.size(), 6u);
    EXPECT_FLOAT_EQ(mesh.texCoords[2], 1.0f);

    // Guards the indexing that follows. The cast turns a negative index into a huge number, so
    // that fails here too instead of reading before the array.
    ASSERT_GT(model.materials.size(), size_t(mesh.materialIndex));
    const model::Material& red = model.materials[mesh.materialIndex];
    EXPECT_FLOAT_EQ(red.ambient[2], 0.3f);
    EXPECT_FLOAT_EQ(red.diffuse[0], 0.4f);
    EXPECT_FLOAT_EQ(red.specular[1], 0.8f);
    EXPECT_FLOAT_EQ(red.transparency, 0.5f);
    // The path stays as the material file writes it, with its folder and still relative to the
    // model.
    EXPECT_EQ(red.textureFile, "textures/tex.png");
    EXPECT_EQ(red.shininess, 128.0f);   // shininess alone, without a strength, is not used
    // The material is called Red in the file, yet the reader leaves the name empty, so it can be
    // found only through the mesh's index.
    EXPECT_TRUE(red.name.empty());
}

TEST(AssimpReader, MultipliesShininessByItsStrength)
{
    // ASE keeps shininess as a fraction of 15 and the strength beside it.
    std::string dir = makeTempDir("assimp-ase");
    // The material has diffuse and specular lines but no ambient one; the last check of this test
    // depends on that gap.
    writeFile(dir + "/shiny.ase", R"(*3DSMAX_ASCIIEXPORT 200
*MATERIAL_LIST {
  *MATERIAL_COUNT 1
  *MATERIAL 0 {
    *MATERIAL_NAME "Mat"
    *MATERIAL_CLASS "Standard"
    *MATERIAL_DIFFUSE 0.5 0.5 0.5
    *MATERIAL_SPECULAR 0.9 0.9 0.9
    *MATERIAL_SHINE 3.33333333
    *MATERIAL_SHINESTRENGTH 0.5
    *MATERIAL_SHADING Phong
  }
}
*GEOMOBJECT {
  *NODE_NAME "Tri"
  *MESH {
    *TIMEVALUE 0
    *MESH_NUMVERTEX 3
    *MESH_NUMFACES 1
    *MESH_VERTEX_LIST {
      *MESH_VERTEX 0 0 0 0
      *MESH_VERTEX 1 1 0 0
      *MESH_VERTEX 2 0 1 0
    }
    *MESH_FACE_LIST {
      *MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 1 *MESH_MTLID 0
    }
  }
  *MATERIAL_REF 0
}
)");
    Model model;
    ASSERT_TRUE(model::importWithAssimp(dir + "/shiny.ase", model));
    ASSERT_FALSE(model.materials.empty());
    // The shine of 3.33333333 times 15 gives 50, and the strength of 0.5 halves it to 25. The
    // tolerance is wider than elsewhere because the decimal in the file is rounded.
    EXPECT_NEAR(model.materials[0].shininess, 25.0f, 1e-3f);
    // A colour the file leaves undefined comes back as NaN from Assimp and
    // keeps the default instead.
    EXPECT_FLOAT_EQ(model.materials[0].ambient[0], 0.6f);
}

TEST(AssimpReader, AppliesNodeRotationAndScaleButNotTranslation)
{
    // The root scales by 2; child A turns 90 degrees about z and moves by 5;
    // its sibling B must not inherit A's turn.
    std::string dir = makeTempDir("assimp-dae");
    // Both nodes instance the same triangle, so any difference between the resulting meshes comes
    // from the nodes. With Y_UP and a unit of one metre, the file itself asks for no further axis
    // turn or unit scale that would blur the expected numbers.
    writeFile(dir + "/nodes.dae", R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
  <library_geometries>
    <geometry id="tri"><mesh>
      <source id="pos"><float_array id="pa" count="9">0 0 0 1 0 0 0 1 0</float_array>
        <technique_common><accessor source="#pa" count="3" stride="3">
          <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
        </accessor></technique_common></source>
      <vertices id="v"><input semantic="POSITION" source="#pos"/></vertices>
      <triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>
    </mesh></geometry>
  </library_geometries>
  <library_visual_scenes>
    <visual_scene id="scene">
      <node id="root" name="root"><scale>2 2 2</scale>
        <node id="a" name="a"><translate>5 0 0</translate><rotate>0 0 1 90</rotate>
          <instance_geometry url="#tri"/></node>
        <node id="b" name="b"><instance_geometry url="#tri"/></node>
      </node>
    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)");
    Model model;
    ASSERT_TRUE(model::importWithAssimp(dir + "/nodes.dae", model));
    // One geometry used by two nodes becomes two meshes, each with its node's transform already
    // worked into the positions.
    ASSERT_EQ(model.meshes.size(), 2u);
    // Vertex (1, 0, 0): in A turned to (0, 2, 0), in B (2, 0, 0).
    expectVector(model.meshes[0].positions.data() + 3, 0, 2, 0);
    // Only the root's scale applies here. If A's turn leaked into its sibling, this vertex would
    // land on (0, 2, 0) as well.
    expectVector(model.meshes[1].positions.data() + 3, 2, 0, 0);
    // The corner at the origin shows that the move is dropped: with it, A's shift of 5 under the
    // root's scale of 2 would put this vertex at (10, 0, 0).
    expectVector(model.meshes[0].positions.data(), 0, 0, 0);
}

TEST(AssimpReader, ReadsAPlyAndRefusesBrokenFiles)
{
    std::string dir = makeTempDir("assimp-ply");
    // The rows after the header are three vertices with their own normals, then one face: a count
    // of 3 followed by zero-based indices.
    writeFile(dir + "/tri.ply", "ply\nformat ascii 1.0\nelement vertex 3\n"
                                "property float x\nproperty float y\nproperty float z\n"
                                "property float nx\nproperty float ny\nproperty float nz\n"
                                "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
                                "0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n3 0 1 2\n");
    Model ply;
    ASSERT_TRUE(model::importWithAssimp(dir + "/tri.ply", ply));
    ASSERT_EQ(ply.meshes.size(), 1u);
    EXPECT_EQ(ply.meshes[0].vertexCount, 3);
    expectVector(ply.meshes[0].normals.data() + 6, 0, 0, 1);

    // OBJ indices start at 1, so with three vertices the 9 points at nothing.
    writeFile(dir + "/index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n");
    // The text stops in the middle of the face, which leaves two corners and no triangle.
    writeFile(dir + "/cut.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2");
    // The last name is never written, so it covers a file that cannot be opened. Each pass uses a
    // fresh model, which keeps one refusal from affecting the next.
    for (const char* name : {"/index.obj", "/cut.obj", "/missing.obj"}) {
        Model model;
        EXPECT_FALSE(model::importWithAssimp(dir + name, model)) << name;
    }
}

}  // namespace
