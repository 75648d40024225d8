/*
 * Lets the user build or change a parametric shape while the scene itself carries the live
 * preview. The boxes feed params(), which previewNow() turns into a model; a box change only
 * starts m_timer, so a run of changes costs one build per tick. The first preview parks the edited
 * model in m_original or appends a new one, and later ones reshape or replace m_preview.
 * withdraw() is the way back for cancelling, destruction and commit() alike. commit() withdraws
 * first and then repeats the change inside one SceneEdit, so the undo step starts from the scene
 * as it was before the dialog.
 */
#include "ShapeDlg.h"

#include "AppServices.h"
#include "Dialogs.h"
#include "SceneHistory.h"
#include "image/PrintSize.h"
#include "image/Texture.h"
#include "model/Model.h"
#include "render/ModelLibrary.h"
#include "scene/Parts.h"
#include "scene/Scene.h"
#include "shapes/ShapeModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr double MmPerInch = 25.4;

const char* const PictureFilter =
    "Pictures (*.png *.jpg *.jpeg *.tif *.tiff *.bmp *.tga *.webp *.psd *.pcx *.svg *.pdf);;All files (*)";

QString fromUtf8(const char* text) { return QString::fromUtf8(text); }

// A fresh model takes the place of another: same position, turn and scale.
void copyPlacement(const model::Model& from, model::Model& to)
{
    // Only the placement crosses over. Materials and pictures stay those of the new model, whose
    // parts may differ from the old one's.
    to.rotateX = from.rotateX, to.rotateY = from.rotateY, to.rotateZ = from.rotateZ;
    to.translateX = from.translateX, to.translateY = from.translateY, to.translateZ = from.translateZ;
    to.scaleX = from.scaleX, to.scaleY = from.scaleY, to.scaleZ = from.scaleZ;
}

// A book's spread mapping is set by putting a full-cover spread on it, not
// by hand: it is kept as it is, unseen.
bool shownInDialog(const shapes::ParamInfo& p) { return std::string(p.name) != "wrap"; }

}  // namespace

// One parameter: a box for numbers, a combo for a choice.
struct ShapeDlg::Row {
    const shapes::ParamInfo* info = nullptr;
    QDoubleSpinBox* box = nullptr;
    QComboBox* words = nullptr;
    QLabel* unit = nullptr;

    // Only lengths follow the inches box; counts, degrees and choices are shown with a factor of
    // 1.
    bool isLength() const { return info->unit == shapes::ParamUnit::Millimetres; }
    // A parameter without a default shows "auto" below its range.
    bool hasAuto() const { return std::isnan(info->fallback); }
};

