/*
 * Edits the camera and the placement of the selected model through sliders and boxes. A slider
 * handler converts its position to the real unit, stores it and writes the box; that write runs
 * the box handler, which clamps, sets the slider and stores again. Model values go through
 * moveOnAxis, rotateOnAxis and applyScale, which do nothing without a selected model. refresh
 * fills the model controls first and then calls refreshCamera, and its box writes pass through the
 * same handlers, so showing a value can also store it in rounded form. Distance is the one slider
 * that stores after writing its box.
 */
#include "Tab_Camera.h"

#include "SceneHistory.h"
#include "model/Model.h"
#include "render/Interaction.h"
#include "scene/Scene.h"

#include <QCheckBox>
#include <QPushButton>

#include <algorithm>

namespace {

// Slider positions from stored values, as the sliders have always rounded
// them (positive ranges only).
int truncatedPosition(double value) { return int(value + 0.5); }

}  // namespace

Tab_Camera::Tab_Camera(QWidget* parent) : TabPage(QStringLiteral("Position"), parent) {}

void Tab_Camera::createControls()
{
    using app::BoxKind;
    app::ControlGroup camera = addGroup(QStringLiteral("Camera"));
    m_distance = camera.addPair(QStringLiteral("Distance"), BoxKind::Value, 1003, 1015);
    m_perspective = camera.addPair(QStringLiteral("Perspective"), BoxKind::Value, 1013, 1004);
    m_fov = camera.addPair(QStringLiteral("Field Of View"), BoxKind::Number, 1017, 1005);

    app::ControlGroup placement = addGroup(QStringLiteral("Model"));
    m_translate[0] = placement.addPair(QStringLiteral("Translate X"), BoxKind::Value, 1007, 1023);
    m_translate[1] = placement.addPair(QStringLiteral("Translate Y"), BoxKind::Value, 1012, 1024);
    m_translate[2] = placement.addPair(QStringLiteral("Translate Z"), BoxKind::Value, 1011, 1025);
    m_rotate[0] = placement.addPair(QStringLiteral("Rotate X"), BoxKind::Number, 1008, 1026);
    m_rotate[1] = placement.addPair(QStringLiteral("Rotate Y"), BoxKind::Number, 1016, 1027);
    m_rotate[2] = placement.addPair(QStringLiteral("Rotate Z"), BoxKind::Number, 1014, 1028);
    m_scale = placement.addPair(QStringLiteral("Scale"), BoxKind::Value, 1009, 1029);

    app::ControlGroup misc = addGroup(QStringLiteral("Misc"));
    m_floor = misc.addButton(QStringLiteral("Put to floor"), 1018);
    m_collision = misc.addCheckBox(QStringLiteral("Enable collision detection"), 1001);

    // Sliders hold whole steps, so each has its own scale: distance in tenths (1000 is 100.0),
    // perspective in halves (198 is 99.0), translation and scale in hundredths (1000 is 10.0),
    // field of view and rotation in whole degrees. A changed range needs the same factor in the
    // two handlers and in the refresh code.
    m_distance->setRange(0, 1000);
    m_perspective->setRange(0, 198);
    m_fov->setRange(1, 179);
    for (int axis = 0; axis < 3; ++axis) {
        m_translate[size_t(axis)]->setRange(-1000, 1000);
        m_rotate[size_t(axis)]->setRange(0, 360);
    }
    m_scale->setRange(0, 1000);

    // At p = 1000 the box write makes boxChanged store 99.0 and pull the slider back to 990. The
    // lines after it then store 100.0 and return the slider to 1000, so the box must be written
    // first.
    m_distance->sliderMoved = [this](int p) {
        m_distance->writeReal(p / 10.0);
        // The box's re-read clamps to the typed range; a drag may go further.
        if (scene::Scene* s = scene())
            s->cameraDistance = float(p / 10.0);
        m_distance->setPosition(p);
        repaintView();
    };
    // The scene gets the typed value, finer than the slider can show: 12.34 is stored as it is
    // while the slider stands at 123.
    m_distance->boxChanged = [this](const QString& text) {
        const double value = std::clamp(app::parseReal(text), 0.0, 99.0);
        m_distance->setPosition(app::roundHalfAwayFromZero(value * 10));
        if (scene::Scene* s = scene())
            s->cameraDistance = float(value);
        repaintView();
    };
    // Half steps survive the box's two decimals: p = 45 gives 22.5, shown as "22.50", which reads
    // back as 22.5 and position 45.
    m_perspective->sliderMoved = [this](int p) {
        const double value = std::max(p * 0.5, 0.0);
        if (scene::Scene* s = scene())
            s->perspective = float(value);
        m_perspective->writeReal(value);
        repaintView();
    };
    m_perspective->boxChanged = [this](const QString& text) {
        const double value = std::clamp(app::parseReal(text), 0.0, 99.0);
        m_perspective->setPosition(app::roundHalfAwayFromZero(value * 2));
        if (scene::Scene* s = scene())
            s->perspective = float(value);
        repaintView();
    };
    // With a scene, the box shows the angle the setter left in it; without one, the position
    // limited to the same 1..179.
    m_fov->sliderMoved = [this](int p) {
        scene::Scene* s = scene();
        if (s)
            s->setFieldOfView(float(p));
        m_fov->writeInteger(s ? int(s->fov) : std::clamp(p, 1, 179));
        repaintView();
    };
    // An empty box, as happens in the middle of typing, reads as 0 and is raised to 1, so the
    // angle never becomes zero here.
    m_fov->boxChanged = [this](const QString& text) {
        const int value = std::clamp(app::parseInteger(text), 1, 179);
        m_fov->setPosition(value);
        if (scene::Scene* s = scene())
            s->setFieldOfView(float(value));
        repaintView();
    };

    // The handlers run long after this loop has ended, so they capture the axis and the pair by
    // value.
    for (int axis = 0; axis < 3; ++axis) {
        app::SliderBoxPair* translate = m_translate[size_t(axis)];
        translate->sliderMoved = [this, axis, translate](int p) {
            moveOnAxis(axis, p / 100.0);
            translate->writeReal(p / 100.0);
            repaintView();
        };
        // Rounding is away from zero on both sides, which keeps negative values symmetric: -0.125
        // gives -12.5 and position -13, as 0.125 gives 13.
        translate->boxChanged = [this, axis, translate](const QString& text) {
            const double value = std::clamp(app::parseReal(text), -10.0, 10.0);
            translate->setPosition(app::roundHalfAwayFromZero(value * 100));
            moveOnAxis(axis, value);
            repaintView();
        };
        app::SliderBoxPair* rotate = m_rotate[size_t(axis)];
        rotate->sliderMoved = [this, axis, rotate](int p) {
            rotateOnAxis(axis, p);
            rotate->writeInteger(p);
            repaintView();
        };
        // 0 and 360 stay two different values; nothing is wrapped round.
        rotate->boxChanged = [this, axis, rotate](const QString& text) {
            const int value = std::clamp(app::parseInteger(text), 0, 360);
            rotate->setPosition(value);
            rotateOnAxis(axis, value);
            repaintView();
        };
    }
    // Position 150 applies 1.5 and writes "1.50". The box handler applies 1.5 again, which
    // applyScale recognises as unchanged, so the bounds are computed once for the step.
    m_scale->sliderMoved = [this](int p) {
        applyScale(p / 100.0);
        m_scale->writeReal(p / 100.0);
        repaintView();
    };
    m_scale->boxChanged = [this](const QString& text) {
        const double value = std::clamp(app::parseReal(text), 0.0, 10.0);
        m_scale->setPosition(app::roundHalfAwayFromZero(value * 100));
        applyScale(value);
        repaintView();
    };

    connect(m_floor, &QPushButton::clicked, this, &Tab_Camera::putToFloor);
    connect(m_collision, &QCheckBox::clicked, this, [this](bool checked) {
        if (scene::Scene* s = scene())
            s->collisionEnabled = checked;
    });
}

