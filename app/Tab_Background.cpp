/*
 * Lets the user set the floor reflection and the background colour or picture, and shows the
 * scene's current values. createControls builds the controls and connects them; from then on each
 * handler fetches the scene, stores the value and asks for a repaint. Moving a slider writes its
 * box, and that write runs the box handler, which stores the value once more in the form shown.
 * refresh goes the other way, from scene to controls, and its box writes pass through the same
 * handlers. The helpers in namespace look take a flag or a colour field as a parameter, so that
 * other pages can share them.
 */
#include "Tab_Background.h"

#include "AppServices.h"
#include "BackgroundLoads.h"
#include "Dialogs.h"
#include "SceneHistory.h"
#include "scene/Scene.h"
#include "widgets/CColorButton.h"
#include "widgets/CColourPopup.h"

#include <QCheckBox>
#include <QFile>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <tuple>

namespace {

// The automatic colour of the background button: choosing "Default" stores white.
const ColourRef White = colourFromRgb(255, 255, 255);

}  // namespace

namespace look {

// The fraction is cut off, so 0.5 gives 127 and 1.0 gives 255. The mask keeps the result within a
// byte by wrapping, not by stopping at the end, so values are expected in 0..1.
int byteOf(float value) { return int(value * 255) & 0xFF; }

// Listens to clicked, which Qt sends for a user's click but not for setChecked, so a refresh that
// sets the tick stores nothing. The box is also the context object, which ends the connection when
// the box is destroyed.
void storeTicks(QCheckBox* box, bool scene::Scene::*flag)
{
    QObject::connect(box, &QCheckBox::clicked, box, [flag](bool ticked) {
        if (scene::Scene* s = app::currentScene()) {
            s->*flag = ticked;
            app::repaintView();
        }
    });
}

// `field` is a plain function pointer, so it can be given as a lambda without captures. It is
// called after the null test, because it needs a real scene, and must return the first of at least
// three floats.
void storeColour(CColorButton* button, float* (*field)(scene::Scene&))
{
    QObject::connect(button, &CColorButton::selEndOk, button, [field](ColourRef colour, CColorButton* from) {
        if (scene::Scene* s = app::currentScene()) {
            app::unpackColour(app::chosenColour(colour, from), field(*s));
            app::repaintView();
        }
    });
}

}  // namespace look

Tab_Background::Tab_Background(QWidget* parent) : TabPage(QStringLiteral("Background"), parent) {}

