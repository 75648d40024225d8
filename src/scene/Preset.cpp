/*
 * Writes a scene to an XML preset and reads one back into a scene. Saving builds the whole
 * document in memory, settings first and then one element per model, and hands the text to
 * replaceFile. Loading checks the file, the XML and the version before it changes the scene, then
 * applies the settings sections and builds the models, each as the caller's flags ask. Writers and
 * readers are joined by element and attribute names alone, so a name changed on one side must
 * change on the other. Values missing from a preset mostly leave the scene's or model's own value
 * standing.
 */
#include "scene/Preset.h"

#include "image/Texture.h"
#include "model/ModelLoader.h"
#include "model/text/TextModels.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/ReplaceFile.h"
#include "scene/Parts.h"
#include "scene/PresetValues.h"
#include "scene/RenderSize.h"
#include "shapes/ShapeModel.h"
#include "shapes/ShapeParams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <tinyxml2.h>

namespace scene {
namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Presets are a few kilobytes per model; anything far larger is not one.
constexpr std::streamoff MaxPresetBytes = 64 << 20;

// ---------------------------------------------------------------- writing

void setReal(XMLElement* e, const char* name, float value) { e->SetAttribute(name, formatReal(value).c_str()); }
void setInt(XMLElement* e, const char* name, int value) { e->SetAttribute(name, formatInt(value).c_str()); }
void setFlag(XMLElement* e, const char* name, bool value) { setInt(e, name, value ? 1 : 0); }
// Packs the channels into one unsigned word. Colours written without alpha are the ones
// readColourRgb reads back, which takes three channels and ignores the rest of the word.
void setColour(XMLElement* e, const char* name, const float* channels, bool withAlpha)
{
    e->SetAttribute(name, formatUnsigned(packColour(channels, withAlpha)).c_str());
}

// The document owns the new element and frees it, so the returned pointer is valid no longer than
// doc. Elements appear in the file in the order of these calls.
XMLElement* appendElement(XMLDocument& doc, XMLElement* parent, const char* name)
{
    XMLElement* e = doc.NewElement(name);
    parent->InsertEndChild(e);
    return e;
}

void writeSettings(XMLDocument& doc, XMLElement* root, const Scene& s)
{
    XMLElement* e = appendElement(doc, root, "Lighting");
    setReal(e, "updown", s.lightUpDown);
    setReal(e, "around", s.lightAround);
    // One channel stands for each light level: the preset holds a single number, and applyLighting
    // passes that number to the scene's setters.
    setReal(e, "a", s.lightAmbient[0]);
    setReal(e, "d", s.lightDiffuse[0]);
    setReal(e, "s", s.lightSpecular[0]);
    setFlag(e, "fullbright", s.fullBright);

    e = appendElement(doc, root, "Shadows");
    setFlag(e, "enabled", s.shadowsEnabled);
    setReal(e, "length", s.shadowLength);
    setReal(e, "opacity", s.shadowOpacity);
    setInt(e, "numberblur", s.shadowBlurCount);
    setColour(e, "colour", s.shadowColour, false);

    e = appendElement(doc, root, "Reflection");
    setFlag(e, "enabled", s.reflectionEnabled);
    setReal(e, "length", s.reflectionLength);
    setReal(e, "opacity", s.reflectionOpacity);

    // The background path is text in the locale's narrow encoding, which on
    // Linux is the UTF-8 the core already holds.
    e = appendElement(doc, root, "Background");
    setFlag(e, "transparent", s.transparentBackground);
    setColour(e, "colour", s.backgroundColour, false);
    e->SetAttribute("texture", storedPath(s.backgroundImage.path).c_str());

    e = appendElement(doc, root, "Camera");
    setReal(e, "fov", s.fov);
    setReal(e, "perspective", s.perspective);
    setReal(e, "cameraDistance", s.cameraDistance);
    setReal(e, "rotateX", s.cameraRotateX);
    setReal(e, "rotateY", s.cameraRotateY);
    setReal(e, "translateX", s.cameraTranslateX);
    setReal(e, "translateY", s.cameraTranslateY);

    e = appendElement(doc, root, "Render");
    setInt(e, "width", s.renderWidth);
    setInt(e, "height", s.renderHeight);

    // Only a scene that differs from the defaults says so: presets of the
    // OpenGL engine stay as they always were.
    if (s.renderEngine != RenderEngine::OpenGL || s.renderSamples != DefaultRenderSamples) {
        // Either difference is enough: Cycles with the default samples writes this element, and so
        // does OpenGL with another sample count. Both attributes are then written together.
        e = appendElement(doc, root, "Engine");
        e->SetAttribute("name", s.renderEngine == RenderEngine::Cycles ? "cycles" : "opengl");
        setInt(e, "samples", s.renderSamples);
    }
}

// A shape is stored as its kind and parameters, so it is built again on
// load; nothing for models of other kinds.
void writeShape(XMLDocument& doc, XMLElement* model, const std::string& shape)
{
    if (shape.empty())
        return;
    std::string error;
    std::optional<shapes::ShapeParams> params = shapes::parseShape(shape, &error);
    if (!params)
        return;
    XMLElement* e = appendElement(doc, model, "Shape");
    // The kind and the parameters share one flat attribute list. buildShapeModel undoes this by
    // treating each attribute not called "kind" as a parameter, so no parameter may use that name.
    e->SetAttribute("kind", params->kind.c_str());
    for (const auto& [name, value] : params->fields())
        e->SetAttribute(name.c_str(), value.c_str());
}

// Writes the path, the text fields and the shape side by side without saying which of them made
// the model. loadModel settles that by precedence: a Shape element first, then a non-empty
// modelText, then the path.
void writeModel(XMLDocument& doc, XMLElement* root, const model::Model& m)
{
    XMLElement* e = appendElement(doc, root, "Model");
    e->SetAttribute("path", storedPath(m.path).c_str());
    setReal(e, "rotateX", m.rotateX);
    setReal(e, "rotateY", m.rotateY);
    setReal(e, "rotateZ", m.rotateZ);
    setReal(e, "translateX", m.translateX);
    setReal(e, "translateY", m.translateY);
    setReal(e, "translateZ", m.translateZ);
    setReal(e, "scaleX", m.scaleX);
    setReal(e, "scaleY", m.scaleY);
    setReal(e, "scaleZ", m.scaleZ);
    e->SetAttribute("modelFont", m.modelFont.c_str());
    e->SetAttribute("modelText", m.modelText.c_str());
    setInt(e, "fontWeight", m.fontWeight);
    setFlag(e, "fontSystem", m.fontSystem);
    setFlag(e, "fontItalic", m.fontItalic);
    setReal(e, "fontExtrusion", m.fontExtrusion);
    writeShape(doc, e, m.shape);

    for (size_t i = 0; i < m.materials.size(); ++i) {
        const model::Material& mat = m.materials[i];
        XMLElement* me = appendElement(doc, e, "Material");
        // The index is stored explicitly because applyMaterial finds the part by this number and
        // not by the position of the element.
        me->SetAttribute("index", formatUnsigned(static_cast<uint32_t>(i)).c_str());
        setColour(me, "ambient", mat.ambient, true);
        setColour(me, "diffuse", mat.diffuse, true);
        setColour(me, "specular", mat.specular, true);
        setColour(me, "colour", mat.colour, false);
        setReal(me, "shininess", mat.shininess);
        setReal(me, "transparency", mat.transparency);
        setInt(me, "twoSided", mat.twoSided);
        setReal(me, "envStrength", mat.envStrength);
        setReal(me, "depthStrength", mat.depthStrength);
        me->SetAttribute("texPath", storedPath(mat.texture.path).c_str());
        me->SetAttribute("envPath", storedPath(mat.envTexture.path).c_str());
        me->SetAttribute("depthPath", storedPath(mat.depthTexture.path).c_str());
    }
}

std::string presetDocument(const Scene& scene)
{
    XMLDocument doc;
    XMLElement* root = doc.NewElement("Scene");
    doc.InsertEndChild(root);
    XMLElement* version = doc.NewElement("Quillon");
    // loadPreset accepts exactly this number. Changing it here alone would make newly saved
    // presets unreadable, and changing it there alone would shut out the existing ones.
    version->SetAttribute("v", "3");
    root->InsertFirstChild(version);
    writeSettings(doc, root, scene);
    for (const auto& m : scene.models)
        if (m)
            writeModel(doc, root, *m);

    // Without a file the printer collects the text in memory, and false asks for the indented form
    // instead of the compact one.
    tinyxml2::XMLPrinter printer(nullptr, false);
    doc.Print(&printer);
    // CStrSize counts the terminating zero, so a size of 101 means 100 bytes of text. The maximum
    // keeps a size of 0 from turning into a huge length in the cast.
    return std::string(printer.CStr(), static_cast<size_t>(std::max(printer.CStrSize() - 1, 0)));
}

// ---------------------------------------------------------------- reading

bool readPresetFile(const std::string& path, std::string& text)
{
    struct stat st {};
    // The checks come before the file is opened, so a folder, pipe or device is turned away
    // without a read that might block. The limit is 64 * 1,048,576 = 67,108,864 bytes, and a file
    // of exactly that size still passes.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxPresetBytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Makes a missing attribute and an empty one look the same. Where the difference matters, as for
// texPath and the background texture, the code asks for the attribute directly and tests the
// pointer.
std::string textAttribute(const XMLElement& e, const char* name)
{
    const char* text = e.Attribute(name);
    return text ? std::string(text) : std::string();
}

void readRealInto(const XMLElement& e, const char* name, float& field) { readReal(e.Attribute(name), field); }

// A colour word as red, green and blue (0..1); its top byte is not used.
bool readColourRgb(const XMLElement& e, const char* name, float* rgb)
{
    uint32_t word = 0;
    // The colour is written after the whole word has been read, so a missing or malformed
    // attribute leaves all three channels as they were.
    if (!readUnsigned(e.Attribute(name), word))
        return false;
    for (int i = 0; i < 3; ++i)
        rgb[i] = colourChannel(word, i);
    return true;
}

float clampUnit(float v) { return std::clamp(v, 0.0f, 1.0f); }

void applyLighting(Scene& s, const XMLElement& e)
{
    float upDown = 0, around = 0;
    // The direction is set from both angles or not at all; one angle alone changes nothing.
    if (readReal(e.Attribute("updown"), upDown) && readReal(e.Attribute("around"), around))
        s.setLightDirection(upDown, around);
    // Full-bright first: with lighting off the levels below are ignored.
    bool on = false;
    if (readFlag(e.Attribute("fullbright"), on))
        s.setFullBright(on);
    float level = 0;
    if (readReal(e.Attribute("a"), level))
        s.setLightAmbient(level);
    if (readReal(e.Attribute("d"), level))
        s.setLightDiffuse(level);
    if (readReal(e.Attribute("s"), level))
        s.setLightSpecular(level);
}

// Length is held at zero or above here, so -2 becomes 0, while opacity and blur count go through
// the scene's setters. The variable v is shared by two reads, but each use follows a successful
// read, so no value carries over from one attribute to the next.
void applyShadows(Scene& s, const XMLElement& e)
{
    readFlag(e.Attribute("enabled"), s.shadowsEnabled);
    float v = 0;
    if (readReal(e.Attribute("length"), v))
        s.shadowLength = std::max(v, 0.0f);
    if (readReal(e.Attribute("opacity"), v))
        s.setShadowOpacity(v);
    int count = 0;
    if (readInt(e.Attribute("numberblur"), count))
        s.setShadowBlur(count);
    readColourRgb(e, "colour", s.shadowColour);
}

void applyReflection(Scene& s, const XMLElement& e)
{
    readFlag(e.Attribute("enabled"), s.reflectionEnabled);
    float v = 0;
    if (readReal(e.Attribute("length"), v))
        s.setReflectionLength(v);
    if (readReal(e.Attribute("opacity"), v))
        s.reflectionOpacity = clampUnit(v);
}

// The result of the image load is not looked at, so a background picture that has gone missing
// does not stop the rest of the preset from loading.
void applyBackground(Scene& s, const XMLElement& e)
{
    readFlag(e.Attribute("transparent"), s.transparentBackground);
    readColourRgb(e, "colour", s.backgroundColour);
    // Present but empty still counts: it resolves to the program folder,
    // which is no image, so the load fails and the old picture stays.
    if (const char* texture = e.Attribute("texture"))
        s.backgroundImage.loadFromFile(platform::resolveProgramPath(texture));
}

// The field of view goes through its setter and perspective is kept from going negative. The
// distance, rotations and translations are taken as they are read, since negative angles and
// offsets are ordinary values.
void applyCamera(Scene& s, const XMLElement& e)
{
    float v = 0;
    if (readReal(e.Attribute("fov"), v))
        s.setFieldOfView(v);
    if (readReal(e.Attribute("perspective"), v))
        s.perspective = std::max(v, 0.0f);
    readRealInto(e, "cameraDistance", s.cameraDistance);
    readRealInto(e, "rotateX", s.cameraRotateX);
    readRealInto(e, "rotateY", s.cameraRotateY);
    readRealInto(e, "translateX", s.cameraTranslateX);
    readRealInto(e, "translateY", s.cameraTranslateY);
}

void applyRender(Scene& s, const XMLElement& e)
{
    int width = 0, height = 0;
    // Width and height count as a pair: if one cannot be read, the size and the aspect both stay
    // as they were.
    if (!readInt(e.Attribute("width"), width) || !readInt(e.Attribute("height"), height))
        return;
    // The final render allocates width x height pixels and divides by the
    // height: a size outside what the Render page allows is brought into it.
    s.renderWidth = RenderSizeRange.clamp(width);
    s.renderHeight = RenderSizeRange.clamp(height);
    // The aspect comes from the clamped sizes, so it matches what will be rendered. The casts
    // avoid integer division, which would make 1920 by 1080 come out as 1 instead of about 1.78.
    s.renderAspect = static_cast<float>(s.renderWidth) / static_cast<float>(s.renderHeight);
}

// An unknown engine name keeps the current engine. Sample counts outside 1 to 65536 are ignored
// and not clamped, unlike the sizes in applyRender: 0 or 70000 keeps the present count.
void applyEngine(Scene& s, const XMLElement& e)
{
    const std::string name = textAttribute(e, "name");
    if (name == "cycles")
        s.renderEngine = RenderEngine::Cycles;
    else if (name == "opengl")
        s.renderEngine = RenderEngine::OpenGL;
    int samples = 0;
    if (readInt(e.Attribute("samples"), samples) && samples >= 1 && samples <= 65536)
        s.renderSamples = samples;
}

// Runs the sections in the order of this table, whatever their order in the file, and uses the
// first element of each name. A section that is absent leaves its fields alone. A new section
// needs a row here and matching output in writeSettings; the names are case-sensitive.
void applySettings(Scene& s, const XMLElement& root)
{
    struct Section {
        const char* name;
        void (*apply)(Scene&, const XMLElement&);
    };
    static const Section sections[] = {
        {"Lighting", applyLighting}, {"Shadows", applyShadows}, {"Reflection", applyReflection},
        {"Background", applyBackground}, {"Camera", applyCamera}, {"Render", applyRender},
        {"Engine", applyEngine},
    };
    for (const Section& section : sections)
        if (const XMLElement* e = root.FirstChildElement(section.name))
            section.apply(s, *e);
}

void applyMaterial(model::Model& m, const XMLElement& e)
{
    int index = -1;
    // The index comes from the file and is checked against the model as built now. If the model
    // has two materials, an entry with index 2 is skipped and the others still apply.
    if (!readInt(e.Attribute("index"), index) || index < 0 || static_cast<size_t>(index) >= m.materials.size())
        return;
    model::Material& mat = m.materials[static_cast<size_t>(index)];

    // Each pair holds a pointer to the material's own array, so writing through channels changes
    // the material. All four channels are read here, alpha included, to match the writer.
    for (auto [name, channels] : {std::pair{"ambient", mat.ambient}, {"diffuse", mat.diffuse}, {"specular", mat.specular}}) {
        uint32_t word = 0;
        if (readUnsigned(e.Attribute(name), word))
            for (int i = 0; i < 4; ++i)
                channels[i] = colourChannel(word, i);
    }
    readColourRgb(e, "colour", mat.colour);
    readRealInto(e, "shininess", mat.shininess);
    readRealInto(e, "transparency", mat.transparency);
    readRealInto(e, "envStrength", mat.envStrength);
    readRealInto(e, "depthStrength", mat.depthStrength);
    readInt(e.Attribute("twoSided"), mat.twoSided);

    // The preset's base texture wins over the one the model file names, even
    // when it is empty: then the part ends with no base texture at all.
    if (const char* texPath = e.Attribute("texPath")) {
        // The file name is cleared whether or not the load below succeeds, so the model file's own
        // texture name is already gone when loadModel calls prepare.
        mat.textureFile.clear();
        if (*texPath)
            mat.texture.loadFromFile(platform::resolveProgramPath(texPath));
        else
            mat.texture.unload();
    }
    // Unlike texPath, an empty environment or depth path changes nothing: whatever the model
    // already has stays.
    const std::string envPath = textAttribute(e, "envPath");
    if (!envPath.empty())
        mat.envTexture.loadFromFile(platform::resolveProgramPath(envPath));
    const std::string depthPath = textAttribute(e, "depthPath");
    if (!depthPath.empty()) {
        mat.depthTexture.loadFromFile(platform::resolveProgramPath(depthPath));
        m.buildNormalMaps();
    }
}

// Rebuilds a text model from its text and font. Null when it cannot be built.
std::unique_ptr<model::Model> buildTextModel(std::unique_ptr<model::Model> m)
{
    // A preset is outside input: a text too long to build is said so, not
    // attempted.
    auto refuse = [&](const std::string& why) {
        // Quotes at most 40 characters of the text in the message. The cut is made on code points,
        // not bytes, so it cannot split a UTF-8 character. A text of 45 is shown as 40 and three
        // dots, one of exactly 40 in full. It reads m, so it must be called before m is moved
        // away.
        std::vector<char32_t> start = platform::utf8ToCodePoints(m->modelText);
        const bool cut = start.size() > 40;
        start.resize(std::min<size_t>(start.size(), 40));
        platform::showMessage("The text model \"" + platform::codePointsToUtf8(start) + (cut ? "...\"" : "\"") +
                                  " cannot be built: " + why + ".",
                              "Quillon", platform::MessageIcon::Warning);
        return nullptr;
    };
    if (std::string problem = text::textLengthProblem(m->modelText); !problem.empty())
        return refuse(problem);
    if (m->fontSystem) {
        // A false result (no font name) keeps the empty model, as the Model
        // page does; only the extruder's errors lose the model.
        try {
            // Builds into the model passed in, so the text and font fields read from the preset
            // stay with it.
            text::buildSystemFontText(m->modelFont, m->modelText, m->fontWeight, m->fontItalic, m->fontExtrusion, *m);
        } catch (const std::exception& error) {
            return refuse(error.what());
        }
        return m;
    }
    model::ModelList built;
    if (!text::buildFontModelText(m->modelFont, m->modelText, built) || built.empty() || !built.back())
        return nullptr;
    // This builder returns a list of its own, of which the last model is taken. The text and font
    // fields are copied onto it because writeModel saves them, and without the text a preset saved
    // later could not build the model again.
    std::unique_ptr<model::Model> result = std::move(built.back());
    result->modelFont = m->modelFont;
    result->modelText = m->modelText;
    result->fontWeight = m->fontWeight;
    result->fontItalic = m->fontItalic;
    result->fontExtrusion = m->fontExtrusion;
    return result;
}

// The shape a preset stores, built again; null (with a line on stderr) when
// its kind or parameters are not valid.
std::unique_ptr<model::Model> buildShapeModel(const XMLElement& e)
{
    std::vector<std::pair<std::string, std::string>> fields;
    for (const tinyxml2::XMLAttribute* a = e.FirstAttribute(); a; a = a->Next())
        if (std::string(a->Name()) != "kind")
            fields.emplace_back(a->Name(), a->Value());
    std::string error;
    std::optional<shapes::ShapeParams> params = shapes::shapeFromFields(textAttribute(e, "kind"), fields, &error);
    if (!params) {
        // A bad shape costs only its own model: the null goes back through loadModel to
        // loadPreset, which moves on to the next one.
        std::fprintf(stderr, "preset shape: %s\n", error.c_str());
        return nullptr;
    }
    return shapes::shapeModel(*params);
}

// Builds one model, or returns null if its source fails. The order matters: text fields come first
// because buildTextModel needs them, and transforms and materials come after the geometry because
// the shape and text branches may replace the whole object, along with anything set on it before.
std::unique_ptr<model::Model> loadModel(const XMLElement& e)
{
    auto m = std::make_unique<model::Model>();
    m->modelFont = textAttribute(e, "modelFont");
    m->modelText = textAttribute(e, "modelText");
    readInt(e.Attribute("fontWeight"), m->fontWeight);
    readFlag(e.Attribute("fontSystem"), m->fontSystem);
    readFlag(e.Attribute("fontItalic"), m->fontItalic);
    readRealInto(e, "fontExtrusion", m->fontExtrusion);

    if (const XMLElement* shape = e.FirstChildElement("Shape")) {
        m = buildShapeModel(*shape);
        if (!m)
            return nullptr;
    } else if (!m->modelText.empty()) {
        m = buildTextModel(std::move(m));
        if (!m)
            return nullptr;
    } else {
        m->path = platform::resolveProgramPath(textAttribute(e, "path"));
        if (!model::readModelFile(m->path, *m))
            return nullptr;
    }
    // As when a model is loaded by hand: one with nothing to show (a blank
    // text, an empty file) would only bring non-finite bounds into the scene.
    if (!model::hasUsableGeometry(*m))
        return nullptr;

    // The pairs hold pointers into the final model, so this list must be made after the branches
    // above have settled which object m owns.
    for (auto [name, field] : {std::pair{"rotateX", &m->rotateX}, {"rotateY", &m->rotateY}, {"rotateZ", &m->rotateZ},
                               {"translateX", &m->translateX}, {"translateY", &m->translateY},
                               {"translateZ", &m->translateZ}, {"scaleX", &m->scaleX}, {"scaleY", &m->scaleY},
                               {"scaleZ", &m->scaleZ}})
        readRealInto(e, name, *field);

    // Elements apply in file order, so if two carry the same index, the later one overrides the
    // values it can set.
    for (const XMLElement* me = e.FirstChildElement("Material"); me; me = me->NextSiblingElement("Material"))
        applyMaterial(*m, *me);

    // Comes last, once the geometry, transforms and materials have their values from the preset.
    m->prepare();
    return m;
}

}  // namespace

bool savePreset(const Scene& scene, const std::string& path)
{
    if (path.empty())
        return false;
    // The document is complete before the target file is touched, and the result of the
    // replacement is the result of the save.
    return platform::replaceFile(path, presetDocument(scene));
}

// Returns false, with the scene untouched, if the file cannot be read, is not well-formed XML or
// lacks version 3. After those checks it returns true even if some models could not be built; they
// are left out. With both load flags off it only tests whether the file is a usable preset.
bool loadPreset(Scene& scene, const std::string& path, bool loadSettings, bool loadModels, bool keepModels)
{
    std::string text;
    if (!readPresetFile(path, text))
        return false;
    XMLDocument doc;
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
        return false;
    // Files written elsewhere may name their root differently; only the
    // version element under it counts.
    const XMLElement* root = doc.FirstChildElement();
    if (!root)
        return false;
    const XMLElement* version = root->FirstChildElement("Quillon");
    int v = 0;
    if (!version || !readInt(version->Attribute("v"), v) || v != 3)
        return false;

    if (loadSettings)
        applySettings(scene, *root);
    if (loadModels) {
        if (!keepModels) {
            // The selection is an index into the models, so it is reset along with them. When
            // models are kept, new ones are added at the end and the existing indices still point
            // to the same models.
            scene.deleteAllModels();
            scene.selectedModel = -1;
            scene.selectedMaterial = -1;
        }
        for (const XMLElement* e = root->FirstChildElement("Model"); e; e = e->NextSiblingElement("Model"))
            if (std::unique_ptr<model::Model> m = loadModel(*e))
                scene.models.push_back(std::move(m));
    }
    return true;
}

void resetSceneBasic(Scene& scene) { scene.reset(); }

// Deletes the models explicitly before the reset, a step that resetSceneBasic leaves out.
void resetSceneWithModels(Scene& scene)
{
    scene.deleteAllModels();
    scene.reset();
}

}  // namespace scene