// Gives null without a scene or when the index is negative or past the end of the list. The
// pointer is borrowed from the scene's list, so look it up again for each use instead of keeping
// it.
model::Model* Tab_Camera::selectedModel() const
{
    scene::Scene* s = scene();
    if (!s || s->selectedModel < 0 || size_t(s->selectedModel) >= s->models.size())
        return nullptr;
    return s->models[size_t(s->selectedModel)].get();
}

void Tab_Camera::moveOnAxis(int axis, double value)
{
    scene::Scene* s = scene();
    if (!s || !selectedModel())
        return;
    std::array<float, 3> target = render::selectedTranslation(*s);
    target[size_t(axis)] = float(value);
    render::setSelectedModelPosition(*s, target[0], target[1], target[2]);
}

// The axis must be 0, 1 or 2, as it indexes the table of angles. The world bounds depend on the
// angles and are computed again after a change.
void Tab_Camera::rotateOnAxis(int axis, int degrees)
{
    model::Model* selected = selectedModel();
    if (!selected)
        return;
    float* rotation[3] = {&selected->rotateX, &selected->rotateY, &selected->rotateZ};
    // The page writes its boxes again on every refresh: an unchanged value
    // spares going through every vertex of the model again.
    if (*rotation[axis] == float(degrees))
        return;
    *rotation[axis] = float(degrees);
    selected->computeWorldBounds();
}

