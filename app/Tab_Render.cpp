#include "Tab_Render.h"

#include "AppServices.h"
#include "Dialogs.h"
#include "image/ImageWriters.h"
#include "OpenglWindow.h"
#include "render/FinalRenderJob.h"
#include "scene/Scene.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <string>
#include <tuple>

namespace {

QString failureText(const QString& path, const std::string& error)
{
    return QStringLiteral("Could not render to \"%1\": %2")
        .arg(QDir::toNativeSeparators(path), QString::fromStdString(error));
}

}  // namespace

QString Tab_Render::completedText(const QString& path)
{
    return QStringLiteral("Rendering completed.\n\nThe picture is saved as \"%1\".").arg(QDir::toNativeSeparators(path));
}

Tab_Render::Tab_Render(QWidget* parent) : TabPage(QStringLiteral("Render "), parent) {}

Tab_Render::~Tab_Render()
{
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

    app::ControlGroup actions = addPlainRows();
    std::tie(m_renderButton, m_cancelButton) =
        actions.addButtons(QStringLiteral("Render"), 1017, QStringLiteral("Cancel"), 1029);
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
    m_maximumWidth = MaximumSize;
    m_maximumHeight = MaximumSize;
    m_width->setPosition(s->renderWidth);
    m_height->setPosition(s->renderHeight);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_width->writeInteger(m_width->position());
    m_height->writeInteger(m_height->position());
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
    s->renderAspect = float(s->renderWidth) / float(s->renderHeight);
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

    app::makeViewContextCurrent();
    auto job = std::make_unique<render::FinalRenderJob>(*renderer, width, height, QFile::encodeName(path).toStdString());
    if (!job->started()) {
        app::showMessageBox(this, failureText(path, job->error()), QStringLiteral("Quillon"), QMessageBox::Warning);
        return;
    }
    m_job = std::move(job);
    m_path = path;
    m_progress->setValue(0);
    setRunning(true);
    emit renderStarted();
    QTimer::singleShot(0, this, &Tab_Render::renderNextTile);
}

void Tab_Render::renderNextTile()
{
    if (!m_job)
        return;
    app::makeViewContextCurrent();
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
    const std::string error = m_job->error();
    m_job.reset();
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

void Tab_Render::cancelRender()
{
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

void Tab_Render::setRunning(bool running)
{
    m_width->setEnabled(!running);
    m_height->setEnabled(!running);
    m_renderButton->setEnabled(!running);
    m_cancelButton->setEnabled(running);
    m_status->setText(running ? QStringLiteral("Rendering. The scene is locked until the render ends.") : QString());
}
