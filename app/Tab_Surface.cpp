/*
 * Shows and edits one material of the scene, found by a model index and a material index that
 * refresh copies from the selection. No pointer to the material is kept: material() looks it up
 * again for each handler, so a model or part removed since the last refresh gives null instead of
 * a dangling pointer. Control edits write into the material and ask for a repaint, and
 * showMaterial brings the controls back in line after a refresh, a load or an unload. Pictures are
 * loaded and cleared through shared helpers, with the slot saying which of the three textures is
 * meant.
 */
#include "Tab_Surface.h"

#include "AppServices.h"
#include "BackgroundLoads.h"
#include "Dialogs.h"
#include "SceneHistory.h"
#include "model/Model.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "scene/Parts.h"
#include "scene/Scene.h"
#include "widgets/CColorButton.h"
#include "widgets/CColourPopup.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <tuple>

namespace {

// Each default is used twice, as the button's automatic colour and as the fallback handed to
// showColour, so both places must go on using the same constant.
const ColourRef AmbientDefault = colourFromRgb(150, 150, 150);
const ColourRef DiffuseDefault = colourFromRgb(150, 150, 150);
const ColourRef SpecularDefault = colourFromRgb(229, 229, 229);
const ColourRef GeneralDefault = colourFromRgb(255, 255, 255);

QString fileNameOf(const std::string& path) { return QString::fromStdString(platform::fileNameOf(path)); }

}  // namespace

Tab_Surface::Tab_Surface(QWidget* parent) : TabPage(QStringLiteral("Surface"), parent) {}

QString Tab_Surface::aspectRatioText(int width, int height)
{
    return QString::fromStdString(platform::aspectText(width, height));
}