// The three factors are compared, not just scaleX, so a model scaled 1, 2, 1 is still made uniform
// when 1 is applied.
void Tab_Camera::applyScale(double value)
{
    model::Model* selected = selectedModel();
    if (!selected)
        return;
    const float scale = float(value);
    if (selected->scaleX == scale && selected->scaleY == scale && selected->scaleZ == scale)
        return;   // as for a rotation
    selected->scaleX = selected->scaleY = selected->scaleZ = scale;
    selected->computeWorldBounds();
}

// The new height is read back from the scene and shown. Writing the box stores it again with two
// decimals: -0.126 is shown as "-0.13", and the model ends at -0.13. The edit is opened before the
// move, so both changes belong to one undo step.
void Tab_Camera::putToFloor()
{
    scene::Scene* s = scene();
    if (!s)
        return;
    const app::SceneEdit edit(QStringLiteral("Put to Floor"));
    render::moveSelectedModel(*s, 1, 0, true);
    const double y = render::selectedTranslation(*s)[1];
    m_translate[1]->setPosition(app::roundHalfAwayFromZero(y * 100));
    m_translate[1]->writeReal(y);
    repaintView();
}

// Each slider is set explicitly although the box handler would do it too: while a QuietBoxWrites
// exists that handler does not run, and the slider would keep its old position. `selected` must
// stay alive throughout, as its scale is read last.
void Tab_Camera::writeModelControls(const model::Model& selected)
{
    const float rotation[3] = {selected.rotateX, selected.rotateY, selected.rotateZ};
    for (int axis = 0; axis < 3; ++axis) {
        m_rotate[size_t(axis)]->setPosition(truncatedPosition(rotation[axis]));
        m_rotate[size_t(axis)]->writeInteger(int(rotation[axis]));
    }
    // Each write moves the model again, so read the position afresh.
    for (int axis = 0; axis < 3; ++axis) {
        // Looked up for each axis, with a stop if the selection is gone.
        const model::Model* current = selectedModel();
        if (!current)
            return;
        const float translation[3] = {current->translateX, current->translateY, current->translateZ};
        m_translate[size_t(axis)]->setPosition(app::roundHalfAwayFromZero(translation[axis] * 100.0));
        m_translate[size_t(axis)]->writeReal(translation[axis]);
    }
    m_scale->setPosition(truncatedPosition(selected.scaleX * 100.0));
    m_scale->writeReal(selected.scaleX);
}

// The isCreated() test matters because the control pointers are not set before createControls()
// has run. Without a selected model its controls are disabled and keep their last numbers, while
// the camera values are still filled in.
void Tab_Camera::refresh()
{
    scene::Scene* s = scene();
    if (!s || !isCreated())
        return;
    m_collision->setChecked(s->collisionEnabled);
    const model::Model* selected = selectedModel();
    m_distance->setEnabled(true);
    m_perspective->setEnabled(true);
    for (app::SliderBoxPair* pair : {m_translate[0], m_translate[1], m_translate[2], m_rotate[0], m_rotate[1],
                                     m_rotate[2], m_scale})
        pair->setEnabled(selected != nullptr);
    m_floor->setEnabled(selected != nullptr);
    if (selected)
        writeModelControls(*selected);
    refreshCamera();
}

// Touches no model control, so it can run alone when just the camera has changed. A distance of
// 100.0 left by a drag is shown as "100.00", but the box handler stores 99.0 and moves the slider
// to 990, unless a QuietBoxWrites exists.
void Tab_Camera::refreshCamera()
{
    scene::Scene* s = scene();
    if (!s || !isCreated())
        return;
    m_perspective->setPosition(truncatedPosition(s->perspective * 2.0));
    m_perspective->writeReal(s->perspective);
    m_distance->setPosition(truncatedPosition(s->cameraDistance * 10.0));
    m_distance->writeReal(s->cameraDistance);
    // Slider and box get the same rounded number: 45.6 shows as 46 in both, and the box handler
    // passes 46 to the scene.
    m_fov->setPosition(truncatedPosition(s->fov));
    m_fov->writeInteger(truncatedPosition(s->fov));
}
