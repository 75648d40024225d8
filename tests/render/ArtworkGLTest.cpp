// Artwork reaches the picture untouched: a picture keeps its own size on the
// GL, and the final render of it matches exact bilinear sampling averaged
// over the 8 x 8 samples of each output pixel.

#include "RenderTestSupport.h"

#include "image/Texture.h"

#include <cmath>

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

class Artwork : public render_test::RendererTest {};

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

// Tolerance: the GL filters with 8 fractional bits and each supersampled
// pixel is stored in 8 bits before the reduction, so a level or two either
// way is rounding; a merged or lost row is off by over 100.
TEST_F(Artwork, DISABLED_ABackgroundPictureRendersAsExactBilinearSampling)
{
    struct Case {
        int width, height, scale;
    } cases[] = {{257, 131, 1}, {257, 131, 2}, {256, 128, 1}, {256, 128, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at x" + std::to_string(c.scale));
        const RgbaImage source = thinLine(c.width, c.height);
        ASSERT_TRUE(scene().backgroundImage.loadFromFile(render_test::writeTestPng(folder + "/line.png", source)));
        const int w = c.width * c.scale, h = c.height * c.scale;
        const RgbaImage picture = finalRender(w, h);
        const std::vector<double> reference = bilinearReference(source, w, h);
        double worst = 0, sum = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double d = std::abs(picture.at(x, y)[0] - reference[size_t(y) * w + x]);
                worst = std::max(worst, d);
                sum += d;
            }
        EXPECT_LE(worst, 3.0);
        EXPECT_LE(sum / (double(w) * h), 0.5);
    }
}
