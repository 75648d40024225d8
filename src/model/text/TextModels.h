#pragma once
// 3D text models: extruded from a system font, or set from the font models
// (one 3DS file per character under models/fonts/<font>/).

#include "model/ModelLoader.h"

#include <string>

namespace text {

// The longest text a text model is built from, in characters. A longer one
// (a preset is outside input) would only take the memory and the minutes of
// its outlines; the builders refuse it.
constexpr size_t MaxTextLength = 1000;

// Why `text` is too long to build ("the text has 1200 characters; at most
// 1000 are taken"), or empty when it is not.
std::string textLengthProblem(const std::string& text);

// Fills `model` with the extruded text: front face, side walls, back face
// (three meshes, three default materials) and the text fields. Does not
// prepare or append the model. False, touching nothing, for an empty font
// name or text, or when no installed font can be opened at all. The
// extruder's failures are thrown as std::runtime_error carrying their
// message; the model is then left untouched: a text over MaxTextLength or
// one whose outlines are over the caps of drawText is such a failure. The
// same arguments always give the same geometry (a preset rebuilds text
// models from them).
bool buildSystemFontText(const std::string& fontName, const std::string& text, int weight, bool italic,
                         float extrusion, model::Model& model);

// Builds the text from the font models, prepares it and appends it to
// `models`. True with nothing added for an empty text; false when no
// character could be loaded, when the loaded ones hold no geometry, or when
// the font name is not a plain folder name or the text is over
// MaxTextLength.
bool buildFontModelText(const std::string& fontName, const std::string& text, model::ModelList& models);

}  // namespace text
