/*
 * Adds models to the scene and deletes them, with a list of library thumbnails as the source for
 * built-in ones. The commands here mostly follow one path: check the scene and the input, open a
 * SceneEdit, make the view's context current, change the scene, then refresh the pages and
 * repaint. The edit is a local object, so it spans everything up to the return, refresh included.
 * External files differ: app::loadModel does the work and calls back to finishAddedModel, which
 * text loading shares.
 */
#include "Tab_Model.h"

#include "AppServices.h"
#include "BackgroundLoads.h"
#include "CreateTextDlg.h"
#include "Dialogs.h"
#include "OwnerDrawListBox.h"
#include "SceneHistory.h"
#include "ShapeDlg.h"
#include "model/ModelLoader.h"
#include "model/text/TextModels.h"
#include "render/Interaction.h"
#include "render/ModelLibrary.h"
#include "resources/Resources.h"
#include "scene/Scene.h"

#include <QFile>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace {

// The thumbnail as the list draws it: premultiplied alpha, top row first
// (the decoded bitmap keeps its rows bottom first).
QImage thumbnailImage(int resourceId)
{
    const std::optional<image::Bitmap32> bitmap = resources::loadPngResource(resourceId, true);
    // A missing or empty bitmap gives a null image, so the row is still added to the list and the
    // row numbers stay in step with the library.
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0)
        return {};
    // This image only borrows the bitmap's bytes, at four bytes a pixel (a width of 48 gives rows
    // of 192 bytes), so it must not be used after the bitmap is gone. The flipped image is what
    // the caller gets.
    const QImage view(bitmap->bgra.data(), bitmap->width, bitmap->height, bitmap->width * 4,
                      QImage::Format_ARGB32_Premultiplied);
    return view.mirrored(false, true);
}

// Every type the loader reads: the model formats, and pictures, which become
// picture planes.
const char* const ModelFilter =
    "Model Files (*.3ds *.dae *.blend *.ase *.obj *.cob *.ifc *.xgl *.zgl *.ply *.dxf *.lwo *.lws *.lxo *.stl "
    "*.x *.ac *.ms3d *.co *.scn *.bvh *.csm *.xml *.irrmesh *.irr *.mdl *.md2 *.md3 *.pk3 *.mdc *.md5 *.smd "
    "*.vta *.m3 *.3d *.b3d *.q3d *.q3s *.nff *.off *.raw *.ter *.hmp *.ndo *.bmp *.jpg *.jpeg *.png *.psd "
    "*.pcx *.tga *.webp *.tif *.tiff *.svg *.pdf);;All files (*)";

}  // namespace

Tab_Model::Tab_Model(QWidget* parent) : TabPage(QStringLiteral("Model"), parent) {}

void Tab_Model::createControls()
{
    m_list = new OwnerDrawListBox(this);
    app::setControlId(m_list, 1010);
    m_list->setMinimumHeight(OwnerDrawListBox::RowHeight * 5);
    column()->addWidget(m_list, 100);
    // Rows are added in library order, because loadBuiltInModel passes the list's row number
    // straight to the library as the entry to load.
    for (const render::LibraryEntry& row : render::ModelLibrary::entries())
        m_list->addItem(QString::fromUtf8(row.name.data(), qsizetype(row.name.size())),
                        thumbnailImage(row.thumbnailId));

    app::ControlGroup buttons = addPlainRows();
    const auto [load, remove] =
        buttons.addButtons(QStringLiteral("Load Model"), 1018, QStringLiteral("Delete Model"), 1019);
    const auto [external, loadText] =
        buttons.addButtons(QStringLiteral("Load External File"), 1017, QStringLiteral("Load Text"), 1038);
    connect(load, &QPushButton::clicked, this, &Tab_Model::loadBuiltInModel);
    connect(remove, &QPushButton::clicked, this, &Tab_Model::deleteModel);
    connect(external, &QPushButton::clicked, this, &Tab_Model::loadExternalFile);
    connect(loadText, &QPushButton::clicked, this, &Tab_Model::loadText);
    QPushButton* shape = buttons.addButton(QStringLiteral("New Shape…"), 1039);
    connect(shape, &QPushButton::clicked, this, &Tab_Model::newShape);
}

void Tab_Model::newShape()
{
    if (scene::Scene* s = scene())
        ShapeDlg::newShape(*s, this);
}

