#pragma once
// One OpenGL texture and what is known of its source image. Every image the
// renderer draws with (cover artwork, environment maps, the background
// picture) reaches the GL through this record.

#include "gl/GL.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace image {

struct DecodedImage;

class Texture {
public:
    uint32_t storedWidth = 0;    // level 0 as the GL stored it
    uint32_t storedHeight = 0;
    int32_t width = 0;           // the source image
    int32_t height = 0;
    GLuint textureId = 0;
    // New with every upload: the GL hands a deleted texture's name out
    // again, so the name alone does not say the picture is the same.
    uint64_t revision = 0;
    bool loaded = false;         // the last loadFromFile succeeded
    std::string path;            // the last file that loaded; empty when none
    int vectorSide = 0;          // vector artwork: the longer side it was drawn at; else 0
    std::string failure;         // why the last loadFromFile failed, when the reader said

    Texture() = default;
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    Texture(Texture&& other) noexcept;
    Texture& operator=(Texture&& other) noexcept;

    // Decodes the file through the reader its extension chooses (see
    // ImageFiles.h) and uploads it. Vector artwork is drawn with its longer
    // side at `side` (0: defaultVectorSide()), never above what this GL
    // keeps; raster pictures larger than this GL's texture side or the
    // memory budget are reduced while they are read. On failure `loaded` is
    // false, `path` keeps its previous value and `failure` gives the
    // reader's reason (empty when it gave none).
    bool loadFromFile(const std::string& path, int side = 0);
    // What loadFromFile does with a picture decoded beforehand (on another
    // thread, see decodeSides): `side` is the side vector art was drawn at,
    // 0 for a raster picture.
    void loadDecoded(const std::string& path, const DecodedImage& picture, int side);
    void unload();
    // A width x height texture of one colour; false (nothing created) when
    // height <= 0. `loaded` and `path` are left alone.
    bool createSolid(int width, int height, int red, int green, int blue);
    // The one road from pixels to the GL: creates the texture at the
    // picture's own size with its mipmaps. Leaves the new texture bound.
    void upload(const DecodedImage& image);
    // The same from raw pixels in `format` (GL_RGB, GL_RGBA, GL_BGR,
    // GL_LUMINANCE, GL_LUMINANCE_ALPHA); the caller has set
    // GL_UNPACK_ALIGNMENT.
    void upload(const uint8_t* pixels, GLenum format, int width, int height);
};

// The sides Texture::loadFromFile(path, side) decodes a picture at: vector
// art's longer side, and the largest texture side. A program that decodes
// on another thread first (decodePicture, PictureCache.h) asks here, with
// the GL context current, so that the load then finds its picture.
struct DecodeSides {
    int vector = 0;
    int texture = 0;
};
DecodeSides decodeSides(int side = 0);

// The pixel size of a picture file as a texture would have it (vector art
// at the size it is drawn at), found by loading it once; false when it
// does not load. Needs the GL context.
bool pictureSize(const std::string& path, int& width, int& height);

// True for an extension of the picture-file table, in any case; false for
// null or empty.
bool isImageExtension(const char* extension);
bool isImageExtension(const std::string& extension);

}  // namespace image
