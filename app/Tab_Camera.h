#pragma once
// The "Position" page: the camera (distance, perspective, field of view) and
// the selected model's position, rotation and uniform scale, "Put to floor"
// and the collision switch.
//
// Typed values are clamped to their box's range while the box keeps the
// typed text; the model controls are disabled while nothing is selected.
// Dragging the Distance slider reaches 100, one more than a typed value:
// the slider's own value is kept, not the box's re-read of it.

#include "TabPage.h"

#include <array>

class QCheckBox;
namespace model {
class Model;
}
class QPushButton;

class Tab_Camera : public TabPage {
    Q_OBJECT

public:
    explicit Tab_Camera(QWidget* parent = nullptr);

    void refresh() override;
    // The camera group alone (distance, perspective, field of view), after
    // the view zoomed or framed: the model controls are left as they are.
    void refreshCamera();

    app::SliderBoxPair* distancePair() const { return m_distance; }
    app::SliderBoxPair* perspectivePair() const { return m_perspective; }
    app::SliderBoxPair* fovPair() const { return m_fov; }
    app::SliderBoxPair* translatePair(int axis) const { return m_translate[size_t(axis)]; }
    app::SliderBoxPair* rotatePair(int axis) const { return m_rotate[size_t(axis)]; }
    app::SliderBoxPair* scalePair() const { return m_scale; }
    QPushButton* floorButton() const { return m_floor; }
    QCheckBox* collisionBox() const { return m_collision; }

protected:
    void createControls() override;

private:
    // Null unless the scene's selection names a model.
    model::Model* selectedModel() const;
    void moveOnAxis(int axis, double value);
    void rotateOnAxis(int axis, int degrees);
    void applyScale(double value);
    void putToFloor();
    void writeModelControls(const model::Model& selected);

    app::SliderBoxPair* m_distance = nullptr;
    app::SliderBoxPair* m_perspective = nullptr;
    app::SliderBoxPair* m_fov = nullptr;
    std::array<app::SliderBoxPair*, 3> m_translate{};
    std::array<app::SliderBoxPair*, 3> m_rotate{};
    app::SliderBoxPair* m_scale = nullptr;
    QPushButton* m_floor = nullptr;
    QCheckBox* m_collision = nullptr;
};
