#include "BackgroundLoads.h"

#include "AppServices.h"
#include "SceneHistory.h"
#include "image/ArtworkProcess.h"
#include "image/ImageFiles.h"
#include "image/PictureCache.h"
#include "image/Texture.h"
#include "model/ModelLoader.h"
#include "platform/Paths.h"
#include "scene/Scene.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <thread>

namespace app {

struct BackgroundLoads::Job {
    const void* target = nullptr;
    QString label;
    std::atomic<bool> cancelled{false};
    std::thread thread;
    Apply apply;   // once read
};

namespace {

BackgroundLoads* programLoads = nullptr;

// Pictures and models below this rarely take longer to read than a frame
// or two takes to draw.
constexpr qint64 ForegroundBytes = qint64(2) << 20;

}  // namespace

BackgroundLoads* backgroundLoads() { return programLoads; }

void setBackgroundLoads(BackgroundLoads* loads) { programLoads = loads; }

int viewVectorSide()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal longer = screen ? std::max(screen->size().width(), screen->size().height()) * screen->devicePixelRatio()
                                : 0.0;
    return std::clamp(int(longer), 1024, image::VectorRasterSide);
}

bool loadsInBackground(const QString& path)
{
    const std::string extension = QFileInfo(path).suffix().prepend(QLatin1Char('.')).toStdString();
    if (const image::ImageFormat* format = image::findImageFormat(extension); format && format->rasterise)
        return true;
    return QFileInfo(path).size() >= ForegroundBytes;
}

BackgroundLoads::BackgroundLoads(QObject* parent) : QObject(parent) {}

BackgroundLoads::~BackgroundLoads()
{
    for (const auto& job : m_jobs)
        job->cancelled = true;
    for (const auto& job : m_jobs)
        if (job->thread.joinable())
            job->thread.join();
    if (!m_waiting.empty())
        makeViewContextCurrent();   // for what a waiting load holds; none when the view has gone
}

void BackgroundLoads::start(const void* target, const QString& label, Work work)
{
    for (const auto& job : m_jobs)
        if (target && job->target == target)
            job->cancelled = true;
    auto job = std::make_shared<Job>();
    job->target = target;
    job->label = label;
    m_jobs.push_back(job);
    // The result comes back through the application object, which outlives
    // this one: a load that ends after its window went finds no one.
    QPointer<BackgroundLoads> self(this);
    job->thread = std::thread([job, self, work = std::move(work)] {
        image::setArtworkCancelFlag(&job->cancelled);
        Apply apply = work(job->cancelled);
        image::setArtworkCancelFlag(nullptr);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [job, self, apply = std::move(apply)]() mutable {
                if (self)
                    self->finished(job, std::move(apply));
            },
            Qt::QueuedConnection);
    });
    emit changed();
}

void BackgroundLoads::finished(const std::shared_ptr<Job>& job, Apply apply)
{
    if (job->thread.joinable())
        job->thread.join();
    if (job->cancelled || !apply) {
        end(job);
        return;
    }
    job->apply = std::move(apply);
    m_waiting.push_back(job);
    applyWaiting();
}

void BackgroundLoads::end(const std::shared_ptr<Job>& job)
{
    std::erase(m_jobs, job);
    std::erase(m_waiting, job);
    // What it holds (a model half uploaded) goes with the view's context
    // current.
    if (job->apply) {
        makeViewContextCurrent();
        job->apply = nullptr;
    }
    emit changed();
}

void BackgroundLoads::applyWaiting()
{
    m_turnQueued = false;
    while (!m_held && !m_waiting.empty()) {
        const std::shared_ptr<Job> job = m_waiting.front();
        if (job->cancelled) {
            end(job);
            continue;
        }
        if (!job->apply()) {
            // More at the next turn; the window paints meanwhile. A timer,
            // not a posted call: posted calls go before the view's update
            // requests and the window's input, so turns queued that way ran
            // back to back with no paint between them.
            if (!m_turnQueued) {
                m_turnQueued = true;
                QTimer::singleShot(1, Qt::PreciseTimer, this, &BackgroundLoads::applyWaiting);
            }
            return;
        }
        emit applied();
        end(job);
    }
}

void BackgroundLoads::cancelAll()
{
    for (const auto& job : m_jobs)
        job->cancelled = true;
    // A load applied in turns stops now rather than at its next turn.
    for (const auto& job : std::vector<std::shared_ptr<Job>>(m_waiting))
        end(job);
    emit changed();
}

int BackgroundLoads::running() const
{
    int count = 0;
    for (const auto& job : m_jobs)
        count += job->cancelled ? 0 : 1;
    return count;
}

QString BackgroundLoads::label() const
{
    for (auto it = m_jobs.rbegin(); it != m_jobs.rend(); ++it)
        if (!(*it)->cancelled)
            return (*it)->label;
    return {};
}

void BackgroundLoads::setHeld(bool held)
{
    m_held = held;
    applyWaiting();
}