void Tab_Surface::createControls()
{
    app::ControlGroup reflectivity = addGroup(QStringLiteral("Surface Reflectivity"));
    m_ambient = reflectivity.addColourButton(QStringLiteral("Ambient Colour"), 1017);
    m_diffuse = reflectivity.addColourButton(QStringLiteral("Diffuse Colour"), 1018);
    m_specular = reflectivity.addColourButton(QStringLiteral("Specular Colour"), 1019);
    m_shininess = reflectivity.addPair(QStringLiteral("Shininess"), app::BoxKind::Number, 1003, 1016);
    m_general = reflectivity.addColourButton(QStringLiteral("General Colour"), 1020);

    app::ControlGroup base = addGroup(QStringLiteral("Base Texture"));
    m_dimensions = base.addText(QStringLiteral("Dimensions:"), 1021);
    m_aspect = base.addText(QStringLiteral("Aspect Ratio:"), 1022);
    m_name = base.addText(QStringLiteral("Name:"), 1024);
    // addButtons gives Load first and Unload second; std::tie assigns them in that order, so
    // swapping the members would swap what the buttons do.
    std::tie(m_baseLoad, m_baseUnload) = base.addButtons(QStringLiteral("Load"), 1023, QStringLiteral("Unload"), 1025);

    app::ControlGroup environment = addGroup(QStringLiteral("Environment Texture"));
    m_envName = environment.addText(QStringLiteral("Name:"), 1033);
    std::tie(m_envLoad, m_envUnload) =
        environment.addButtons(QStringLiteral("Load"), 1034, QStringLiteral("Unload"), 1035);
    m_envOpacity = environment.addPair(QStringLiteral("Opacity"), app::BoxKind::Value, 1004, 1026);

    app::ControlGroup depth = addGroup(QStringLiteral("Depth Texture"));
    m_depthName = depth.addText(QStringLiteral("Name:"), 1036);
    std::tie(m_depthLoad, m_depthUnload) =
        depth.addButtons(QStringLiteral("Load"), 1037, QStringLiteral("Unload"), 1038);
    m_depthStrength = depth.addPair(QStringLiteral("Strength"), app::BoxKind::Value, 1005, 1027);

    // The four buttons share one slot, and colourChosen tells them apart by comparing pointers.
    for (CColorButton* button : {m_ambient, m_diffuse, m_specular, m_general}) {
        button->setControlId(app::controlIdOf(button));
        button->setAutomaticText(QStringLiteral("Default"));
        connect(button, &CColorButton::selEndOk, this, &Tab_Surface::colourChosen);
    }
    m_ambient->setAutomaticColour(AmbientDefault);
    m_diffuse->setAutomaticColour(DiffuseDefault);
    m_specular->setAutomaticColour(SpecularDefault);
    m_general->setAutomaticColour(GeneralDefault);

    // These ranges never change, so they are set once here, before showSlidersAndBoxes first sets
    // a position.
    m_shininess->setRange(1, 128);
    m_envOpacity->setRange(0, 100);
    m_depthStrength->setRange(0, 100);

    m_shininess->sliderMoved = [this](int position) {
        model::Material* m = material();
        if (!m)
            return;
        // The material's value runs opposite to the slider: position 1 stores 128 and position 128
        // stores 1. Subtracting from 129 keeps both ends within 1..128, and showSlidersAndBoxes
        // applies the same subtraction to get back.
        m->shininess = float(129 - position);
        m_shininess->writeInteger(position);
        repaintView();
    };
    m_shininess->boxChanged = [this](const QString& text) {
        model::Material* m = material();
        if (!m)
            return;
        // Text outside 1..128 is clamped for the slider and the material, but the box is not
        // rewritten, so typing is not disturbed.
        const int typed = std::clamp(app::parseInteger(text), 1, 128);
        m_shininess->setPosition(typed);
        m->shininess = float(129 - typed);
        repaintView();
    };
    // Opacity and Strength: a 0..1 value shown with two decimals.
    auto fraction = [this](app::SliderBoxPair* pair, float model::Material::*field) {
        // The handlers outlive this call, so pair and field are captured by value. The member
        // pointer picks the field in whichever material is current when the handler runs.
        pair->sliderMoved = [this, pair, field](int position) {
            model::Material* m = material();
            if (!m)
                return;
            m->*field = float(position) / 100.0f;
            pair->writeReal(position / 100.0);
            repaintView();
        };
        pair->boxChanged = [this, pair, field](const QString& text) {
            model::Material* m = material();
            if (!m)
                return;
            const double typed = std::clamp(app::parseReal(text), 0.0, 1.0);
            // The slider holds whole hundredths while the material keeps the typed precision:
            // 0.256 moves the slider to 26 and stores 0.256.
            pair->setPosition(app::roundHalfAwayFromZero(typed * 100.0));
            m->*field = float(typed);
            repaintView();
        };
    };
    // Another 0..1 material value needs just one more call here, provided its slider range is
    // 0..100.
    fraction(m_envOpacity, &model::Material::envStrength);
    fraction(m_depthStrength, &model::Material::depthStrength);

    connect(m_baseLoad, &QPushButton::clicked, this, [this] { loadTexture(Slot::Base); });
    connect(m_envLoad, &QPushButton::clicked, this, [this] { loadTexture(Slot::Environment); });
    connect(m_depthLoad, &QPushButton::clicked, this, [this] { loadTexture(Slot::Depth); });
    connect(m_baseUnload, &QPushButton::clicked, this, [this] { unloadTexture(Slot::Base); });
    connect(m_envUnload, &QPushButton::clicked, this, [this] { unloadTexture(Slot::Environment); });
    connect(m_depthUnload, &QPushButton::clicked, this, [this] { unloadTexture(Slot::Depth); });
}

// Returns a pointer the scene still owns, or null when there is no scene or the index is outside
// the list. Callers should use it at once and not store it.
model::Model* Tab_Surface::model() const
{
    const scene::Scene* s = scene();
    if (!s || m_modelIndex < 0 || m_modelIndex >= int(s->models.size()))
        return nullptr;
    return s->models[size_t(m_modelIndex)].get();
}