ShapeDlg::ShapeDlg(scene::Scene& scene, model::Model* target, QWidget* parent)
    : QDialog(parent), m_scene(scene), m_target(target)
{
    setWindowTitle(target ? QStringLiteral("Shape") : QStringLiteral("New Shape"));
    // Taken before the first preview, because selectNewModel() moves the selection and withdraw()
    // has to put it back.
    m_selectedModel = scene.selectedModel;
    m_selectedMaterial = scene.selectedMaterial;
    for (size_t i = 0; i < scene.models.size(); ++i)
        if (scene.models[i].get() == target)
            m_index = int(i);

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(PreviewInterval);
    connect(m_timer, &QTimer::timeout, this, &ShapeDlg::previewNow);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    m_kind = new QComboBox(this);
    for (const shapes::KindInfo& kind : shapes::shapeKinds())
        m_kind->addItem(fromUtf8(kind.kind));
    m_kind->setToolTip(QStringLiteral("What to build"));
    top->addRow(QStringLiteral("&Kind:"), m_kind);
    m_inches = new QCheckBox(QStringLiteral("Measures in &inches"), this);
    top->addRow(QString(), m_inches);
    layout->addLayout(top);

    m_rowsWidget = new QWidget(this);
    m_form = new QFormLayout(m_rowsWidget);
    m_form->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_rowsWidget);

    auto* fit = new QPushButton(QStringLiteral("&Fit to Front Picture…"), this);
    // Keeps Enter in a box from pressing this button and opening the file dialog; OK stays the
    // button for Enter.
    fit->setAutoDefault(false);
    layout->addWidget(fit);
    m_refusal = new QLabel(this);
    m_refusal->setWordWrap(true);
    m_refusal->setStyleSheet(QStringLiteral("color: #b00000"));
    m_refusal->hide();
    layout->addWidget(m_refusal);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);

    std::string error;
    std::optional<shapes::ShapeParams> start;
    if (target)
        start = shapes::parseShape(target->shape, &error);
    // A new shape, or a target whose shape text does not parse, starts from the box kind, so
    // buildRows() has values to show.
    if (!start)
        start = shapes::parseShape("box", &error);
    buildRows(*start);

    // Another kind starts from what its bare name parses to; measures of the previous kind are not
    // carried over. buildRows() also sets this combo itself, and m_loading stops that from coming
    // back here.
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] {
        if (m_loading)
            return;
        std::string ignored;
        buildRows(*shapes::parseShape(m_kind->currentText().toStdString(), &ignored));
        valueChanged();
    });
    connect(m_inches, &QCheckBox::toggled, this, [this] {
        // The values must be read before the rows are rebuilt. The check box has already changed,
        // but params() still converts with the old m_shownFactor: 254 in a millimetre box is read
        // as 254 mm and then shown as 10 in. The shape stays the same, so no preview is scheduled.
        const shapes::ShapeParams now = params();
        buildRows(now);
    });
    connect(fit, &QPushButton::clicked, this, &ShapeDlg::chooseFitPicture);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A new shape shows in the view as soon as the dialog is up.
    if (!target)
        valueChanged();
}

ShapeDlg::~ShapeDlg()
{
    // Not committed: the scene goes back to what it was.
    if (m_preview) {
        // A model holds GL objects, and the preview that withdraw() returns is destroyed right
        // here, so the view's context has to be current first. After run() m_preview is already
        // null and this is skipped.
        app::makeViewContextCurrent();
        withdraw();
        app::repaintView();
    }
}

