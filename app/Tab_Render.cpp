/*
 * Renders the scene to a picture file while the window stays usable. OpenGL renders run on the GUI
 * thread, one tile per turn of the event loop: render, startFinalRender, renderNextTile until the
 * job stops, then endRender. If vector artwork must be redrawn first, a worker thread decodes it
 * and artDrawn carries on from there. Cycles renders and timing trials run on the same worker
 * member, started by startCycles and watched by pollCycles. m_cancel is the stop signal for the
 * worker, which must be joined before its job is freed or another thread is assigned.
 */
#include "Tab_Render.h"

#include "AppServices.h"
#include "Dialogs.h"
#include "cycles/Cycles.h"
#include "image/ArtworkProcess.h"
#include "image/ImageWriters.h"
#include "image/PictureCache.h"
#include "image/Texture.h"
#include "OpenglWindow.h"
#include "render/FinalRenderJob.h"
#include "render/Renderer.h"
#include "scene/Scene.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <string>
#include <tuple>

namespace {

QString failureText(const QString& path, const std::string& error)
{
    // Both values go into one arg call, which fills the places in a single pass. With two chained
    // calls, a path containing "%2" would be taken for a place to fill.
    return QStringLiteral("Could not render to \"%1\": %2")
        .arg(QDir::toNativeSeparators(path), QString::fromStdString(error));
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    // The steady clock does not jump when the system time is changed, so differences stay valid.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Picks the unit by size, rounding seconds and minutes to whole numbers: 0.3 gives "1 s", 100
// gives "2 min" and 5400 gives "1.5 h".
QString duration(double seconds)
{
    if (seconds < 90)
        return QStringLiteral("%1 s").arg(std::max(1, int(seconds + 0.5)));
    if (seconds < 5400)
        return QStringLiteral("%1 min").arg(int(seconds / 60 + 0.5));
    return QStringLiteral("%1 h").arg(seconds / 3600, 0, 'f', 1);
}

}  // namespace

QString Tab_Render::completedText(const QString& path)
{
    return QStringLiteral("Rendering completed.\n\nThe picture is saved as \"%1\".").arg(QDir::toNativeSeparators(path));
}

Tab_Render::Tab_Render(QWidget* parent) : TabPage(QStringLiteral("Render "), parent) {}

Tab_Render::~Tab_Render()
{
    // Blender, or the drawing of the artwork, ends with the page.
    if (m_cyclesJob || m_drawingArt) {
        // The flag must be raised before the join, or closing the page would wait for the whole
        // render. The join itself is needed because the worker uses members of this page, and
        // destroying a joinable std::thread ends the program.
        m_cancel = true;
        if (m_worker.joinable())
            m_worker.join();
    }
    // The job's framebuffers and temporary file go with it.
    if (m_job) {
        app::makeViewContextCurrent();
        m_job->cancel();
    }
}

void Tab_Render::createControls()
{
    app::ControlGroup group = addGroup(QStringLiteral("Output Resolution"));
    m_width = group.addPair(QStringLiteral("Width"), app::BoxKind::Number, 1003, 1015);
    m_height = group.addPair(QStringLiteral("Height"), app::BoxKind::Number, 1013, 1004);
    auto* note = new QLabel(QStringLiteral("Note: Rendering can take substantially longer at higher resolutions."));
    note->setWordWrap(true);
    group.addWide(note);

    app::ControlGroup engine = addGroup(QStringLiteral("Engine"));
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    m_engine = new QComboBox;
    m_engine->addItem(QStringLiteral("OpenGL"));
    m_engine->addItem(QStringLiteral("Cycles (Blender)"));
    m_samples = new QSpinBox;
    m_samples->setRange(cycles::MinSamples, cycles::MaxSamples);
    m_samples->setToolTip(QStringLiteral("Samples per pixel: more are smoother and take longer"));
    m_estimateButton = new QPushButton(QStringLiteral("Estimate"));
    line->addWidget(m_engine, 1);
    line->addWidget(new QLabel(QStringLiteral("Samples")));
    line->addWidget(m_samples);
    line->addWidget(m_estimateButton);
    engine.addWide(row);
    m_estimate = new QLabel;
    m_estimate->setWordWrap(true);
    engine.addWide(m_estimate);
    m_poll = new QTimer(this);
    m_poll->setInterval(100);
    connect(m_poll, &QTimer::timeout, this, &Tab_Render::pollCycles);
    // This signal also fires when code changes the index, which is why refresh blocks it.
    connect(m_engine, &QComboBox::currentIndexChanged, this, [this] {
        if (scene::Scene* s = scene())
            s->renderEngine = m_engine->currentIndex() == 1 ? scene::RenderEngine::Cycles : scene::RenderEngine::OpenGL;
        engineChanged();
    });
    connect(m_samples, &QSpinBox::valueChanged, this, [this](int samples) {
        if (scene::Scene* s = scene())
            s->renderSamples = samples;
        m_estimate->clear();
    });
    connect(m_estimateButton, &QPushButton::clicked, this, &Tab_Render::estimate);

    app::ControlGroup actions = addPlainRows();
    std::tie(m_renderButton, m_cancelButton) =
        actions.addButtons(QStringLiteral("Render"), 1017, QStringLiteral("Cancel"), 1029);
    // Cancel is enabled only by setRunning, while something runs.
    m_cancelButton->setEnabled(false);
    m_progress = new QProgressBar;
    m_progress->setTextVisible(false);
    app::setControlId(m_progress, 1028);
    actions.addWide(m_progress);
    m_status = new QLabel;
    m_status->setWordWrap(true);
    app::setControlId(m_status, 1030);
    actions.addWide(m_status);

    for (app::SliderBoxPair* pair : {m_width, m_height}) {
        pair->sliderMoved = [this, pair](int position) { sliderMoved(pair, position); };
        pair->boxChanged = [this, pair](const QString& text) { boxChanged(pair, text); };
    }
    connect(m_renderButton, &QPushButton::clicked, this, &Tab_Render::render);
    connect(m_cancelButton, &QPushButton::clicked, this, &Tab_Render::cancelRender);
}

void Tab_Render::refresh()
{
    const scene::Scene* s = scene();
    if (!s)
        return;
    m_width->setRange(MinimumSize, MaximumSize);
    m_height->setRange(MinimumSize, MaximumSize);
    // boxChanged limits typed sizes to these maximums.
    m_maximumWidth = MaximumSize;
    m_maximumHeight = MaximumSize;
    m_width->setPosition(s->renderWidth);
    m_height->setPosition(s->renderHeight);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    // The boxes are filled from the sliders' positions, not from the scene, so both halves of a
    // pair show the same number.
    m_width->writeInteger(m_width->position());
    m_height->writeInteger(m_height->position());
    {
        // Without the blockers, setting the controls would run their handlers and write back to
        // the scene while it is being read. A sample count outside the spin box's range, for
        // instance, would be stored in its limited form.
        const QSignalBlocker quietEngine(m_engine);
        const QSignalBlocker quietSamples(m_samples);
        m_engine->setCurrentIndex(s->renderEngine == scene::RenderEngine::Cycles ? 1 : 0);
        m_samples->setValue(s->renderSamples);
    }
    // The blocked signal would have made this call, so it is made by hand.
    engineChanged();
}

void Tab_Render::engineChanged()
{
    const bool cyclesChosen = m_engine->currentIndex() == 1;
    m_samples->setEnabled(cyclesChosen && !rendering());
    m_estimateButton->setEnabled(cyclesChosen && !rendering());
    // An estimate holds only for the settings it was made with, so any change here removes it.
    m_estimate->clear();
}

void Tab_Render::sliderMoved(app::SliderBoxPair* pair, int position)
{
    pair->writeInteger(position);
    storeSizes();
    repaintView();
}

void Tab_Render::boxChanged(app::SliderBoxPair* pair, const QString& text)
{
    const int maximum = pair == m_width ? m_maximumWidth : m_maximumHeight;
    // Only the upper limit is applied here. storeSizes then reads the slider's position, so the
    // scene gets the size the slider took, not the typed text.
    pair->setPosition(std::min(app::parseInteger(text), maximum));
    storeSizes();
    repaintView();
}

void Tab_Render::storeSizes()
{
    scene::Scene* s = scene();
    if (!s)
        return;
    s->renderWidth = m_width->position();
    s->renderHeight = m_height->position();
    // The conversion to float comes before the division: 1920 by 1080 gives about 1.778, where
    // whole numbers would give 1. The height must not be zero.
    s->renderAspect = float(s->renderWidth) / float(s->renderHeight);
    if (m_estimate)
        m_estimate->clear();
}

void Tab_Render::render()
{
    if (!isCreated() || m_job)
        return;
    const app::CurrentDirectoryKeeper keep;
    const int width = m_width->position();
    const int height = m_height->position();

    app::FileDialogRequest request;
    request.kind = app::FileDialogRequest::Kind::Save;
    request.caption = QStringLiteral("Save Render");
    // One filter per writer; the name's extension chooses the format.
    QStringList filters;
    // Neighbouring writers with the same label share one filter: label "A" with patterns "*.x" and
    // "*.y" becomes "A (*.x *.y)". Only the last filter is compared, so writers sharing a label
    // must follow each other in the list. The insertion point is just before the closing bracket.
    for (const image::ImageWriter& writer : image::imageWriters()) {
        const QString label = QString::fromLatin1(writer.label), pattern = QStringLiteral("*") + QString::fromLatin1(writer.extension);
        if (!filters.isEmpty() && filters.back().startsWith(label + QStringLiteral(" (")))
            filters.back().insert(filters.back().size() - 1, QStringLiteral(" ") + pattern);
        else
            filters << QStringLiteral("%1 (%2)").arg(label, pattern);
    }
    request.filter = filters.join(QStringLiteral(";;"));
    request.defaultSuffix = QStringLiteral("png");
    request.confirmOverwrite = true;
    request.folderKind = QStringLiteral("renders");
    const QString path = app::askFileName(this, request);
    render::Renderer* renderer = app::currentRenderer();
    if (path.isEmpty() || !renderer)
        return;

    if (m_engine->currentIndex() == 1) {
        (void)startCycles(width, height, m_samples->value(), path, false);
        return;
    }
    // Vector art is drawn again at the render's size, which can take
    // seconds for a PDF: on a thread of its own first, the window painting
    // and Cancel working meanwhile; the render then finds the pictures
    // decoded (held here until it has taken them).
    app::makeViewContextCurrent();
    const int side = render::vectorArtSide(width, height);
    const std::vector<std::string> art = render::vectorArtToRedraw(renderer->scene, side);
    // With no artwork to redraw, or a picture cache budget of zero, nothing is decoded ahead and
    // the render starts at once. The last argument is false because the page has not yet been
    // locked or the start signalled.
    if (art.empty() || image::pictureCacheBudget() == 0) {
        startFinalRender(width, height, path, false);
        return;
    }
    const image::DecodeSides sides = image::decodeSides(side);
    m_path = path;
    // An earlier cancelled run leaves this flag set, so it is cleared before the thread starts.
    m_cancel = false;
    // cancelRender and the destructor use this to recognise a running worker when there is no
    // Cycles job.
    m_drawingArt = true;
    m_progress->setValue(0);
    setRunning(true);
    m_status->setText(QStringLiteral("Drawing the artwork at the render's size. The scene is locked until the render ends."));
    emit renderStarted();
    // The thread gets its own copies of the list, sizes and path, since render returns while it is
    // still working.
    m_worker = std::thread([this, art, sides, width, height, path] {
        image::setArtworkCancelFlag(&m_cancel);
        std::vector<image::SharedPicture> pictures;
        // After a cancel the remaining files are skipped, but the loop still ends normally and the
        // completion call below is still posted.
        for (const std::string& file : art)
            if (!m_cancel)
                pictures.push_back(image::decodePicture(file, sides.vector, sides.texture));
        image::setArtworkCancelFlag(nullptr);
        // The queued call runs artDrawn on the page's own thread, where widgets and the view's
        // context may be used. Qt drops the call if the page is destroyed before it is delivered.
        QMetaObject::invokeMethod(
            this,
            [this, pictures, width, height, path] {
                (void)pictures;   // held until the render has taken them
                artDrawn(width, height, path);
            },
            Qt::QueuedConnection);
    });
}

void Tab_Render::artDrawn(int width, int height, const QString& path)
{
    // Posting this call was the worker's last act, so the wait is short. The join leaves m_worker
    // free for another thread.
    if (m_worker.joinable())
        m_worker.join();
    m_drawingArt = false;
    // cancelRender only raises the flag in this phase; unlocking the page and signalling the end
    // happen here.
    if (m_cancel) {
        setRunning(false);
        emit renderEnded();
        m_status->setText(QStringLiteral("Render cancelled; no file was written."));
        return;
    }
    // The last argument is true because render has already locked the page and emitted
    // renderStarted.
    startFinalRender(width, height, path, true);
}

// The announced argument tells whether the page is already locked and renderStarted sent. If so, a
// failure here must undo both; if not, they are done once the job has started.
void Tab_Render::startFinalRender(int width, int height, const QString& path, bool announced)
{
    render::Renderer* renderer = app::currentRenderer();
    app::makeViewContextCurrent();
    auto job = renderer ? std::make_unique<render::FinalRenderJob>(*renderer, width, height,
                                                                   QFile::encodeName(path).toStdString())
                        : nullptr;
    // The job is null when there is no renderer; the message then carries an empty reason.
    if (!job || !job->started()) {
        if (announced) {
            setRunning(false);
            emit renderEnded();
        }
        app::showMessageBox(this, failureText(path, job ? job->error() : std::string()), QStringLiteral("Quillon"),
                            QMessageBox::Warning);
        return;
    }
    // The member is filled only with a job that has started, so a non-null m_job means a tile
    // render is under way.
    m_job = std::move(job);
    m_path = path;
    m_progress->setValue(0);
    if (!announced) {
        setRunning(true);
        emit renderStarted();
    }
    // A timer of zero lets this function return first; the first tile is drawn from the event
    // loop.
    QTimer::singleShot(0, this, &Tab_Render::renderNextTile);
}

void Tab_Render::renderNextTile()
{
    // A queued turn can arrive after cancelRender has freed the job, and then there is nothing to
    // do.
    if (!m_job)
        return;
    // Other code may have changed the current context between two tiles, so it is set for each
    // one.
    app::makeViewContextCurrent();
    // A false result ends the tile loop, whether through completion or failure; endRender learns
    // which from finish.
    if (!m_job->step()) {
        endRender();
        return;
    }
    m_progress->setValue(m_job->percent());
    m_status->setText(QStringLiteral("Rendered tile %1 of %2. The scene is locked until the render ends.")
                          .arg(m_job->tilesDone())
                          .arg(m_job->tileCount()));
    emit tileRendered(m_job->tilesDone(), m_job->tileCount());
    if (!m_job)
        return;   // cancelled from the signal
    // Every turn of the event loop between two tiles paints and takes input.
    QTimer::singleShot(0, this, &Tab_Render::renderNextTile);
}

void Tab_Render::endRender()
{
    const bool completed = m_job->finish();
    // The error text is copied out before the job that holds it is destroyed.
    const std::string error = m_job->error();
    m_job.reset();
    // The page is unlocked and the end signalled before the message box opens, so listeners need
    // not wait for the user to close it.
    setRunning(false);
    emit renderEnded();
    if (completed) {
        m_progress->setValue(100);
        app::showMessageBox(this, completedText(m_path), QStringLiteral("Quillon"), QMessageBox::Information);
    } else {
        app::showMessageBox(this, failureText(m_path, error), QStringLiteral("Quillon"), QMessageBox::Warning);
    }
    m_progress->setValue(0);
}

void Tab_Render::estimate()
{
    if (!isCreated() || rendering())
        return;
    const int width = m_width->position(), height = m_height->position(), samples = m_samples->value();
    // A quarter of the sides and a few samples: the time Blender takes to
    // start and read the scene is measured apart from the sampling, which
    // grows with pixels x samples.
    const int trialWidth = std::max(16, width / 4), trialHeight = std::max(16, height / 4);
    const int trialSamples = std::min(samples, 8);
    // The scale is the ratio of full work to trial work. 1920 by 1080 at 128 samples is tried at
    // 480 by 270 with 8, giving 4 x 4 x 16 = 256. Starting from a double keeps the large product
    // out of int arithmetic.
    m_trialScale = double(width) * height * samples / (double(trialWidth) * trialHeight * trialSamples);
    if (startCycles(trialWidth, trialHeight, trialSamples, QString(), true))
        m_estimate->setText(QStringLiteral("Timing a short trial..."));
}

// Prepares a Cycles job on the calling thread, then runs it on the worker. Returns false, with the
// page still unlocked, when there is no renderer or the preparation fails. A trial passes an empty
// path and ends with an estimate instead of a message box.
bool Tab_Render::startCycles(int width, int height, int samples, const QString& path, bool trial)
{
    render::Renderer* renderer = app::currentRenderer();
    if (!renderer)
        return false;
    app::makeViewContextCurrent();
    m_cancel = false;
    m_workerDone = false;
    m_percent = 0;
    // A negative value means that no progress has been reported yet.
    m_firstSampleSeconds = -1;
    m_started = std::chrono::steady_clock::now();
    cycles::Settings settings;
    settings.width = width;
    settings.height = height;
    settings.samples = samples;
    settings.cancel = &m_cancel;
    settings.progress = [this](int percent) {
        // Only the first report sets the time, which marks the end of start-up and the beginning
        // of sampling.
        if (m_firstSampleSeconds.load() < 0)
            m_firstSampleSeconds = secondsSince(m_started);
        m_percent = percent;
    };
    auto job = std::make_unique<cycles::Job>();
    const cycles::Outcome prepared = job->prepare(*renderer, settings, QFile::encodeName(path).toStdString());
    if (!prepared) {
        const QString text = trial ? QStringLiteral("Cannot time a trial: %1").arg(QString::fromStdString(prepared.message))
                                   : failureText(path, prepared.message);
        app::showMessageBox(this, text, QStringLiteral("Quillon"), QMessageBox::Warning);
        return false;
    }
    m_cyclesJob = std::move(job);
    m_trial = trial;
    m_path = path;
    // The results are reset before the thread exists, because from then on the worker writes them.
    m_cyclesDone = false;
    m_cyclesError.clear();
    // The worker holds a plain pointer while the page owns the job, so m_cyclesJob may be reset
    // only after a join.
    m_worker = std::thread([this, job = m_cyclesJob.get()] {
        const cycles::Outcome outcome = job->run();
        m_cyclesDone = bool(outcome);
        m_cyclesError = outcome.message;
        // This is set last: once the page sees it, the outcome and message above are already
        // written.
        m_workerDone = true;
    });
    m_progress->setValue(0);
    setRunning(true);
    emit renderStarted();
    m_poll->start();
    return true;
}

// Runs on the timer in the page's thread and carries the worker's progress to the widgets, which
// the worker itself does not touch.
void Tab_Render::pollCycles()
{
    if (!m_cyclesJob)
        return;
    if (m_workerDone) {
        endCycles();
        return;
    }
    m_progress->setValue(m_percent);
    m_status->setText(QStringLiteral("%1 with Cycles: %2 %. The scene is locked until the render ends.")
                          .arg(m_trial ? QStringLiteral("Timing a trial") : QStringLiteral("Rendering"))
                          .arg(m_percent.load()));
}

void Tab_Render::endCycles()
{
    m_poll->stop();
    if (m_worker.joinable())
        m_worker.join();
    // The total is taken once the poll has noticed the end, so it can include part of a timer
    // interval.
    const double total = secondsSince(m_started);
    m_cyclesJob.reset();
    setRunning(false);
    emit renderEnded();
    m_progress->setValue(0);
    if (m_trial) {
        if (m_cyclesDone) {
            // If no progress was ever reported, the whole time counts as start-up; the scaled part
            // is then zero and the estimate equals the trial's time.
            const double start = m_firstSampleSeconds >= 0 ? m_firstSampleSeconds.load() : total;
            // Only the sampling time is scaled. With 3 s of start-up, 5 s in total and a scale of
            // 256, the result is 3 + 2 x 256 = 515 s, shown as "9 min".
            const double estimate = start + (total - start) * m_trialScale;
            m_estimate->setText(QStringLiteral("About %1 at %2 x %3 with %4 samples (from a trial of %5).")
                                    .arg(duration(estimate))
                                    .arg(m_width->position())
                                    .arg(m_height->position())
                                    .arg(m_samples->value())
                                    .arg(duration(total)));
        } else {
            m_estimate->setText(QStringLiteral("The trial failed: %1").arg(QString::fromStdString(m_cyclesError)));
        }
        return;
    }
    if (m_cyclesDone)
        app::showMessageBox(this, completedText(m_path), QStringLiteral("Quillon"), QMessageBox::Information);
    else
        app::showMessageBox(this, failureText(m_path, m_cyclesError), QStringLiteral("Quillon"), QMessageBox::Warning);
}

// Stops a Cycles run and waits for it. The flag goes up before the join so that the worker can end
// early, and the job is freed only once the thread no longer uses it. With the timer stopped,
// endCycles is not reached and no result is shown.
void Tab_Render::stopCycles()
{
    m_poll->stop();
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
    m_cyclesJob.reset();
    setRunning(false);
    emit renderEnded();
    m_progress->setValue(0);
    // The text is set after setRunning, which would otherwise blank it.
    m_status->setText(m_trial ? QStringLiteral("Trial cancelled.")
                              : QStringLiteral("Render cancelled; no file was written."));
}

// Handles whichever phase is active: a Cycles job is stopped and joined here, artwork drawing is
// only told to stop, and a tile job is cancelled directly between two tiles.
void Tab_Render::cancelRender()
{
    if (m_cyclesJob) {
        stopCycles();
        return;
    }
    if (m_drawingArt) {
        m_cancel = true;   // the drawing stops; its end tells the page
        return;
    }
    if (!m_job)
        return;
    app::makeViewContextCurrent();
    m_job->cancel();
    m_job.reset();
    setRunning(false);
    emit renderEnded();
    m_progress->setValue(0);
    m_status->setText(QStringLiteral("Render cancelled; no file was written."));
}

// Locks or unlocks the controls around a run. It also replaces the status text, so callers with a
// message of their own must set it afterwards.
void Tab_Render::setRunning(bool running)
{
    m_width->setEnabled(!running);
    m_height->setEnabled(!running);
    m_renderButton->setEnabled(!running);
    m_cancelButton->setEnabled(running);
    m_engine->setEnabled(!running);
    const bool cyclesChosen = m_engine->currentIndex() == 1;
    // Unlocking must not enable the Cycles controls while OpenGL is chosen, so the engine is
    // checked as in engineChanged.
    m_samples->setEnabled(cyclesChosen && !running);
    m_estimateButton->setEnabled(cyclesChosen && !running);
    m_status->setText(running ? QStringLiteral("Rendering. The scene is locked until the render ends.") : QString());
}
