#include "image/Texture.h"

#include "gl/Extensions.h"
#include "image/DecodedImage.h"
#include "image/ImageFiles.h"
#include "image/MipLevels.h"
#include "image/PictureCache.h"
#include "platform/Paths.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace image {
namespace {

// glGenerateMipmapEXT where the driver offers it (every driver that passes
// the capability check does, as part of the framebuffer objects).
PFNGLGENERATEMIPMAPEXTPROC mipmapGenerator()
{
    if (!gl::hasExtension("GL_EXT_framebuffer_object") && !gl::hasExtension("GL_ARB_framebuffer_object"))
        return nullptr;
    return reinterpret_cast<PFNGLGENERATEMIPMAPEXTPROC>(gl::getProcAddress("glGenerateMipmapEXT"));
}

// The largest picture whose levels are made on the processor where the GL
// rasterises there too: beyond it the generator's threads win back its
// one-time compile.
constexpr int64_t MostTexelsMadeHere = int64_t(4096) * 4096;

// Level 0 as straight RGBA rows, for the colour layouts the readers give;
// empty for the rest (grey, or pixel-store settings other than a row
// alignment). The GL's own conversion of RGB rows is several times slower.
std::vector<uint8_t> rgbaLevel(const uint8_t* pixels, GLenum format, int width, int height)
{
    const int channels = format == GL_RGBA ? 4 : format == GL_RGB || format == GL_BGR ? 3 : 0;
    GLint alignment = 1, rowLength = 0, skipRows = 0, skipPixels = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skipRows);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skipPixels);
    if (channels == 0 || rowLength != 0 || skipRows != 0 || skipPixels != 0 || alignment < 1)
        return {};
    const size_t step = size_t(alignment);
    const size_t stride = (size_t(width) * size_t(channels) + step - 1) / step * step;
    std::vector<uint8_t> level(size_t(width) * size_t(height) * 4);
    uint8_t* out = level.data();
    const int red = format == GL_BGR ? 2 : 0, blue = 2 - red;
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = pixels + size_t(y) * stride;
        for (int x = 0; x < width; ++x, in += channels, out += 4) {
            out[0] = in[red];
            out[1] = in[1];
            out[2] = in[blue];
            out[3] = channels == 4 ? in[3] : 255;
        }
    }
    return level;
}

// Uploads the bound texture's level 0 from `pixels` and makes the smaller
// levels from it (MipLevels.h), on the RGBA the GL stores: converted here,
// or read back from the GL for the layouts rgbaLevel leaves to it.
void uploadWithLevelsMadeHere(const uint8_t* pixels, GLenum format, int width, int height)
{
    std::vector<uint8_t> level = rgbaLevel(pixels, format, width, height);
    const bool converted = !level.empty();
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    if (!converted) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
        level.resize(size_t(width) * size_t(height) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (converted)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
    for (GLint index = 1; width > 1 || height > 1; ++index) {
        int halfWidth = 0, halfHeight = 0;
        level = halveLevel(level.data(), width, height, halfWidth, halfHeight);
        width = halfWidth;
        height = halfHeight;
        glTexImage2D(GL_TEXTURE_2D, index, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
    }
    glPopClientAttrib();
}

uint64_t nextRevision()
{
    static uint64_t revision = 0;
    return ++revision;
}

}  // namespace

Texture::~Texture() { unload(); }

Texture::Texture(Texture&& other) noexcept
    : storedWidth(other.storedWidth),
      storedHeight(other.storedHeight),
      width(other.width),
      height(other.height),
      textureId(std::exchange(other.textureId, 0)),
      revision(other.revision),
      loaded(other.loaded),
      path(std::move(other.path)),
      vectorSide(other.vectorSide),
      failure(std::move(other.failure))
{
    other.unload();
}

Texture& Texture::operator=(Texture&& other) noexcept
{
    if (this != &other) {
        unload();
        storedWidth = other.storedWidth;
        storedHeight = other.storedHeight;
        width = other.width;
        height = other.height;
        textureId = std::exchange(other.textureId, 0);
        revision = other.revision;
        loaded = other.loaded;
        path = std::move(other.path);
        vectorSide = other.vectorSide;
        failure = std::move(other.failure);
        other.unload();
    }
    return *this;
}

DecodeSides decodeSides(int side)
{
    // Vector artwork is drawn at the side asked for, never larger than this
    // GL keeps a texture; raster pictures are reduced to it while read.
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    side = std::clamp(side > 0 ? side : defaultVectorSide(), 1, VectorRasterSide);
    if (maxSide > 0)
        side = std::min<int>(side, maxSide);
    return {side, maxSide > 0 ? maxSide : TextureSide};
}

bool Texture::loadFromFile(const std::string& filePath, int side)
{
    const DecodeSides sides = decodeSides(side);
    DecodedImage header;
    failure.clear();
    const SharedPicture img = decodePicture(filePath, sides.vector, sides.texture, &failure, &header);
    if (img) {
        const ImageFormat* format = findImageFormat(platform::extensionOf(filePath));
        loadDecoded(filePath, *img, format && format->rasterise ? sides.vector : 0);
        return true;
    }
    if (header.width > 0 || header.height > 0) {
        // A PNG whose header was readable still tells its size.
        width = header.width;
        height = header.height;
    }
    loaded = false;
    return false;
}

void Texture::loadDecoded(const std::string& filePath, const DecodedImage& picture, int side)
{
    upload(picture);
    vectorSide = side;
    failure.clear();
    loaded = true;
    path = filePath;
}

void Texture::unload()
{
    if (textureId != 0)
        glDeleteTextures(1, &textureId);
    storedWidth = storedHeight = 0;
    width = height = 0;
    textureId = 0;
    loaded = false;
    path.clear();
    vectorSide = 0;
    failure.clear();
}

void Texture::upload(const DecodedImage& image)
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, image.unpackAlignment > 0 ? image.unpackAlignment : 1);
    upload(image.pixels.data(), image.format, image.width, image.height);
}

