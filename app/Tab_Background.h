#pragma once
// The "Background" page: the floor reflection (on/off, opacity, length) and
// what lies behind the models: a colour, a picture, or nothing at all.
//
// The image buttons follow the picture's real state only at a refresh: a
// load that fails leaves "Unload Image" enabled until then, and ticking
// "Transparent" disables only the colour button straight away.

#include "TabPage.h"

class CColorButton;
class QCheckBox;
class QPushButton;

namespace scene {
class Scene;
}

// What the Background, Lighting and Shadows pages do alike.
namespace look {

// The byte a 0..1 value shows as on a 0..255 slider and box.
int byteOf(float value);
// A click stores the tick in the scene's flag and repaints.
void storeTicks(QCheckBox* box, bool scene::Scene::*flag);
// A chosen colour (the automatic one for "Default") goes into red, green and
// blue of the scene colour `field` returns; the rest stays; repaint.
void storeColour(CColorButton* button, float* (*field)(scene::Scene&));

}  // namespace look

class Tab_Background : public TabPage {
    Q_OBJECT

public:
    explicit Tab_Background(QWidget* parent = nullptr);

    void refresh() override;

    QCheckBox* enabledBox() const { return m_enabled; }
    app::SliderBoxPair* opacityPair() const { return m_opacity; }
    app::SliderBoxPair* lengthPair() const { return m_length; }
    QCheckBox* transparentBox() const { return m_transparent; }
    CColorButton* colourButton() const { return m_colour; }
    QPushButton* loadButton() const { return m_load; }
    QPushButton* unloadButton() const { return m_unload; }

protected:
    void createControls() override;

private:
    void loadImage();
    void unloadImage();

    QCheckBox* m_enabled = nullptr;
    app::SliderBoxPair* m_opacity = nullptr;
    app::SliderBoxPair* m_length = nullptr;
    QCheckBox* m_transparent = nullptr;
    CColorButton* m_colour = nullptr;
    QPushButton* m_load = nullptr;
    QPushButton* m_unload = nullptr;
};