// Replaces all rows with those of the kind in `params` and fills them in the unit now chosen. It
// schedules no preview; callers follow with valueChanged() or previewNow() when the shape itself
// has changed.
void ShapeDlg::buildRows(const shapes::ShapeParams& params)
{
    m_loading = true;
    // Keeps the whole set, so that params() can return the parameters without a row unchanged.
    m_unseen = params;
    m_kind->setCurrentText(QString::fromStdString(params.kind));
    // Remembers the unit these boxes are built in; params() must convert with this factor and not
    // with the present state of the check box.
    m_shownFactor = m_inches->isChecked() ? MmPerInch : 1;
    // removeRow() also deletes the row's widgets, so the pointers in m_rows dangle until the list
    // is cleared just below.
    while (m_form->rowCount() > 0)
        m_form->removeRow(0);
    m_rows.clear();
    const shapes::KindInfo& kind = params.info();
    m_kind->setToolTip(fromUtf8(kind.help));
    for (size_t i = 0; i < kind.params.size(); ++i) {
        if (!shownInDialog(kind.params[i]))
            continue;
        auto row = std::make_unique<Row>();
        row->info = &kind.params[i];
        const shapes::ParamInfo& p = *row->info;
        QWidget* field = nullptr;
        if (p.unit == shapes::ParamUnit::Choice) {
            row->words = new QComboBox(m_rowsWidget);
            for (const QString& word : fromUtf8(p.choices).split(QLatin1Char('|')))
                row->words->addItem(word);
            row->words->setCurrentIndex(int(params.values[i]));
            connect(row->words, &QComboBox::currentIndexChanged, this, &ShapeDlg::valueChanged);
            field = row->words;
        } else {
            row->box = new QDoubleSpinBox(m_rowsWidget);
            const double factor = row->isLength() ? m_shownFactor : 1;
            const int decimals = p.unit == shapes::ParamUnit::Count ? 0 : row->isLength() ? (factor > 1 ? 4 : 2) : 1;
            const double step = std::pow(10.0, -decimals);
            row->box->setDecimals(decimals);
            row->box->setSingleStep(row->isLength() ? (factor > 1 ? 0.0625 : 1.0) : 1.0);
            // The limits are rounded inwards to what the box can show. A minimum of 10 mm is
            // 0.39370… in, which becomes 0.3938 in (10.0025 mm) and not 0.3937 in, which would lie
            // below the minimum. The 1e-9 absorbs division noise: 0.3 / 0.1 gives
            // 2.9999999999999996, which floor would otherwise turn into 2.
            double low = std::ceil(p.min / factor / step - 1e-9) * step;
            const double high = std::floor(p.max / factor / step + 1e-9) * step;
            if (row->hasAuto()) {
                // One step below the real range is the place for "auto": a spin box shows its
                // special text exactly at its minimum, and params() recognises the same value.
                low -= step;
                row->box->setSpecialValueText(QStringLiteral("auto"));
            }
            row->box->setRange(low, high);
            const bool automatic = row->hasAuto() && !params.given[i];
            row->box->setValue(automatic ? low : params.values[i] / factor);
            // Without tracking, typing 120 reports one change when the entry is finished, and not
            // 1, 12 and 120 in turn.
            row->box->setKeyboardTracking(false);
            connect(row->box, &QDoubleSpinBox::valueChanged, this, &ShapeDlg::valueChanged);
            field = row->box;
            const char* unit = p.unit == shapes::ParamUnit::Degrees ? "°"
                               : row->isLength()                     ? (factor > 1 ? "in" : "mm")
                                                                     : "";
            row->unit = new QLabel(fromUtf8(unit), m_rowsWidget);
        }
        field->setObjectName(fromUtf8(p.name));
        field->setToolTip(fromUtf8(p.help));
        auto* line = new QHBoxLayout;
        line->addWidget(field, 1);
        if (row->unit)
            line->addWidget(row->unit);
        m_form->addRow(fromUtf8(p.name) + QLatin1Char(':'), line);
        m_rows.push_back(std::move(row));
    }
    m_loading = false;
}

// Starts from the kind's own values, puts back the unseen ones and then sets what each box holds,
// in millimetres for lengths. A box at "auto" is skipped, so that parameter stays not given.
shapes::ShapeParams ShapeDlg::params() const
{
    std::string ignored;
    shapes::ShapeParams result = *shapes::parseShape(m_kind->currentText().toStdString(), &ignored);
    if (m_unseen.kind == result.kind)
        for (size_t i = 0; i < result.values.size(); ++i)
            if (!shownInDialog(result.info().params[i])) {
                // Copied by index, which is valid only because both sets are of the same kind. The
                // given flag goes along, so a value left out stays left out.
                result.values[i] = m_unseen.values[i];
                result.given[i] = m_unseen.given[i];
            }
    for (const auto& row : m_rows) {
        const shapes::ParamInfo& p = *row->info;
        if (row->words) {
            result.set(p.name, row->words->currentIndex());
            continue;
        }
        if (row->hasAuto() && row->box->value() <= row->box->minimum())
            continue;   // worked out by the kind
        const double factor = row->isLength() ? m_shownFactor : 1;
        // Rounding of the shown unit must not step outside the range.
        result.set(p.name, std::clamp(row->box->value() * factor, p.min, p.max));
    }
    return result;
}

void ShapeDlg::setParams(const shapes::ShapeParams& params)
{
    buildRows(params);
    valueChanged();
}

