#include "SceneSetup.h"

#include "image/ImageFiles.h"
#include "image/PrintSize.h"
#include "image/Texture.h"
#include "model/ModelLoader.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "image/ImageFiles.h"
#include "render/ModelLibrary.h"
#include "render/Renderer.h"
#include "scene/Parts.h"
#include "scene/Preset.h"
#include "scene/RenderSize.h"
#include "scene/Scene.h"
#include "shapes/ShapeModel.h"
#include "shapes/ShapeParams.h"

#include <tinyxml2.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <malloc.h>
#include <unistd.h>

namespace cli {

namespace {

std::string inQuotes(const std::string& path)
{
    return "'" + path + "'";
}

// Paths given on the command line are the user's, relative to where the
// command runs; the core resolves relative paths against the program folder,
// and a saved preset must still find them from elsewhere.
std::string absolutePath(const std::string& path)
{
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

using scene::findPart;
using scene::mainPart;
using scene::partNames;
using scene::unreadableReason;

std::string loadFailureReason(const std::string& path, MessageCapture& capture, const std::string& fallback)
{
    std::string reason = unreadableReason(path);
    if (reason.empty())
        reason = capture.take();
    else
        capture.take();
    return reason.empty() ? fallback : reason;
}

// A soft diagonal gradient with a lighter band, so the demo's cover reads as
// artwork rather than a flat colour.
void uploadGradientCover(image::Texture& texture)
{
    constexpr int Size = 256;
    std::vector<uint8_t> pixels(size_t(Size) * Size * 3);
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            const float s = float(x) / (Size - 1), t = float(y) / (Size - 1);
            const float band = std::exp(-std::pow((t - 0.62f) * 9.0f, 2.0f));
            uint8_t* p = &pixels[(size_t(y) * Size + x) * 3];
            p[0] = uint8_t(std::min(255.0f, 30 + 60 * s + 200 * band));
            p[1] = uint8_t(std::min(255.0f, 60 + 110 * t + 190 * band));
            p[2] = uint8_t(std::min(255.0f, 150 + 90 * (1 - s) * t + 100 * band));
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    texture.upload(pixels.data(), GL_RGB, Size, Size);
    texture.loaded = true;
}

Failure addDemoModel(scene::Scene& scene, MessageCapture& capture)
{
    const int row = render::DefaultLibraryModel;
    if (platform::fileExists(render::ModelLibrary::resolvedPath(row))) {
        if (render::loadLibraryModel(scene, row))
            return {};
        return {ExitInput, "cannot load the default model " + inQuotes(render::ModelLibrary::resolvedPath(row)) + ": " +
                               loadFailureReason(render::ModelLibrary::resolvedPath(row), capture,
                                                 "not a readable model file")};
    }
    auto box = std::make_unique<model::Model>();
    render::buildBoxModel(*box, 1.5f, 2.0f, 0.45f);
    box->rotateY = -30;   // show a side as well as the cover
    box->prepare();
    uploadGradientCover(box->materials[0].texture);
    scene.models.push_back(std::move(box));
    render::selectNewModel(scene);
    return {};
}

// Library names hold neither a dot nor a slash; a file name nearly always
// does, so "Can" is the library's can and "./Can" a file.
bool looksLikeFile(const std::string& value)
{
    return value.find_first_of("./") != std::string::npos;
}

Failure addModel(scene::Scene& scene, const std::string& value, MessageCapture& capture, ReadAhead* readAhead)
{
    if (!looksLikeFile(value)) {
        if (auto row = render::ModelLibrary::find(value)) {
            const std::string path = render::ModelLibrary::resolvedPath(*row);
            if (render::loadLibraryModel(scene, *row))
                return {};
            return {ExitInput, "cannot load library model \"" + std::string(render::ModelLibrary::entry(*row).name) +
                                   "\" from " + inQuotes(path) + ": " +
                                   loadFailureReason(path, capture, "not a readable model file")};
        }
        if (!platform::fileExists(value))
            return {ExitInput, "cannot load model " + inQuotes(value) +
                                   ": no such file and no library model of that name (see --list-models)"};
    }
    const std::string path = absolutePath(value);
    if (std::string reason = unreadableReason(path); !reason.empty())
        return {ExitInput, "cannot load model " + inQuotes(value) + ": " + reason};
    std::optional<std::unique_ptr<model::Model>> early;
    if (readAhead)
        early = readAhead->take(path);
    const bool loaded =
        early ? model::addReadModel(std::move(*early), scene.models) : model::loadModelFile(path, scene.models);
    if (!loaded)
        return {ExitInput, "cannot load model " + inQuotes(value) + ": " +
                               loadFailureReason(path, capture, "not a readable model file")};
    capture.take();
    render::selectNewModel(scene);
    return {};
}

Failure addShape(scene::Scene& scene, const std::string& text)
{
    std::string error;
    std::optional<shapes::ShapeParams> params = shapes::parseShape(text, &error);
    if (!params)
        return {ExitUsage, "--shape '" + text + "': " + error};
    std::unique_ptr<model::Model> m = shapes::shapeModel(*params);
    m->prepare();
    scene.models.push_back(std::move(m));
    render::selectNewModel(scene);
    return {};
}

// A full-cover spread on a book: checked against the book's trim size,
// spine and bleed, then its panels go on back, spine and front. Nothing
// changes when it does not fit.
Failure addSpread(model::Model& target, const SceneStep& step, MessageCapture& capture)
{
    const std::string option = "--cover wrap=" + step.value;
    std::string error;
    std::optional<shapes::ShapeParams> params = shapes::parseShape(target.shape, &error);
    if (target.shape.empty() || !params || params->kind != "book")
        return {ExitUsage, option + ": a full-cover spread goes on a book made with --shape book:..."};
    const std::string path = absolutePath(step.value);
    if (std::string reason = unreadableReason(path); !reason.empty())
        return {ExitInput, "cannot load cover image " + inQuotes(step.value) + ": " + reason};
    int width = 0, height = 0;
    if (!image::pictureSize(path, width, height))
        return {ExitInput, "cannot load cover image " + inQuotes(step.value) + ": " +
                               loadFailureReason(path, capture, "not a readable image")};
    if (std::string refusal = shapes::spreadRefusal(*params, width, height); !refusal.empty())
        return {ExitUsage, option + ": " + refusal};
    params->set("wrap", 1);
    if (!shapes::reshapeModel(target, *params, &error))
        return {ExitUsage, option + ": " + error};
    for (const char* part : {"back", "spine", "front"})
        if (scene::PartResult r = scene::setPartPicture(target, findPart(target, part), scene::Picture::Base, path); !r)
            return {ExitInput, "cannot load cover image " + inQuotes(step.value) + ": " + r.reason};
    capture.take();
    return {};
}

// Fit to front picture: the shape's front takes the picture's print size
// (or, without one, its aspect at the present width), then the picture goes
// on the main part.
Failure addFitted(model::Model& target, const SceneStep& step, MessageCapture& capture)
{
    const std::string option = "--cover fit=" + step.value;
    std::string error;
    std::optional<shapes::ShapeParams> params = shapes::parseShape(target.shape, &error);
    if (target.shape.empty() || !params)
        return {ExitUsage, option + ": fitting to a picture needs a shape made with --shape"};
    const std::string path = absolutePath(step.value);
    if (std::string reason = unreadableReason(path); !reason.empty())
        return {ExitInput, "cannot load cover image " + inQuotes(step.value) + ": " + reason};
    image::PrintSize size = image::readPrintSize(path);
    if (size.pixelWidth <= 0 && !image::pictureSize(path, size.pixelWidth, size.pixelHeight))
        return {ExitInput, "cannot load cover image " + inQuotes(step.value) + ": " +
                               loadFailureReason(path, capture, "not a readable image")};
    if (!shapes::fitToFrontPicture(*params, size.pixelWidth, size.pixelHeight, size.widthMm, size.heightMm, &error) ||
        !shapes::reshapeModel(target, *params, &error))
        return {ExitUsage, option + ": " + error};
    const int part = mainPart(target);
    if (scene::PartResult r = scene::setPartPicture(target, part, scene::Picture::Base, path); !r)
        return {ExitInput, "cannot load cover image " + inQuotes(step.value) + ": " + r.reason};
    capture.take();
    return {};
}

Failure addCover(model::Model* target, const SceneStep& step, bool quiet, MessageCapture& capture,
                 ReadAhead* readAhead)
{
    const std::string option = "--cover " + (step.part.empty() ? "" : step.part + "=") + step.value;
    if (!target)
        return {ExitUsage, option + ": there is no model to put it on (add one with --model first)"};
    if (step.part == "wrap" && findPart(*target, "wrap") < 0)
        return addSpread(*target, step, capture);
    if (step.part == "fit" && findPart(*target, "fit") < 0)
        return addFitted(*target, step, capture);
    const int part = step.part.empty() ? mainPart(*target) : findPart(*target, step.part);
    if (part < 0)
        return {ExitUsage, option + ": the model has no part " +
                               (step.part.empty() ? std::string("at all") : "\"" + step.part + "\"") +
                               " (its parts: " + partNames(*target) + ")"};
    const std::string path = absolutePath(step.value);
    std::optional<ReadAhead::Picture> early;
    if (readAhead)
        early = readAhead->takePicture(path);
    // Read ahead for the largest texture this GL may not have; decoded
    // again here where it keeps smaller ones.
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    if (early && maxSide != image::TextureSide)
        early.reset();
    if (early && !early->pixels)
        return {ExitInput, "cannot load cover image " + inQuotes(step.value) + ": " +
                               image::unreadablePictureText(early->why)};
    scene::DecodedPicture decoded;
    if (early)
        decoded.pixels = early->pixels.get();
    if (scene::PartResult r = scene::setPartPicture(*target, part, scene::Picture::Base, path, decoded); !r)
        return {ExitInput, "cannot load cover image " + inQuotes(step.value) + ": " + r.reason};
    capture.take();
    if (!quiet && !scene::partShowsPictures(*target, part))
        std::fprintf(stderr, "quillon-render: warning: part %d of the model has no texture coordinates; %s will not show\n",
                     part, inQuotes(step.value).c_str());
    return {};
}

}  // namespace

MessageCapture::MessageCapture()
{
    platform::setMessageHandler([this](const std::string& text, const std::string&, platform::MessageIcon) {
        messages_.push_back(text);
    });
}

MessageCapture::~MessageCapture()
{
    platform::setMessageHandler({});
}

std::string MessageCapture::take()
{
    std::string joined;
    for (const std::string& m : messages_)
        joined += (joined.empty() ? "" : "; ") + m;
    messages_.clear();
    return joined;
}


Failure loadPresetFile(scene::Scene& scene, const std::string& path, bool drawForItsSize)
{
    if (std::string reason = unreadableReason(path); !reason.empty())
        return {ExitInput, "cannot read preset " + inQuotes(path) + ": " + reason};
    tinyxml2::XMLDocument document;
    int expectedModels = 0;
    if (document.LoadFile(path.c_str()) == tinyxml2::XML_SUCCESS && document.RootElement()) {
        for (auto* e = document.RootElement()->FirstChildElement("Model"); e; e = e->NextSiblingElement("Model"))
            ++expectedModels;
        const tinyxml2::XMLElement* size = document.RootElement()->FirstChildElement("Render");
        int width = 0, height = 0;
        if (drawForItsSize && size && size->QueryIntAttribute("width", &width) == tinyxml2::XML_SUCCESS &&
            size->QueryIntAttribute("height", &height) == tinyxml2::XML_SUCCESS)
            image::setDefaultVectorSide(render::vectorArtSide(scene::RenderSizeRange.clamp(width),
                                                              scene::RenderSizeRange.clamp(height)));
    }
    MessageCapture capture;
    if (!scene::loadPreset(scene, path, true, true, false))
        return {ExitInput, "cannot read preset " + inQuotes(path) + ": not a Quillon scene (an XML file with a "
                                                                   "\"Quillon\" element of version 3)"};
    const int missing = expectedModels - int(scene.models.size());
    if (missing > 0) {
        std::string reasons = capture.take();
        return {ExitInput, "preset " + inQuotes(path) + ": " + std::to_string(missing) + " of " +
                               std::to_string(expectedModels) + " models could not be loaded" +
                               (reasons.empty() ? std::string() : " (" + reasons + ")")};
    }
    return {};
}

ReadAhead::ReadAhead(const std::vector<SceneStep>& steps)
{
    // The files addModel will load: not library names, not pictures (their
    // planes need the GL), nothing it refuses before reading. The covers
    // addCover will load: PNG files on a part (not a spread or a fitted
    // picture, which read the picture's size first) that it can read.
    for (const SceneStep& step : steps) {
        if (step.kind == SceneStep::Kind::Cover) {
            if (step.part == "wrap" || step.part == "fit" ||
                platform::asciiLower(platform::extensionOf(step.value)) != ".png")
                continue;
            std::string path = absolutePath(step.value);
            if (!unreadableReason(path).empty())
                continue;
            PictureFile& picture = pictures_.emplace_back();
            picture.path = std::move(path);
            picture.result = picture.read.get_future();
            continue;
        }
        if (step.kind != SceneStep::Kind::Model)
            continue;
        if (!looksLikeFile(step.value) &&
            (render::ModelLibrary::find(step.value) || !platform::fileExists(step.value)))
            continue;
        std::string path = absolutePath(step.value);
        if (!unreadableReason(path).empty() || !model::readsWithoutGl(path))
            continue;
        File& file = files_.emplace_back();
        file.path = std::move(path);
        file.result = file.read.get_future();
    }
    if (files_.empty() && pictures_.empty())
        return;
    reader_ = std::thread([this] {
        // Covers first: each takes a moment, and the GL comes up meanwhile.
        for (PictureFile& picture : pictures_) {
            Picture decoded;
            if (!stop_) {
                try {
                    decoded.pixels = image::decodePicture(picture.path, image::VectorRasterSide, image::TextureSide,
                                                          &decoded.why);
                } catch (...) {
                    picture.read.set_exception(std::current_exception());
                    continue;
                }
            }
            picture.read.set_value(std::move(decoded));
        }
        for (File& file : files_) {
            if (stop_) {
                file.read.set_value(nullptr);
                continue;
            }
            try {
                file.read.set_value(model::readModel(file.path));
            } catch (...) {
                file.read.set_exception(std::current_exception());
            }
            // The parser's scratch memory lies free in this thread's own
            // heap, where the GL thread's allocations would not reuse it.
            malloc_trim(0);
        }
    });
}

ReadAhead::~ReadAhead()
{
    stop_ = true;
    if (reader_.joinable())
        reader_.join();
}

namespace {

// The first read of `path` in `files` not yet taken, once, waited for.
template <typename Files>
auto takeRead(Files& files, const std::string& path) -> std::optional<decltype(files.front().result.get())>
{
    for (auto& file : files) {
        if (file.taken || file.path != path)
            continue;
        file.taken = true;
        return file.result.get();
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::unique_ptr<model::Model>> ReadAhead::take(const std::string& path) { return takeRead(files_, path); }

std::optional<ReadAhead::Picture> ReadAhead::takePicture(const std::string& path) { return takeRead(pictures_, path); }

Failure applySteps(scene::Scene& scene, const std::vector<SceneStep>& steps, bool quiet, ReadAhead* readAhead)
{
    MessageCapture capture;
    model::Model* target = scene.models.empty() ? nullptr : scene.models.back().get();
    for (const SceneStep& step : steps) {
        Failure failure;
        switch (step.kind) {
        case SceneStep::Kind::Model:
            failure = addModel(scene, step.value, capture, readAhead);
            break;
        case SceneStep::Kind::Demo:
            failure = addDemoModel(scene, capture);
            break;
        case SceneStep::Kind::Shape:
            failure = addShape(scene, step.value);
            break;
        case SceneStep::Kind::Cover:
            failure = addCover(target, step, quiet, capture, readAhead);
            break;
        }
        if (failure)
            return failure;
        if (step.kind != SceneStep::Kind::Cover)
            target = scene.models.back().get();
    }
    return {};
}

Failure applyBackground(scene::Scene& scene, const Options& options)
{
    if (options.transparent)
        scene.transparentBackground = true;
    if (options.backgroundColour) {
        scene.transparentBackground = false;
        scene.backgroundColour[0] = options.backgroundColour->red;
        scene.backgroundColour[1] = options.backgroundColour->green;
        scene.backgroundColour[2] = options.backgroundColour->blue;
        scene.backgroundImage.unload();
    }
    if (!options.backgroundImage.empty()) {
        MessageCapture capture;
        scene.transparentBackground = false;
        const std::string path = absolutePath(options.backgroundImage);
        if (!scene.backgroundImage.loadFromFile(path)) {
            return {ExitInput, "cannot load background image " + inQuotes(options.backgroundImage) + ": " +
                                   loadFailureReason(path, capture,
                                                     image::unreadablePictureText(scene.backgroundImage.failure))};
        }
    }
    return {};
}

Failure checkWritable(const std::string& path)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return {ExitRender, "cannot write " + inQuotes(path) + ": it is a folder"};
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty())
        folder = ".";
    if (!std::filesystem::is_directory(folder, error))
        return {ExitRender, "cannot write " + inQuotes(path) + ": the folder " + inQuotes(folder) + " does not exist"};
    if (::access(folder.c_str(), W_OK) != 0)
        return {ExitRender, "cannot write " + inQuotes(path) + ": " + std::strerror(errno)};
    return {};
}

}  // namespace cli
