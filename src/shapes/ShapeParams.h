#pragma once
// A user's shape as its kind and parameters: the table of what each kind
// takes (units, ranges, defaults), parsing of "box:190x270x50" and
// "book:6x9in,pages=320,paper=cream", the canonical text a model keeps and a
// preset stores, and building the geometry in millimetres.

#include "shapes/Geometry.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shapes {

enum class ParamUnit {
    Millimetres,   // lengths; may be written with mm, cm or in
    Degrees,
    Count,         // a whole number
    Choice,        // one word of `choices`
};

struct ParamInfo {
    const char* name;
    ParamUnit unit;
    double min, max;
    // The value when the parameter is not given; NaN: none (the kind works
    // it out, as a book's thickness from its pages).
    double fallback;
    const char* choices;   // Choice: the words separated by '|'; the value is the word's index
    const char* help;
};

struct KindInfo {
    const char* kind;
    const char* help;
    std::vector<ParamInfo> params;
    int positional;   // how many leading parameters "AxBxC" fills
};

// Every kind, in the order --list-shapes prints them.
const std::vector<KindInfo>& shapeKinds();
const KindInfo* findKind(const std::string& kind);

// Paper thickness per page, millimetres: the common print-on-demand figures.
constexpr double WhitePaperMm = 0.002252 * 25.4;
constexpr double CreamPaperMm = 0.0025 * 25.4;

struct ShapeParams {
    std::string kind;
    // One entry per parameter of the kind, in table order: the value in the
    // parameter's unit (millimetres for lengths, the word's index for a
    // choice); given[i] says whether the user set it.
    std::vector<double> values;
    std::vector<bool> given;

    const KindInfo& info() const;   // the kind must exist
    double value(const std::string& name) const;
    bool isGiven(const std::string& name) const;
    // Sets a parameter by name; false if the kind has no such parameter.
    bool set(const std::string& name, double value);
    // The name of a choice parameter's value ("cream").
    std::string word(const std::string& name) const;

    // The canonical text: "kind:name=value,..." with every given parameter
    // and every one that has a default, lengths in millimetres. Parsing it
    // gives the same parameters back.
    std::string text() const;
    // The parameters in the canonical order, values as text (for presets).
    std::vector<std::pair<std::string, std::string>> fields() const;
};

// Parses a shape description. On failure returns nothing and sets *error to
// one line naming the offending value and the valid range, words or kinds.
std::optional<ShapeParams> parseShape(const std::string& text, std::string* error);
// The same from separate fields (a preset's attributes): kind and name/value.
std::optional<ShapeParams> shapeFromFields(const std::string& kind,
                                           const std::vector<std::pair<std::string, std::string>>& fields,
                                           std::string* error);

// The measures a built shape has, millimetres: what the world box of its
// model spans (x across the front, y up, z front to back).
struct ShapeSize {
    double width = 0, height = 0, depth = 0;
};
// A book's spine (page block plus covers), or the depth of any other shape.
ShapeSize shapeSize(const ShapeParams& params);
double bookThickness(const ShapeParams& params);

// The geometry of the shape, centred in x and z and standing on y = 0.
Model buildShape(const ShapeParams& params);

// What --list-shapes prints: each kind with its parameters, units, ranges
// and defaults.
std::string shapeListText();

// Fit to front picture: sets the front's width and height from a picture of
// `pixelWidth` x `pixelHeight`. With a physical size (millimetres, both > 0)
// the front takes it; otherwise the front keeps its width and takes the
// picture's aspect. The other measures stay (a book's spine follows its
// pages). False with *error when the result falls outside the ranges.
bool fitToFrontPicture(ShapeParams& params, int pixelWidth, int pixelHeight, double widthMm, double heightMm,
                       std::string* error);

// A book's full-cover spread: back | spine | front side by side with `bleed`
// round the outside. The rectangles are fractions of the spread, v upwards.
struct SpreadLayout {
    double widthMm = 0, heightMm = 0;
    double back[4] = {0, 0, 0, 0};    // u0, v0, u1, v1
    double spine[4] = {0, 0, 0, 0};
    double front[4] = {0, 0, 0, 0};
};
SpreadLayout spreadLayout(const ShapeParams& params);
// How far a spread's aspect may differ from the expected one, relative.
constexpr double SpreadAspectTolerance = 0.02;
// Empty when a picture of `pixelWidth` x `pixelHeight` fits the book's
// spread within the tolerance; otherwise one line saying what was expected.
std::string spreadRefusal(const ShapeParams& params, int pixelWidth, int pixelHeight);
// Maps the front, spine and back of a built book onto the parts of its
// spread (each part's coordinates squeezed into its rectangle).
void mapOntoSpread(Model& model, const SpreadLayout& layout);

}  // namespace shapes