// Finds number boxes only: a choice, a parameter not shown or an unknown name gives null. The
// pointer lasts until the next buildRows().
QDoubleSpinBox* ShapeDlg::valueBox(const QString& name) const
{
    for (const auto& row : m_rows)
        if (row->box && fromUtf8(row->info->name) == name)
            return row->box;
    return nullptr;
}

void ShapeDlg::valueChanged()
{
    // A running timer is not restarted, so a steady stream of changes still gets a preview every
    // PreviewInterval and does not wait for a pause.
    if (!m_loading && !m_timer->isActive())
        m_timer->start();
}

void ShapeDlg::previewNow()
{
    // This call covers any pending tick, which would only build the same values again.
    m_timer->stop();
    const shapes::ShapeParams p = params();
    // Values that each lie in their range may still not go together (a can's
    // label taller than the can): refused, the last good shape stays.
    std::string error;
    // Writing the values out and parsing them again runs the checks across parameters that the
    // single boxes cannot make.
    m_refused = !shapes::parseShape(p.text(), &error);
    m_refusal->setText(QString::fromStdString(error));
    m_refusal->setVisible(m_refused);
    m_ok->setEnabled(!m_refused);
    if (m_refused)
        return;
    app::makeViewContextCurrent();
    // The cheap path changes the standing preview in place, so m_preview, its materials and its
    // slot stay valid. If it fails, a whole model is made below.
    if (m_preview && shapes::reshapeModel(*m_preview, p, &error)) {
        app::repaintView();
        return;
    }
    // The first preview, or a kind with other parts than the one before.
    std::unique_ptr<model::Model> made;
    if (!m_preview && m_target) {
        // A copy keeps the target's materials and pictures.
        made = std::make_unique<model::Model>();
        made->copyFrom(*m_target);
        if (!shapes::reshapeModel(*made, p, &error))
            made.reset();
    }
    if (!made) {
        made = shapes::shapeModel(p);
        // The placement comes from the preview if there is one, otherwise from the target. It must
        // be read now, since the old preview is destroyed when its slot is overwritten.
        if (const model::Model* before = m_preview ? m_preview : m_target)
            copyPlacement(*before, *made);
        made->prepare();
    }
    model::Model* raw = made.get();
    if (m_preview) {
        for (auto& slot : m_scene.models)
            if (slot.get() == m_preview)
                slot = std::move(made);
    } else if (m_target && m_index >= 0) {
        m_original = std::move(m_scene.models[size_t(m_index)]);
        m_scene.models[size_t(m_index)] = std::move(made);
    } else {
        m_scene.models.push_back(std::move(made));
        render::selectNewModel(m_scene);
    }
    m_preview = raw;
    app::repaintView();
}

// Takes the preview out, refills its slot with the original or closes the gap, and restores the
// selection. The caller owns the result, and dropping it destroys the preview. Without a preview
// only the selection is reset.
std::unique_ptr<model::Model> ShapeDlg::withdraw()
{
    std::unique_ptr<model::Model> out;
    const auto at = std::find_if(m_scene.models.begin(), m_scene.models.end(),
                                 [this](const auto& m) { return m.get() == m_preview; });
    if (at != m_scene.models.end()) {
        out = std::move(*at);
        if (m_original)
            *at = std::move(m_original);
        else
            m_scene.models.erase(at);
    }
    m_preview = nullptr;
    m_scene.selectedModel = m_selectedModel;
    m_scene.selectedMaterial = m_selectedMaterial;
    return out;
}

void ShapeDlg::accept()
{
    // Builds from the latest values even if a tick is pending, so m_refused speaks for what the
    // boxes hold now.
    previewNow();
    if (!m_refused)
        QDialog::accept();
}