// Null covers every way the selection can fail: no model, a negative index, a model without
// materials, or an index past the end. The pointer goes into the model's own list, so it must not
// be kept across a change to that list.
model::Material* Tab_Surface::material() const
{
    model::Model* owner = model();
    if (!owner || m_materialIndex < 0 || owner->materials.empty())
        return nullptr;
    // A stale index past the end is no material: the part it named is gone.
    if (m_materialIndex >= int(owner->materials.size()))
        return nullptr;
    return &owner->materials[size_t(m_materialIndex)];
}

void Tab_Surface::refresh()
{
    const scene::Scene* s = scene();
    if (!s)
        return;
    // The model index is taken as it is, because model() checks its range on each use. The
    // material index is raised to at least -1, the page's value for no selection, so -5 becomes
    // -1.
    m_modelIndex = s->selectedModel;
    m_materialIndex = std::max(s->selectedMaterial, -1);
    showMaterial();
}

// Looks the material up once and hands the same pointer, possibly null, to the helpers, each of
// which deals with null itself. It only reads the indices the page already holds; a changed scene
// selection needs refresh.
void Tab_Surface::showMaterial()
{
    model::Material* m = material();
    showBaseTexture(m);
    // Without an environment picture of its own the part shows "default", whereas an absent depth
    // picture leaves its name empty.
    m_envName->setText(m && m->envTexture.loaded ? fileNameOf(m->envTexture.path) : QStringLiteral("default"));
    m_depthName->setText(m && m->depthTexture.loaded ? fileNameOf(m->depthTexture.path) : QString());
    showButtonsAndColours(m);
    showSlidersAndBoxes(m);
}

void Tab_Surface::showBaseTexture(const model::Material* m)
{
    // The labels are cleared so that the size and name of the part shown before do not linger.
    if (!m || !m->texture.loaded) {
        m_dimensions->clear();
        m_aspect->clear();
        m_name->clear();
        return;
    }
    m_dimensions->setText(QString::asprintf("%ix%i", m->texture.width, m->texture.height));
    m_aspect->setText(aspectRatioText(m->texture.width, m->texture.height));
    m_name->setText(fileNameOf(m->texture.path));
}

void Tab_Surface::showButtonsAndColours(const model::Material* m)
{
    // Nothing is read from the material on this path; the controls are greyed out and keep what
    // they last showed.
    if (!m) {
        for (QPushButton* button : {m_baseLoad, m_baseUnload, m_envLoad, m_envUnload, m_depthLoad, m_depthUnload})
            button->setEnabled(false);
        for (CColorButton* button : {m_ambient, m_diffuse, m_specular, m_general})
            button->setEnabled(false);
        return;
    }
    const std::tuple<QPushButton*, QPushButton*, const image::Texture*> textures[] = {
        {m_baseLoad, m_baseUnload, &m->texture},
        {m_envLoad, m_envUnload, &m->envTexture},
        {m_depthLoad, m_depthUnload, &m->depthTexture},
    };
    // Exactly one button of each pair is enabled, so a loaded picture has to be unloaded before
    // another can take its slot.
    for (const auto& [load, unload, texture] : textures) {
        load->setEnabled(!texture->loaded);
        unload->setEnabled(texture->loaded);
    }
    const scene::Scene* s = scene();
    if (s && s->fullBright) {
        // Without lighting only the general colour shows in the picture.
        m_ambient->setEnabled(false);
        m_diffuse->setEnabled(false);
        m_specular->setEnabled(false);
        m_general->setEnabled(true);
        return;
    }
    for (CColorButton* button : {m_ambient, m_diffuse, m_specular, m_general})
        button->setEnabled(true);
    app::showColour(m_ambient, m->ambient, AmbientDefault);
    app::showColour(m_diffuse, m->diffuse, DiffuseDefault);
    app::showColour(m_specular, m->specular, SpecularDefault);
    app::showColour(m_general, m->colour, GeneralDefault);
}

