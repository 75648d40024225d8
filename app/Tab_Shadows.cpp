/*
 * Ties the page's controls to the scene's drop shadow in both directions. Handlers set up in
 * createControls write straight into the scene and ask for a repaint; refresh copies the scene
 * back into the controls and also gives the sliders their ranges. A slider move rewrites its box,
 * while a typed value moves the slider and leaves the text alone. The three pairs' handlers fetch
 * the scene anew and do nothing without one.
 */
#include "Tab_Shadows.h"

#include "Tab_Background.h"

#include "scene/Scene.h"
#include "widgets/CColorButton.h"
#include "widgets/CColourPopup.h"

#include <QCheckBox>

#include <algorithm>

namespace {

const ColourRef Black = colourFromRgb(0, 0, 0);

}  // namespace

Tab_Shadows::Tab_Shadows(QWidget* parent) : TabPage(QStringLiteral("Shadows"), parent) {}

void Tab_Shadows::createControls()
{
    app::ControlGroup top = addPlainRows();
    m_enabled = top.addCheckBox(QStringLiteral("Shadows Enabled"), 1001);

    app::ControlGroup options = addGroup(QStringLiteral("Shadow Options"));
    m_opacity = options.addPair(QStringLiteral("Opacity"), app::BoxKind::Number, 1003, 1015);
    m_blur = options.addPair(QStringLiteral("Blur"), app::BoxKind::Number, 1013, 1004);
    m_length = options.addPair(QStringLiteral("Length"), app::BoxKind::Value, 1014, 1005);
    m_colour = options.addColourButton(QStringLiteral("Colour"), 1017);
    m_colour->setControlId(1017);

    look::storeTicks(m_enabled, &scene::Scene::shadowsEnabled);
    look::storeColour(m_colour, [](scene::Scene& s) { return s.shadowColour; });

    m_opacity->sliderMoved = [this](int position) {
        scene::Scene* s = scene();
        if (!s)
            return;
        // The factor is 1/255, so position 51 stores about 0.2 and 255 stores about 1.
        s->setShadowOpacity(float(position) * 0.003921569f);
        m_opacity->writeInteger(look::byteOf(s->shadowOpacity));
        repaintView();
    };
    m_opacity->boxChanged = [this](const QString& text) {
        scene::Scene* s = scene();
        if (!s)
            return;
        // Clamped before use, so typing 300 stores full opacity and puts the slider at 255.
        const int typed = std::clamp(app::parseInteger(text), 0, 255);
        m_opacity->setPosition(typed);
        s->setShadowOpacity(float(typed) * 0.003921569f);
        repaintView();
    };
    m_blur->sliderMoved = [this](int position) {
        scene::Scene* s = scene();
        if (!s)
            return;
        s->setShadowBlur(position);
        // The box shows the count read back from the scene, not the raw position.
        m_blur->writeInteger(s->shadowBlurCount);
        repaintView();
    };
    m_blur->boxChanged = [this](const QString& text) {
        scene::Scene* s = scene();
        if (!s)
            return;
        const int typed = std::clamp(app::parseInteger(text), 0, 100);
        m_blur->setPosition(typed);
        s->setShadowBlur(typed);
        repaintView();
    };
    m_length->sliderMoved = [this](int position) {
        scene::Scene* s = scene();
        if (!s)
            return;
        // Slider steps are tenths: position 25 stores 2.5.
        s->shadowLength = std::max(float(position) / 10.0f, 0.0f);
        m_length->writeReal(s->shadowLength);
        repaintView();
    };
    m_length->boxChanged = [this](const QString& text) {
        scene::Scene* s = scene();
        if (!s)
            return;
        const double typed = std::clamp(app::parseReal(text), 0.0, 10.0);
        // The slider takes the nearest tenth but the scene keeps the typed value: 2.56 puts the
        // slider at 26 and stores 2.56.
        m_length->setPosition(app::roundHalfAwayFromZero(typed * 10.0));
        s->shadowLength = float(typed);
        repaintView();
    };
}

void Tab_Shadows::refresh()
{
    const scene::Scene* s = scene();
    if (!s)
        return;
    m_enabled->setChecked(s->shadowsEnabled);
    // Ranges come before positions, since a slider limits a position to the range it has at that
    // moment.
    m_opacity->setRange(0, 255);
    m_blur->setRange(0, 100);
    m_length->setRange(0, 100);

    // Copied first, so the control writes below use these values even if a handler stores into the
    // scene meanwhile.
    const int opacity = look::byteOf(s->shadowOpacity);
    const int blur = s->shadowBlurCount;
    const float length = s->shadowLength;
    m_opacity->setPosition(opacity);
    m_blur->setPosition(blur);
    m_length->setPosition(app::roundHalfAwayFromZero(length * 10.0));
    m_opacity->writeInteger(opacity);
    m_blur->writeInteger(blur);
    m_length->writeReal(length);

    app::showColour(m_colour, s->shadowColour, Black);
}