// Turns the preview into one recorded change. It returns false, with the scene put back, when
// there is no usable preview or nothing differs from the target.
bool ShapeDlg::commit()
{
    if (m_timer->isActive() || !m_preview)
        previewNow();
    if (!m_preview || m_refused) {
        withdraw();
        return false;
    }
    // A fitted picture counts as a change even when the shape text is the same, hence m_pictured.
    if (m_target && m_preview->shape == m_target->shape && !m_pictured) {
        withdraw();   // nothing changed
        return false;
    }
    // Read before withdraw(), which resets both to their values from before the dialog.
    const int selectedModel = m_scene.selectedModel, selectedMaterial = m_scene.selectedMaterial;
    app::makeViewContextCurrent();
    // This must come before the edit opens: the edit compares the scene at its opening with the
    // scene at its close, and the preview must not be in the first of them.
    std::unique_ptr<model::Model> made = withdraw();
    app::SceneEdit edit(m_target ? QStringLiteral("Shape") : QStringLiteral("New Shape"));
    if (m_target && m_index >= 0) {
        auto& slot = m_scene.models[size_t(m_index)];
        // The edit takes ownership of the original so that undo can bring it back. The slot is
        // empty until the next line fills it.
        edit.keep(std::move(slot));
        slot = std::move(made);
    } else {
        m_scene.models.push_back(std::move(made));
    }
    m_scene.selectedModel = selectedModel;
    m_scene.selectedMaterial = selectedMaterial;
    return true;
}

bool ShapeDlg::fitToPicture(const QString& path)
{
    const std::string file = QFile::encodeName(path).toStdString();
    image::PrintSize size = image::readPrintSize(file);
    // When the first reader gives no pixel width, only the pixel size is asked for again; the
    // print size stays as that reader left it.
    if (size.pixelWidth <= 0 && !image::pictureSize(file, size.pixelWidth, size.pixelHeight)) {
        app::showMessageBox(this, QStringLiteral("Cannot read the picture \"%1\".").arg(path),
                            QStringLiteral("Quillon"), QMessageBox::Warning);
        return false;
    }
    // The fit works on a copy, so a refusal leaves boxes and preview as they were.
    shapes::ShapeParams p = params();
    std::string error;
    if (!shapes::fitToFrontPicture(p, size.pixelWidth, size.pixelHeight, size.widthMm, size.heightMm, &error)) {
        app::showMessageBox(this, QString::fromStdString(error), QStringLiteral("Quillon"), QMessageBox::Warning);
        return false;
    }
    buildRows(p);
    // Built at once and not at the next tick, because the picture needs a model to go on.
    previewNow();
    // The picture goes on the front, as the cover it was measured for.
    if (m_preview) {
        if (scene::PartResult r = scene::setPartPicture(*m_preview, scene::mainPart(*m_preview),
                                                        scene::Picture::Base, file);
            r)
            m_pictured = true;
        app::repaintView();
    }
    return true;
}

void ShapeDlg::chooseFitPicture()
{
    app::FileDialogRequest request;
    request.caption = QStringLiteral("Front Picture");
    request.filter = QString::fromLatin1(PictureFilter);
    request.mustExist = true;
    const QString path = app::askFileName(this, request);
    if (!path.isEmpty())
        fitToPicture(path);
}

bool ShapeDlg::run()
{
    if (app::execDialog(*this) == QDialog::Accepted)
        return commit();
    // Cancelled: the preview is withdrawn here, which leaves the destructor nothing to undo.
    if (m_preview) {
        app::makeViewContextCurrent();
        withdraw();
    }
    return false;
}

bool ShapeDlg::newShape(scene::Scene& scene, QWidget* parent)
{
    ShapeDlg dialog(scene, nullptr, parent);
    const bool changed = dialog.run();
    // Needed after Cancel too, since the preview changed the scene and perhaps the selection while
    // the dialog was open.
    app::broadcastPageRefresh();
    app::repaintView();
    return changed;
}

bool ShapeDlg::editShape(scene::Scene& scene, model::Model& target, QWidget* parent)
{
    ShapeDlg dialog(scene, &target, parent);
    const bool changed = dialog.run();
    app::broadcastPageRefresh();
    app::repaintView();
    return changed;
}
