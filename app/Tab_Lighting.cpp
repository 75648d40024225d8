/*
 * Moves light settings both ways between the scene and the page's controls. A user's change runs
 * through callbacks set in createControls, which store the value in the scene, bring the other
 * half of the slider and box pair into line and repaint the view. In the opposite direction
 * refresh reads the scene and writes boxes, sliders and the lighting tick. The scene is the shared
 * state: callbacks look it up afresh when they run and do nothing without one.
 */
#include "Tab_Lighting.h"

#include "Tab_Background.h"

#include "scene/Scene.h"

#include <QCheckBox>

#include <algorithm>

namespace {

// A level is the red channel; the setters keep the three equal.
int levelByte(const float colour[4]) { return look::byteOf(colour[0]); }

// One level pair: which light colour it shows and which setter stores it.
struct Level {
    // A plain function pointer suffices, because the lambdas stored here capture nothing.
    float* (*colour)(scene::Scene&);
    void (scene::Scene::*set)(float);
};

const Level Ambient{[](scene::Scene& s) { return s.lightAmbient; }, &scene::Scene::setLightAmbient};
const Level Diffuse{[](scene::Scene& s) { return s.lightDiffuse; }, &scene::Scene::setLightDiffuse};
const Level Specular{[](scene::Scene& s) { return s.lightSpecular; }, &scene::Scene::setLightSpecular};

}  // namespace

Tab_Lighting::Tab_Lighting(QWidget* parent) : TabPage(QStringLiteral("Lighting"), parent) {}

void Tab_Lighting::createControls()
{
    app::ControlGroup top = addPlainRows();
    m_lighting = top.addCheckBox(QStringLiteral("Lighting Enabled"), 1001);

    app::ControlGroup levels = addGroup(QStringLiteral("Light Level"));
    m_ambient = levels.addPair(QStringLiteral("Ambient"), app::BoxKind::Number, 1003, 1015);
    m_diffuse = levels.addPair(QStringLiteral("Diffuse"), app::BoxKind::Number, 1013, 1004);
    m_specular = levels.addPair(QStringLiteral("Specular"), app::BoxKind::Number, 1014, 1016);

    app::ControlGroup direction = addGroup(QStringLiteral("Light Direction"));
    m_horizontal = direction.addPair(QStringLiteral("Horizontal"), app::BoxKind::Number, 1017, 1005);
    m_vertical = direction.addPair(QStringLiteral("Vertical"), app::BoxKind::Value, 1018, 1019);

    // The connection is to clicked, not toggled: setChecked in refresh does not emit clicked, so
    // refreshing the page cannot run lightingClicked and change the scene.
    connect(m_lighting, &QCheckBox::clicked, this, &Tab_Lighting::lightingClicked);

    // The callbacks outlive this loop, so they capture the pair pointer and the level by value.
    for (auto [pair, level] : {std::pair{m_ambient, Ambient}, std::pair{m_diffuse, Diffuse},
                               std::pair{m_specular, Specular}}) {
        pair->sliderMoved = [pair, level](int position) {
            scene::Scene* s = scene();
            // The factor is about 1/255: position 51 is stored as roughly 0.2, and 255 as roughly
            // 1.
            if (!s)
                return;
            (s->*level.set)(float(position) * 0.003921569f);
            // The box shows the level read back from the scene, not the slider's own position.
            pair->writeInteger(levelByte(level.colour(*s)));
            repaintView();
        };
        pair->boxChanged = [pair, level](const QString& text) {
            scene::Scene* s = scene();
            if (!s)
                return;
            const int typed = app::parseInteger(text);
            // The number goes to the slider and the scene, but this callback does not write the
            // box, which the user may still be typing in.
            pair->setPosition(typed);
            (s->*level.set)(float(typed) * 0.003921569f);
            repaintView();
        };
    }

    // Both angles come from the two sliders, whichever moved.
    auto moveDirection = [this](app::SliderBoxPair* moved) {
        scene::Scene* s = scene();
        if (!s)
            return;
        // The vertical angle is the first argument and the horizontal one the second.
        s->setLightDirection(float(m_vertical->position()), float(m_horizontal->position()));
        moved->writeInteger(moved == m_vertical ? int(s->lightUpDown) : moved->position());
        repaintView();
    };
    m_horizontal->sliderMoved = [this, moveDirection](int) { moveDirection(m_horizontal); };
    m_vertical->sliderMoved = [this, moveDirection](int) { moveDirection(m_vertical); };
    m_horizontal->boxChanged = [this](const QString& text) {
        scene::Scene* s = scene();
        if (!s)
            return;
        // Typed angles are limited before use: 400 becomes 360 and -5 becomes 0.
        const int typed = std::clamp(app::parseInteger(text), 0, 360);
        m_horizontal->setPosition(typed);
        // The angle that was not typed comes from the scene, not from its slider, so a fraction
        // such as 12.5 is passed on instead of the slider's whole number.
        s->setLightDirection(s->lightUpDown, float(typed));
        repaintView();
    };
    m_vertical->boxChanged = [this](const QString& text) {
        scene::Scene* s = scene();
        if (!s)
            return;
        const int typed = std::clamp(app::parseInteger(text), -90, 90);
        m_vertical->setPosition(typed);
        s->setLightDirection(float(typed), s->lightAround);
        repaintView();
    };
}

void Tab_Lighting::refresh()
{
    scene::Scene* s = scene();
    if (!s)
        return;
    for (app::SliderBoxPair* pair : {m_ambient, m_diffuse, m_specular})
        pair->setRange(0, 255);
    m_horizontal->setRange(0, 360);
    m_vertical->setRange(-90, 90);

    // Read each value before writing any box: a write stores the box's value
    // back, which must not change what the next box shows.
    const int ambient = levelByte(s->lightAmbient);
    const int diffuse = levelByte(s->lightDiffuse);
    const int specular = levelByte(s->lightSpecular);
    // The conversion drops the fraction towards zero, so -12.7 shows as -12.
    const int around = int(s->lightAround);
    const int upDown = int(s->lightUpDown);
    m_ambient->writeInteger(ambient);
    m_diffuse->writeInteger(diffuse);
    m_specular->writeInteger(specular);
    m_horizontal->writeInteger(around);
    m_vertical->writeInteger(upDown);
    // The sliders are set from the same saved numbers after the boxes, so whatever a box write did
    // to a slider is overwritten.
    m_ambient->setPosition(ambient);
    m_diffuse->setPosition(diffuse);
    m_specular->setPosition(specular);
    m_horizontal->setPosition(around);
    m_vertical->setPosition(upDown);

    m_lighting->setChecked(!s->fullBright);
    enableLevels(!s->fullBright);
}

void Tab_Lighting::lightingClicked(bool ticked)
{
    scene::Scene* s = scene();
    if (!s)
        return;
    // This must come before setLevelPositions, which reads back the levels that the scene now
    // holds.
    s->setFullBright(!ticked);
    setLevelPositions();
    enableLevels(ticked);
    broadcastPageRefresh();
    repaintView();
}

// The scene is not tested here: a caller must have made sure there is one, as lightingClicked
// does.
void Tab_Lighting::setLevelPositions()
{
    scene::Scene* s = scene();
    m_ambient->setPosition(levelByte(s->lightAmbient));
    m_diffuse->setPosition(levelByte(s->lightDiffuse));
    m_specular->setPosition(levelByte(s->lightSpecular));
}

void Tab_Lighting::enableLevels(bool enabled)
{
    for (app::SliderBoxPair* pair : {m_ambient, m_diffuse, m_specular})
        pair->setEnabled(enabled);
}
