#pragma once
// Looks (material settings) and the recurring parts of the library: rounded
// slabs with a material per face, flat rings and plates, page blocks.

#include "shapes/Sweep.h"

#include <string>

namespace shapes {

// ---- looks ---------------------------------------------------------------
// The renderer lights a face with ambient + diffuse x (N.L), clamped, so an
// ambient of 0.6 and a diffuse of 0.4 show a colour at full strength where
// the light falls straight on it.
MaterialLook matte(float r, float g, float b, float specular = 0.15f, float shininess = 0.2f);
MaterialLook glossy(float r, float g, float b, float specular = 0.8f, float shininess = 0.85f);
MaterialLook metal(float r, float g, float b);
// Clear plastic: mostly see-through, bright highlights.
MaterialLook clearPlastic(float tint = 0.9f, float opacity = 0.22f);
// A lit display: the same brightness under any light, a glass highlight.
MaterialLook display(const Artwork& art);
// Printed card or paper carrying the user's artwork.
MaterialLook printed(const Artwork& art, float specular = 0.28f, float shininess = 0.4f);
MaterialLook paperEdges();

Artwork placeholder(double widthMm, double heightMm, int hue);

// ---- slabs ---------------------------------------------------------------
// A box with rounded corners (seen from the front) and rounded rims, centred
// on the origin: x across, y up, z towards the viewer. Each face's artwork
// lies upright as seen from outside; top and bottom read as if the box were
// tipped towards the viewer.
struct SlabLayout {
    double width = 0, height = 0, depth = 0;
    double corner = 0;                       // radius of all four corners
    double corners[4] = {-1, -1, -1, -1};    // or each: top-right, top-left, bottom-left, bottom-right
    double rimBack = 0, rimFront = 0;
    int cornerSegments = 4, rimSegments = 4;
    std::string front, back;                 // caps; empty = open
    std::string left, right, top, bottom;
    bool pageSides = false;                  // sides are page edges stacked along the depth
    Affine place;
};
void slab(Model& model, const SlabLayout& layout);

// A flat plate with a hole: `outer` and `inner` loops of equal sample count
// (counter-clockwise, in the x-y plane), from z = 0 to z = thickness.
void ringPlate(Model& model, const std::string& material, const Section& outer, const Section& inner,
               double thickness, const Affine& place);

// A round disc from the lathe: radius, thickness, rim rounding; top facing +y
// at y = thickness.
void roundDisc(Model& model, const std::string& material, double radius, double thickness, double rim,
               const Affine& place, int segments = 48);

// Moves the model so that it stands on y = 0 and is centred in x and z.
void standOnFloor(Model& model);

}  // namespace shapes
