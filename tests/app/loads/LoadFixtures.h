#pragma once
// Files that take the readers a while, made on the spot (nothing this
// large is kept in the repository): vector art with many gradients and a
// triangle mesh of a given size. The background-load tests and the load
// benchmark share them.

#include <string>

namespace load_fixtures {

// A PDF of `pages` A4 pages, each a gradient ground under `shapes`
// translucent circles with radial gradients. False when it cannot be
// written.
bool writeGradientPdf(const std::string& path, int pages, int shapes);

// An SVG of `shapes` curved paths with gradient fills, every tenth blurred.
bool writeComplexSvg(const std::string& path, int shapes);

// An OBJ of a wavy square grid of at least `triangles` triangles with
// texture coordinates.
bool writeTriangleObj(const std::string& path, long triangles);

// Sets the file's modification time an hour back, as for a file the user
// made some time ago (a picture read within seconds of being written is
// not kept for the next load, see PictureCache.h).
void backdate(const std::string& path);

}  // namespace load_fixtures