void Tab_Surface::showSlidersAndBoxes(const model::Material* m)
{
    if (!m) {
        for (app::SliderBoxPair* pair : {m_shininess, m_envOpacity, m_depthStrength})
            pair->setEnabled(false);
        return;
    }
    m_shininess->setEnabled(true);
    m_envOpacity->setEnabled(true);
    m_depthStrength->setEnabled(true);
    // Must follow the pair's own setEnabled, which would otherwise turn the slider back on.
    // Without a depth picture the slider stays off.
    m_depthStrength->slider()->setEnabled(m->depthTexture.loaded);

    // The inverse of the slider handler, cut to a whole number: a stored 20.5 gives 108.5 and
    // shows as 108. The three values are copied before any control is written, so a handler that
    // runs meanwhile cannot alter what is shown.
    const int shininess = int(129 - m->shininess);
    const float envStrength = m->envStrength;
    const float depthStrength = m->depthStrength;
    m_shininess->writeInteger(shininess);
    m_shininess->setPosition(shininess);
    m_envOpacity->writeReal(envStrength);
    // Rounding matters because the float nearest 0.35 is slightly below it: times 100 it is just
    // under 35, which plain truncation would turn into 34.
    m_envOpacity->setPosition(app::roundHalfAwayFromZero(envStrength * 100.0));
    m_depthStrength->writeReal(depthStrength);
    m_depthStrength->setPosition(app::roundHalfAwayFromZero(depthStrength * 100.0));
}

void Tab_Surface::colourChosen(ColourRef colour, CColorButton* button)
{
    model::Material* m = material();
    if (!m)
        return;
    // Points into the material itself, so unpackColour writes the new colour in place. A button
    // that is none of the first three counts as the general colour.
    float* target = button == m_ambient    ? m->ambient
                    : button == m_diffuse  ? m->diffuse
                    : button == m_specular ? m->specular
                                           : m->colour;
    app::unpackColour(app::chosenColour(colour, button), target);
    repaintView();
}

QString Tab_Surface::slotName(Slot slot)
{
    // Depth leaves the switch and returns below, so every path yields a name. Having no default
    // case lets compilers warn when a new slot is added. The names complete edit titles such as
    // "Load Base Texture".
    switch (slot) {
    case Slot::Base:
        return QStringLiteral("Base Texture");
    case Slot::Environment:
        return QStringLiteral("Environment Texture");
    case Slot::Depth:
        break;
    }
    return QStringLiteral("Depth Texture");
}

void Tab_Surface::loadTexture(Slot slot)
{
    // Checked before the dialog opens, so the user is not asked for a file that has no part to go
    // to.
    if (!material())
        return;
    const QString path = app::askImageFile(this);
    if (path.isEmpty())
        return;
    // The callback may run after this page is destroyed; QPointer then reads as null and the
    // update is skipped. If the page still exists, showMaterial displays the part selected by
    // then, which need not be the one the picture was loaded for.
    QPointer<Tab_Surface> page(this);
    app::loadPartPicture(model(), m_materialIndex, slot, path, QStringLiteral("Load ") + slotName(slot), [page] {
        if (page)
            page->showMaterial();
    });
}

void Tab_Surface::unloadTexture(Slot slot)
{
    if (!material())
        return;
    // The named object lives until the function returns, so it spans the clearing; an unnamed
    // temporary would be gone before the picture changed.
    const app::SceneEdit edit(QStringLiteral("Unload ") + slotName(slot));
    // Comes before the clearing because OpenGL objects can only be released while their context is
    // current.
    app::makeViewContextCurrent();
    scene::clearPartPicture(*model(), m_materialIndex, slot);
    // Swaps the enabled buttons back to Load and empties the labels, which the clearing alone
    // would leave showing the old picture.
    showMaterial();
    repaintView();
}
