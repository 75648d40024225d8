#pragma once
// Small GL steps the passes and the final render share. Private to the
// renderer.

#include "gl/Extensions.h"
#include "gl/GL.h"

namespace render::pass {

// "Over" blending for every pass that blends. Colour takes the source's
// share by its alpha; alpha itself accumulates coverage (a + A(1 - a)), so
// an opaque part stays opaque under a clear one, and a picture rendered
// over transparency holds premultiplied colour with the coverage that makes
// it, composited over any background, equal the render over that background.
inline void blendOver() { gl::glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA); }

// Identity projection and model-view, both pushed; ends in model-view mode.
inline void pushIdentities()
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

inline void popIdentities()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// The quad -1..1 with texture coordinates 0..extent (0..1: the whole
// texture): a whole target with identity matrices.
inline void drawFullQuad(float extent = 1)
{
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(extent, 0);
    glVertex2f(1, -1);
    glTexCoord2f(extent, extent);
    glVertex2f(1, 1);
    glTexCoord2f(0, extent);
    glVertex2f(-1, 1);
    glEnd();
}

}  // namespace render::pass
