#include "Tab_Render.h"

#include "AppServices.h"
#include "Dialogs.h"
#include "image/ImageWriters.h"
#include "OpenglWindow.h"
#include "render/Renderer.h"
#include "scene/Scene.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <string>

Tab_Render::Tab_Render(QWidget* parent) : TabPage(QStringLiteral("Render "), parent) {}

void Tab_Render::createControls()
{
    app::ControlGroup group = addGroup(QStringLiteral("Output Resolution"));
    m_width = group.addPair(QStringLiteral("Width"), app::BoxKind::Number, 1003, 1015);
    m_height = group.addPair(QStringLiteral("Height"), app::BoxKind::Number, 1013, 1004);
    auto* note = new QLabel(QStringLiteral("Note: Rendering can take substantially longer at higher resolutions."));
    note->setWordWrap(true);
    group.addWide(note);

    app::ControlGroup actions = addPlainRows();
    m_renderButton = actions.addButton(QStringLiteral("Render"), 1017);
    m_progress = new QProgressBar;
    m_progress->setTextVisible(false);
    app::setControlId(m_progress, 1028);
    actions.addWide(m_progress);

    for (app::SliderBoxPair* pair : {m_width, m_height}) {
        pair->sliderMoved = [this, pair](int position) { sliderMoved(pair, position); };
        pair->boxChanged = [this, pair](const QString& text) { boxChanged(pair, text); };
    }
    connect(m_renderButton, &QPushButton::clicked, this, &Tab_Render::render);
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
    if (!isCreated())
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
    const QString path = app::askFileName(this, request);
    render::Renderer* renderer = render::renderer();
    if (path.isEmpty() || !renderer)
        return;

    OpenglWindow* view = app::programWindows().view;
    bool ok = false;
    std::string error;
    {
        const app::WaitCursor wait;
        app::makeViewContextCurrent();
        // The progress bar repaints between tiles; the view must not draw
        // meanwhile, its frame would land in the tile being rendered.
        if (view)
            view->setFinalRenderRunning(true);
        ok = renderer->renderToFile(QFile::encodeName(path).toStdString(), width, height,
                                    [this](int percent) {
                                        m_progress->setValue(percent);
                                        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                                    },
                                    &error);
        if (view)
            view->setFinalRenderRunning(false);
    }
    if (ok) {
        m_progress->setValue(100);
        app::showMessageBox(this, QStringLiteral("Rendering completed."), QStringLiteral("Quillon"),
                            QMessageBox::Information);
    } else {
        app::showMessageBox(this,
                            QStringLiteral("Could not render to \"%1\": %2")
                                .arg(QDir::toNativeSeparators(path), QString::fromStdString(error)),
                            QStringLiteral("Quillon"), QMessageBox::Warning);
    }
    m_progress->setValue(0);
}
