#pragma once
// "New Shape…" and "Shape…": packaging built from its measures. The dialog
// shows the kinds of shapes/ and each kind's parameters as boxes with the
// table's ranges (lengths in millimetres or inches), and rebuilds the shape
// in the view while the values change (at most every PreviewInterval ms).
// Values that each lie in their range but do not go together (a can's
// label taller than the can) are refused with the reason, and OK is off.
// "Fit to front picture" sizes the front from a picture's print size, or
// from its aspect at the present width, and puts the picture on the front.
//
// The preview is the scene's own model; nothing is recorded while the
// dialog is open. OK puts the scene back as it was and then makes the whole
// change in one edit (one undo step); Cancel (or closing) puts it back and
// leaves nothing behind. Editing a placed shape works on a copy that stands
// in its place, so its materials and pictures come with it and Cancel gives
// the original back untouched.

#include "shapes/ShapeParams.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QTimer;
class QWidget;

namespace model {
class Model;
}
namespace scene {
class Scene;
}

class ShapeDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int PreviewInterval = 60;

    // A new shape (`target` null), or the placed shape `target` of `scene`.
    ShapeDlg(scene::Scene& scene, model::Model* target, QWidget* parent = nullptr);
    ~ShapeDlg() override;

    // Runs the dialog (app::execDialog) and records the change as one step.
    // True when the scene changed.
    static bool newShape(scene::Scene& scene, QWidget* parent);
    static bool editShape(scene::Scene& scene, model::Model& target, QWidget* parent);

    // The values as the boxes hold them.
    shapes::ShapeParams params() const;
    // Sets the boxes from `params` (its kind too) and schedules a preview.
    void setParams(const shapes::ShapeParams& params);
    // The box of a parameter (lengths in the shown unit), or null.
    QDoubleSpinBox* valueBox(const QString& name) const;
    QComboBox* kindBox() const { return m_kind; }
    QCheckBox* inchesBox() const { return m_inches; }
    // Builds the preview now instead of at the next tick.
    void previewNow();
    // Fit to front picture with `path`; false (with a message) when the
    // picture cannot be read or the measures would fall out of range.
    bool fitToPicture(const QString& path);
    // The model standing in the scene while the dialog is open, or null.
    model::Model* preview() const { return m_preview; }
    // The values do not go together (shown in the dialog; OK is off).
    bool refused() const { return m_refused; }

public slots:
    // OK: only with values that go together.
    void accept() override;

private:
    struct Row;

    void buildRows(const shapes::ShapeParams& params);
    void showUnits();
    void valueChanged();
    void chooseFitPicture();
    // Puts the scene back as it was before the dialog; the preview comes out
    // of it (returned), the original goes back in its place.
    std::unique_ptr<model::Model> withdraw();
    bool commit();
    // Exec, then commit or put the scene back.
    bool run();

    scene::Scene& m_scene;
    model::Model* m_target;
    int m_index = -1;                           // the target's place in the scene
    int m_selectedModel = -1, m_selectedMaterial = -1;
    std::unique_ptr<model::Model> m_original;   // the target while its copy stands in
    model::Model* m_preview = nullptr;
    bool m_loading = false;
    bool m_pictured = false;
    bool m_refused = false;                    // fit put a picture on the preview
    double m_shownFactor = 1;                   // millimetres per shown unit

    shapes::ShapeParams m_unseen;               // the values of parameters the dialog does not show
    QComboBox* m_kind = nullptr;
    QCheckBox* m_inches = nullptr;
    QFormLayout* m_form = nullptr;
    QWidget* m_rowsWidget = nullptr;
    std::vector<std::unique_ptr<Row>> m_rows;
    QTimer* m_timer = nullptr;
    QLabel* m_refusal = nullptr;
    QPushButton* m_ok = nullptr;
};