void Tab_Background::createControls()
{
    app::ControlGroup reflection = addGroup(QStringLiteral("Reflection Options"));
    m_enabled = reflection.addCheckBox(QStringLiteral("Enabled"), 1001);
    m_opacity = reflection.addPair(QStringLiteral("Opacity"), app::BoxKind::Number, 1003, 1015);
    m_length = reflection.addPair(QStringLiteral("Length %"), app::BoxKind::Number, 1004, 1016);

    app::ControlGroup background = addGroup(QStringLiteral("Background Options"));
    m_transparent = background.addCheckBox(QStringLiteral("Transparent"), 1006);
    m_colour = background.addColourButton(QStringLiteral("Colour"), 1017);
    m_colour->setControlId(1017);
    std::tie(m_load, m_unload) =
        background.addButtons(QStringLiteral("Load Image"), 1018, QStringLiteral("Unload Image"), 1019);

    look::storeTicks(m_enabled, &scene::Scene::reflectionEnabled);
    // Not done with storeTicks, because the colour button has to follow the tick as well.
    connect(m_transparent, &QCheckBox::clicked, this, [this](bool ticked) {
        if (scene::Scene* s = scene()) {
            s->transparentBackground = ticked;
            m_colour->setEnabled(!ticked);
            repaintView();
        }
    });
    look::storeColour(m_colour, [](scene::Scene& s) { return s.backgroundColour; });
    connect(m_load, &QPushButton::clicked, this, &Tab_Background::loadImage);
    connect(m_unload, &QPushButton::clicked, this, &Tab_Background::unloadImage);

    // Position 128 becomes about 0.50196 and is written as "128"; the box handler then sets the
    // slider to 128 and stores 128 / 255.
    m_opacity->sliderMoved = [this](int position) {
        scene::Scene* s = scene();
        if (!s)
            return;
        s->reflectionOpacity = std::clamp(float(position) * 0.003921569f, 0.0f, 1.0f);
        m_opacity->writeInteger(look::byteOf(s->reflectionOpacity));
        repaintView();
    };
    // A typed 300 puts the slider at 255 and stores 1.0. An empty box reads as 0 and stores 0.0.
    m_opacity->boxChanged = [this](const QString& text) {
        scene::Scene* s = scene();
        if (!s)
            return;
        const int typed = std::clamp(app::parseInteger(text), 0, 255);
        m_opacity->setPosition(typed);
        s->reflectionOpacity = float(typed) / 255.0f;
        repaintView();
    };
    m_length->sliderMoved = [this](int position) {
        scene::Scene* s = scene();
        if (!s)
            return;
        s->setReflectionLength(float(position) / 100.0f);
        // Shows the field as the setter left it, not the slider's position, so the box agrees with
        // what the scene really holds.
        m_length->writeInteger(app::roundHalfAwayFromZero(s->reflectionLength * 100.0));
        repaintView();
    };
    m_length->boxChanged = [this](const QString& text) {
        scene::Scene* s = scene();
        if (!s)
            return;
        // The box holds whole percent: 35 puts the slider at 35 and passes 0.35 to the scene.
        const int typed = std::clamp(app::parseInteger(text), 0, 100);
        m_length->setPosition(typed);
        s->setReflectionLength(float(typed) / 100.0f);
        repaintView();
    };
}

void Tab_Background::refresh()
{
    const scene::Scene* s = scene();
    if (!s)
        return;
    m_enabled->setChecked(s->reflectionEnabled);
    // The ranges come before the positions: a new QSlider ends at 99, so an opacity of 200 would
    // stop there.
    m_opacity->setRange(0, 255);
    m_length->setRange(0, 100);
    m_opacity->setPosition(look::byteOf(s->reflectionOpacity));
    m_opacity->writeInteger(look::byteOf(s->reflectionOpacity));
    m_length->setPosition(app::roundHalfAwayFromZero(s->reflectionLength * 100.0));
    m_length->writeInteger(int(s->reflectionLength * 100.0f));

    app::showColour(m_colour, s->backgroundColour, White);
    m_transparent->setChecked(s->transparentBackground);
    m_colour->setEnabled(!s->transparentBackground);
    // At most one of the two image buttons is enabled: Load without a picture, Unload with one,
    // and neither while the background is transparent.
    const bool loaded = s->backgroundImage.loaded;
    m_load->setEnabled(!s->transparentBackground && !loaded);
    m_unload->setEnabled(!s->transparentBackground && loaded);
}

// The scene is tested here but not kept for the callback, which may run after this method has
// returned. A cancelled dialog gives an empty path and changes nothing.
void Tab_Background::loadImage()
{
    scene::Scene* s = scene();
    if (!s)
        return;
    const QString path = app::askImageFile(this);
    if (path.isEmpty())
        return;
    // Vector art and large pictures are read in the background; the
    // buttons change when the picture is applied.
    QPointer<Tab_Background> page(this);
    app::loadBackgroundPicture(path, [page] {
        if (!page)
            return;
        page->m_load->setEnabled(false);
        page->m_unload->setEnabled(true);
    });
}

void Tab_Background::unloadImage()
{
    scene::Scene* s = scene();
    if (!s)
        return;
    // Opened before the change and held to the end of the method, so the unload falls inside one
    // undo step; addButton gives its buttons no history entry of their own.
    const app::SceneEdit edit(QStringLiteral("Unload Background Image"));
    // Must come before the unload, since texture calls act on whichever context is current.
    app::makeViewContextCurrent();
    s->backgroundImage.unload();
    m_load->setEnabled(true);
    m_unload->setEnabled(false);
    repaintView();
}