namespace {

bool inScene(const model::Model* model)
{
    if (const scene::Scene* s = currentScene())
        for (const auto& m : s->models)
            if (m.get() == model)
                return true;
    return false;
}

// Slices of a model's vertex buffers stored in one turn of the event loop:
// as many as fit in half a frame (a chunk of a mesh a step).
bool stepWithin(model::StagedFinish& finish)
{
    constexpr size_t SliceBytes = size_t(2) << 20;
    constexpr qint64 TurnNanoseconds = 10'000'000;
    QElapsedTimer clock;
    clock.start();
    while (!finish.step(SliceBytes))
        if (clock.nsecsElapsed() >= TurnNanoseconds)
            return false;
    return true;
}

// The picture slot a load fills: a later load for it supersedes this one.
const void* slotOf(model::Model* model, int part, scene::Picture which)
{
    if (part < 0 || part >= int(model->materials.size()))
        return model;
    model::Material& material = model->materials[size_t(part)];
    return which == scene::Picture::Base          ? &material.texture
           : which == scene::Picture::Environment ? &material.envTexture
                                                  : &material.depthTexture;
}

}  // namespace

namespace {

// The picture at `path` handed to `apply` with the view's context current:
// at once for a small file (nothing decoded ahead: `apply` reads it), else
// decoded on a worker and handed over when ready, superseding a load for
// the same `slot` that still runs.
void loadPicture(const void* slot, const QString& path, std::function<void(const scene::DecodedPicture&)> apply)
{
    BackgroundLoads* loads = backgroundLoads();
    if (!loads || !loadsInBackground(path)) {
        makeViewContextCurrent();
        apply({});
        return;
    }
    const std::string file = QFile::encodeName(path).toStdString();
    makeViewContextCurrent();
    const image::DecodeSides sides = image::decodeSides();
    const image::ImageFormat* format = image::findImageFormat(platform::extensionOf(file));
    const int vectorSide = format && format->rasterise ? sides.vector : 0;
    loads->start(slot, QFileInfo(path).fileName(),
                 [file, sides, vectorSide, apply](const std::atomic<bool>&) -> BackgroundLoads::Apply {
                     image::SharedPicture picture = image::decodePicture(file, sides.vector, sides.texture);
                     if (!picture)
                         return nullptr;
                     return [apply, picture, vectorSide] {
                         makeViewContextCurrent();
                         apply({picture.get(), vectorSide});
                         return true;
                     };
                 });
}

}  // namespace

void loadPartPicture(model::Model* model, int part, scene::Picture which, const QString& path,
                     const QString& editLabel, AfterLoad after)
{
    const std::string file = QFile::encodeName(path).toStdString();
    loadPicture(slotOf(model, part, which), path,
                [model, part, which, file, editLabel, after](const scene::DecodedPicture& decoded) {
                    if (!inScene(model))
                        return;
                    const SceneEdit edit(editLabel);
                    // A picture that does not load leaves the part as it was.
                    (void)scene::setPartPicture(*model, part, which, file, decoded);
                    if (after)
                        after();
                    repaintView();
                });
}

void loadBackgroundPicture(const QString& path, AfterLoad after)
{
    scene::Scene* s = currentScene();
    if (!s)
        return;
    const std::string file = QFile::encodeName(path).toStdString();
    loadPicture(&s->backgroundImage, path, [file, after](const scene::DecodedPicture& decoded) {
        scene::Scene* s = currentScene();
        if (!s)
            return;
        const SceneEdit edit(QStringLiteral("Load Background Image"));
        if (decoded.pixels)
            s->backgroundImage.loadDecoded(file, *decoded.pixels, decoded.vectorSide);
        else
            (void)s->backgroundImage.loadFromFile(file);
        if (after)
            after();
        repaintView();
    });
}

bool loadModel(const QString& path, const QString& editLabel, AfterLoad after)
{
    scene::Scene* s = currentScene();
    if (!s)
        return false;
    const std::string file = QFile::encodeName(path).toStdString();
    BackgroundLoads* loads = backgroundLoads();
    if (!loads || !model::readsWithoutGl(file) || !loadsInBackground(path)) {
        const SceneEdit edit(editLabel);
        makeViewContextCurrent();
        if (!model::loadModelFile(file, s->models))
            return false;   // reported by the loader
        if (after)
            after();
        return true;
    }
    makeViewContextCurrent();
    const image::DecodeSides sides = image::decodeSides();
    loads->start(nullptr, QFileInfo(path).fileName(),
                 [file, sides, editLabel, after](const std::atomic<bool>& cancelled) -> BackgroundLoads::Apply {
                     auto read = std::make_shared<std::unique_ptr<model::Model>>(model::readPreparedModel(file));
                     // The model's own textures are decoded here too; its
                     // upload then finds them.
                     std::vector<image::SharedPicture> pictures;
                     if (*read)
                         for (const model::Material& material : (*read)->materials)
                             if (!material.textureFile.empty() && !cancelled)
                                 pictures.push_back(image::decodePicture(
                                     model::Model::textureFileOf(material, platform::folderOf((*read)->path)),
                                     sides.vector, sides.texture));
                     // Put in the scene once its buffers are complete, a slice
                     // at each turn meanwhile.
                     auto finish = std::make_shared<std::unique_ptr<model::StagedFinish>>();
                     return [read, pictures, finish, editLabel, after]() -> bool {
                         scene::Scene* s = currentScene();
                         if (!s)
                             return true;
                         makeViewContextCurrent();
                         if (*read && !(*finish))
                             *finish = std::make_unique<model::StagedFinish>(**read);
                         if (*finish && !stepWithin(**finish))
                             return false;
                         finish->reset();
                         const SceneEdit edit(editLabel);
                         if (model::addPreparedModel(std::move(*read), s->models) && after)
                             after();
                         repaintView();
                         return true;
                     };
                 });
    return true;
}

}  // namespace app
