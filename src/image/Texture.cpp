#include "image/Texture.h"

#include "gl/Extensions.h"
#include "image/DecodedImage.h"
#include "image/Png.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace image {

Texture::~Texture() { unload(); }

Texture::Texture(Texture&& other) noexcept
    : storedWidth(other.storedWidth),
      storedHeight(other.storedHeight),
      width(other.width),
      height(other.height),
      textureId(std::exchange(other.textureId, 0)),
      loaded(other.loaded),
      path(std::move(other.path))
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
        loaded = other.loaded;
        path = std::move(other.path);
        other.unload();
    }
    return *this;
}

bool Texture::loadFromFile(const std::string& filePath)
{
    std::string ext = platform::asciiLower(platform::extensionOf(filePath));
    std::string native = platform::toNativePath(filePath);
    bool ok = false;
    if (ext == ".png") {
        FILE* f = std::fopen(native.c_str(), "rb");
        ok = f && readPngFile(f);
    } else if (ext == ".jpg" || ext == ".jpeg" || ext == ".bmp") {
        ok = readPictureFile(native);
    } else if (ext == ".psd" || ext == ".pcx" || ext == ".tga") {
        DecodedImage img;
        ok = ext == ".psd" ? readPsdFile(native, img) : ext == ".pcx" ? readPcxFile(native, img) : readTgaFile(native, img);
        ok = ok && !img.pixels.empty();
        if (ok) {
            glPixelStorei(GL_UNPACK_ALIGNMENT, img.unpackAlignment);
            upload(img.pixels.data(), img.format, img.width, img.height);
        }
    }
    loaded = ok;
    if (ok)
        path = filePath;
    return ok;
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
}

void Texture::upload(const uint8_t* pixels, GLenum format, int w, int h)
{
    width = w;
    height = h;
    // Without the extension both the query and the setting would only raise
    // GL errors, so they are left out.
    const bool anisotropic = gl::hasExtension("GL_EXT_texture_filter_anisotropic");
    GLfloat anisotropy = 0;
    if (anisotropic)
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    anisotropy = std::min(anisotropy, 8.0f);

    if (textureId != 0)
        glDeleteTextures(1, &textureId);
    glGenTextures(1, &textureId);
    glBindTexture(GL_TEXTURE_2D, textureId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (anisotropic)
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, format, GL_UNSIGNED_BYTE, pixels);

    if (w > 1) {
        GLint level1 = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &level1);
        if (level1 == 0)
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

bool Texture::readPngFile(FILE* file)
{
    DecodedImage img;
    int w = 0, h = 0;
    bool ok = decodePngFile(file, img, &w, &h);
    std::fclose(file);
    if (w > 0 || h > 0) {
        width = w;
        height = h;
    }
    if (!ok)
        return false;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    upload(img.pixels.data(), img.format, img.width, img.height);
    return true;
}

bool Texture::readPictureFile(const std::string& filePath)
{
    std::vector<uint8_t> bytes;
    if (!readWholeFile(filePath, bytes))
        return false;
    // The picture loader goes by the content, not the name: a JPEG saved
    // as .bmp still loads.
    DecodedImage img;
    bool isBmp = bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
    bool ok = isBmp ? decodeBmp(bytes.data(), bytes.size(), img) : decodeJpeg(bytes.data(), bytes.size(), img);
    if (!ok || img.pixels.empty())
        return false;
    width = img.width;
    height = img.height;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    upload(img.pixels.data(), GL_BGR, img.width, img.height);
    return true;
}

bool isImageExtension(const std::string& extension)
{
    static const char* const known[] = {".bmp", ".jpg", ".jpeg", ".psd", ".pcx", ".tga", ".png"};
    std::string lower = platform::asciiLower(extension);
    return std::any_of(std::begin(known), std::end(known), [&](const char* k) { return lower == k; });
}

bool isImageExtension(const char* extension) { return extension && isImageExtension(std::string(extension)); }

}  // namespace image
