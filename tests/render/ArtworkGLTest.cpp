// Artwork reaches the picture untouched: a picture keeps its own size on the
// GL, and the final render of it, as the background or as a cover, matches
// exact bilinear sampling averaged over the 8 x 8 samples of each output
// pixel.

#include "RenderTestSupport.h"

#include "image/Texture.h"
#include "render/ModelLibrary.h"

#include <cmath>
#include <numbers>

namespace {

using testing_support::RgbaImage;

// A 1-pixel black diagonal on white: the thinnest feature artwork has, and
// the first to show rows or columns merged or lost.
RgbaImage thinLine(int width, int height)
{
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.rgba.assign(size_t(width) * height * 4, 255);
    for (int x = 0; x < width; ++x) {
        const int y = int(std::lround(double(x) * (height - 1) / (width - 1)));
        uint8_t* p = image.rgba.data() + (size_t(y) * width + x) * 4;
        p[0] = p[1] = p[2] = 0;
    }
    return image;
}

// What the final render of `source` as a background filling the output must
// give: each output pixel the mean of 8 x 8 bilinear samples (clamped at the
// edges) at the centres of its supersampled pixels.
std::vector<double> bilinearReference(const RgbaImage& source, int width, int height)
{
    auto texel = [&](int x, int y) {
        x = std::clamp(x, 0, source.width - 1);
        y = std::clamp(y, 0, source.height - 1);
        return double(source.at(x, y)[0]);
    };
    std::vector<double> out(size_t(width) * height);
    for (int oy = 0; oy < height; ++oy)
        for (int ox = 0; ox < width; ++ox) {
            double sum = 0;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    const double u = (ox * 8 + i + 0.5) / (width * 8.0) * source.width - 0.5;
                    const double v = (oy * 8 + j + 0.5) / (height * 8.0) * source.height - 0.5;
                    const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
                    const double fx = u - x0, fy = v - y0;
                    sum += texel(x0, y0) * (1 - fx) * (1 - fy) + texel(x0 + 1, y0) * fx * (1 - fy) +
                           texel(x0, y0 + 1) * (1 - fx) * fy + texel(x0 + 1, y0 + 1) * fx * fy;
                }
            out[size_t(oy) * width + ox] = sum / 64;
        }
    return out;
}

struct Difference {
    double worst = 0, mean = 0;
};

Difference redDifference(const RgbaImage& picture, const std::vector<double>& reference)
{
    Difference d;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const double e = std::abs(picture.at(x, y)[0] - reference[size_t(y) * picture.width + x]);
            d.worst = std::max(d.worst, e);
            d.mean += e;
        }
    d.mean /= double(picture.width) * picture.height;
    return d;
}

class Artwork : public render_test::RendererTest {
protected:
    // A flat box whose front, with `cover` on it, faces the camera and fills
    // an output of the picture's aspect exactly, lit so that the surface
    // shows the cover's own colours.
    void addCoverFillingTheView(const std::string& cover, int width, int height)
    {
        auto box = std::make_unique<model::Model>();
        render::buildBoxModel(*box, 2.0f, 2.0f * float(height) / float(width), 0.02f);
        box->prepare();
        ASSERT_TRUE(box->materials[0].texture.loadFromFile(cover));
        // The frustum's half height at the front's distance from the eye, as
        // setupCamera builds it (the near plane at perspective + 0.5).
        scene::Scene& s = scene();
        const float* lo = box->boundsMin;
        const float* hi = box->boundsMax;
        const double distance = double(s.cameraDistance) + double(s.perspective) - double(hi[2]);
        const double halfHeight =
            std::tan(double(s.fov) * std::numbers::pi / 360.0) * distance / (double(s.perspective) + 0.5);
        box->scaleX = float(2 * halfHeight * width / height / double(hi[0] - lo[0]));
        box->scaleY = float(2 * halfHeight / double(hi[1] - lo[1]));
        box->translateX = -box->scaleX * (lo[0] + hi[0]) / 2;
        box->translateY = -box->scaleY * (lo[1] + hi[1]) / 2;
        box->floorLift = 0;
        add(std::move(box));
        s.setFullBright(true);
        s.shadowsEnabled = false;
        s.reflectionEnabled = false;
    }
};

}  // namespace

TEST_F(Artwork, PicturesKeepTheirOwnSizeOnTheGl)
{
    for (auto [w, h] : {std::pair{257, 131}, {256, 128}, {1420, 2000}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        image::Texture t;
        ASSERT_TRUE(t.loadFromFile(render_test::writeTestPng(folder + "/picture.png", thinLine(w, h))));
        EXPECT_EQ(t.storedWidth, uint32_t(w));
        EXPECT_EQ(t.storedHeight, uint32_t(h));
        // The smaller levels are the GL's halvings of this size.
        GLint level1 = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &level1);
        EXPECT_EQ(level1, w / 2);
    }
}

// As a background and as a cover on a part, at the output's own size and at
// twice it, for a picture whose sides are not powers of two and one whose
// sides are. Tolerance: the GL filters with 8 fractional bits and each
// supersampled pixel is stored in 8 bits before the reduction, so a level or
// two either way is rounding (llvmpipe gives at most 0.7, mean 0.006). A
// texel row read from its neighbour is off by over 100; an anisotropic filter
// let loose on a magnified picture blurs the line by 5 to 10 levels even
// when its sides are powers of two.
TEST_F(Artwork, APictureRendersAsExactBilinearSampling)
{
    struct Case {
        bool cover;
        int width, height, scale;
    } cases[] = {{false, 257, 131, 1}, {false, 257, 131, 2}, {false, 256, 128, 1}, {false, 256, 128, 2},
                 {true, 257, 131, 1},  {true, 257, 131, 2},  {true, 256, 128, 1},  {true, 256, 128, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cover ? "cover " : "background ") + std::to_string(c.width) + " x " +
                     std::to_string(c.height) + " at x" + std::to_string(c.scale));
        scene().deleteAllModels();
        scene().backgroundImage.unload();
        const RgbaImage source = thinLine(c.width, c.height);
        const std::string file = render_test::writeTestPng(folder + "/line.png", source);
        if (c.cover)
            addCoverFillingTheView(file, c.width, c.height);
        else
            ASSERT_TRUE(scene().backgroundImage.loadFromFile(file));
        const int w = c.width * c.scale, h = c.height * c.scale;
        const Difference d = redDifference(finalRender(w, h), bilinearReference(source, w, h));
        EXPECT_LE(d.worst, 3.0);
        EXPECT_LE(d.mean, 0.5);
    }
}