void Tab_Model::loadBuiltInModel()
{
    scene::Scene* s = scene();
    const int row = m_list ? m_list->currentRow() : -1;
    // A row of -1 means that nothing is selected in the list.
    if (!s || row < 0 || row >= render::LibrarySize)
        return;
    // The edit takes in the refresh, which may store rounded values.
    const app::SceneEdit edit(QStringLiteral("Load Model"));
    {
        // The inner block ends the wait cursor and the directory keeper before the pages are
        // refreshed. A failed load returns from inside it, skipping refresh and repaint.
        const app::WaitCursor wait;
        const app::CurrentDirectoryKeeper keep;
        app::makeViewContextCurrent();
        // Selects, places and adjusts the phone rows' materials itself.
        if (!render::loadLibraryModel(*s, row))
            return;
    }
    app::keepModelsInSight();
    broadcastPageRefresh();
    repaintView();
}

void Tab_Model::deleteModel()
{
    scene::Scene* s = scene();
    if (!s)
        return;
    app::SceneEdit edit(QStringLiteral("Delete Model"));
    app::makeViewContextCurrent();
    // The edit is handed over as well, so the deletion can work on the same edit that this
    // function opened.
    app::deleteSelectedModel(*s, edit);
    broadcastPageRefresh();
    repaintView();
}

void Tab_Model::loadExternalFile()
{
    scene::Scene* s = scene();
    if (!s)
        return;
    app::FileDialogRequest request;
    request.caption = QStringLiteral("Open");
    request.filter = QString::fromLatin1(ModelFilter);
    request.folderKind = QStringLiteral("models");
    request.defaultSuffix = QStringLiteral("3ds");
    request.mustExist = true;
    const QString path = app::askFileName(this, request);
    // An empty path means no file was chosen; nothing has been touched yet.
    if (path.isEmpty())
        return;
    // The callback may run when the page no longer exists. QPointer becomes null when its object
    // is destroyed, so the test inside the callback skips a page that is gone.
    QPointer<Tab_Model> page(this);
    const app::WaitCursor wait;
    const app::CurrentDirectoryKeeper keep;
    // The loader reports a file it cannot read itself.
    (void)app::loadModel(path, QStringLiteral("Load External File"), [page] {
        if (page)
            page->finishAddedModel();
    });
}

void Tab_Model::loadText()
{
    scene::Scene* s = scene();
    if (!s)
        return;
    CreateTextDlg dialog(this);
    if (app::execDialog(dialog) != QDialog::Accepted)
        return;
    const std::string font = dialog.fontName.toStdString();
    const std::string text = dialog.text.toStdString();
    // The edit opens after the dialog was accepted, so cancelling the dialog never creates one.
    const app::SceneEdit edit(QStringLiteral("Load Text"));
    const app::WaitCursor wait;
    const app::CurrentDirectoryKeeper keep;
    app::makeViewContextCurrent();
    // The count tells afterwards whether the text added anything, since the font model builder
    // appends to the list directly and its outcome is not returned to this function.
    const size_t before = s->models.size();
    if (dialog.useSystemFont) {
        // The model is built outside the scene and moved in only after it succeeded and was
        // prepared. Both failure exits below therefore leave the scene's list untouched, and the
        // unique_ptr frees the unfinished model.
        auto model = std::make_unique<model::Model>();
        try {
            if (!text::buildSystemFontText(font, text, dialog.weight, dialog.italic, dialog.extrusion, *model))
                return;
        } catch (const std::runtime_error& error) {
            // The exception's own text is shown. A builder that returns false instead ends the
            // command without a message from here.
            app::showMessageBox(this, QString::fromStdString(error.what()), QStringLiteral("Quillon"),
                                QMessageBox::Warning);
            return;
        }
        model->prepare();
        s->models.push_back(std::move(model));
    } else {
        text::buildFontModelText(font, text, s->models);
    }
    // A text none of whose characters loaded adds nothing; the selection
    // then stays where it was.
    if (s->models.size() > before)
        finishAddedModel();
}

void Tab_Model::finishAddedModel()
{
    // Selection comes first, so that the page refresh below already sees the new model as the
    // selected one.
    if (scene::Scene* s = scene())
        render::selectNewModel(*s);
    app::keepModelsInSight();
    broadcastPageRefresh();
    repaintView();
}
