#pragma once
// What gpuinfo draws with the fixed-function pipeline: the glyph display
// lists, the banner texture and the report frame. Needs a current context.

#include "gpuinfo/Report.h"

#include <GL/gl.h>

namespace gpuinfo {

class InfoFrame {
public:
    // GL state, glyph lists and banner texture; they live as long as the context.
    void initialise();

    // The window's client area changed size.
    void resize(int width, int height);

    // One complete frame into the back buffer (the caller swaps).
    // `lookup` finds GL entry points by name.
    void draw(ProcLookup lookup) const;

private:
    void buildGlyphLists();
    void loadBanner();
    void print(int x, int y, const char* format, ...) const __attribute__((format(printf, 4, 5)));

    Viewport viewport_;
    GLuint bannerTexture_ = 0;
    GLuint glyphBase_ = 0;
};

}  // namespace gpuinfo
