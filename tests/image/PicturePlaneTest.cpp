// Every texture format also loads as a picture-plane model.
#include "image/Texture.h"
#include "model/ModelLoader.h"

#include "Fixtures.h"
#include "support/GlTest.h"

using testing_support::GlTest;

class PicturePlanes : public GlTest {};

TEST_F(PicturePlanes, EveryFormatLoadsAsTextureAndAsModel)
{
    using fixtures::Bytes;
    // Two rows of three planes, four bytes a plane: three pixels and a byte of padding. The
    // picture is therefore 3 x 2.
    Bytes trueColour = {1, 2, 3, 9, 9, 9, 9, 9, 5, 5, 5, 5, 5, 5, 5, 5, 7, 8, 9, 0, 70, 80, 90, 0};
    // One name has its extension in capitals, and both loaders must accept it. The PSD planes hold
    // 3 x 2 = 6 bytes each, one value a plane.
    struct Case {
        const char* name;
        Bytes file;
        int width, height;
    } cases[] = {
        {"plane.psd", fixtures::psdPlanes({}, {Bytes(6, 10), Bytes(6, 20), Bytes(6, 30)}), 3, 2},
        {"plane.PCX", fixtures::pcxFile({.planes = 3}, fixtures::pcxRuns(trueColour)), 3, 2},
        {"plane.tga", fixtures::tgaFile({}, {}, Bytes(12, 200)), 2, 2},
    };
    std::string dir = testing_support::makeTempDir("planes");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/" + c.name;
        testing_support::writeFile(path, c.file);
        image::Texture texture;
        ASSERT_TRUE(texture.loadFromFile(path));
        EXPECT_EQ(texture.width, c.width);
        EXPECT_EQ(texture.height, c.height);

        model::ModelList models;
        // The same file is read a second time, now through the model loader, so both roads are
        // held to the same width.
        ASSERT_TRUE(model::loadModelFile(path, models));
        ASSERT_EQ(models.size(), 1u);
        // Stops the test before materials[0] is read from an empty list.
        ASSERT_FALSE(models[0]->materials.empty());
        const image::Texture& cover = models[0]->materials[0].texture;
        EXPECT_TRUE(cover.loaded);
        EXPECT_EQ(cover.width, c.width);
        // The plane keeps the picture's aspect: its box is as wide as the
        // picture is relative to its height.
        float w = models[0]->boundsMax[0] - models[0]->boundsMin[0];
        float h = models[0]->boundsMax[1] - models[0]->boundsMin[1];
        // Only the ratio is checked, 1.5 for 3 x 2 and 1 for 2 x 2, so the plane may have any
        // scale.
        EXPECT_NEAR(w / h, float(c.width) / float(c.height), 1e-3f);
    }
}