void Texture::upload(const uint8_t* pixels, GLenum format, int w, int h)
{
    width = w;
    height = h;
    if (textureId != 0)
        glDeleteTextures(1, &textureId);
    glGenTextures(1, &textureId);
    revision = nextRevision();
    glBindTexture(GL_TEXTURE_2D, textureId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (const float anisotropy = gl::textureAnisotropy(); anisotropy > 1)
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    // Artwork keeps its own size: the GL makes the smaller levels from it,
    // whatever its sides are. GLU's builder would first rescale a picture
    // whose sides are not powers of two, merging rows and columns of thin
    // type, so it is only the fallback for a driver without a generator.
    // A software GL compiles its generator for each kind of texture the
    // first time (MipLevels.h); the same levels made here cost less.
    if (pixels && w > 0 && h > 0 && int64_t(w) * h <= MostTexelsMadeHere && gl::isSoftwareRasteriser()) {
        uploadWithLevelsMadeHere(pixels, format, w, h);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
        if (auto generate = mipmapGenerator())
            generate(GL_TEXTURE_2D);
        else if (w > 1 || h > 1)
            gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, w, h, format, GL_UNSIGNED_BYTE, pixels);
    }
    GLint sw = 0, sh = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &sw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &sh);
    storedWidth = static_cast<uint32_t>(sw);
    storedHeight = static_cast<uint32_t>(sh);
}

bool Texture::createSolid(int w, int h, int red, int green, int blue)
{
    if (h <= 0)
        return false;
    std::vector<uint8_t> pixels(static_cast<size_t>(std::max(w, 0)) * h * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = static_cast<uint8_t>(red);
        pixels[i + 1] = static_cast<uint8_t>(green);
        pixels[i + 2] = static_cast<uint8_t>(blue);
        pixels[i + 3] = 255;
    }
    upload(pixels.data(), GL_RGBA, w, h);
    return true;
}

bool pictureSize(const std::string& path, int& width, int& height)
{
    Texture probe;
    const bool loaded = probe.loadFromFile(path);
    width = loaded ? probe.width : 0;
    height = loaded ? probe.height : 0;
    probe.unload();
    return loaded && width > 0 && height > 0;
}

bool isImageExtension(const std::string& extension) { return findImageFormat(extension) != nullptr; }

bool isImageExtension(const char* extension) { return extension && isImageExtension(std::string(extension)); }

}  // namespace image
