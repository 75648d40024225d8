#pragma once
// The "Lighting" page: lighting on or off, the grey levels of the light's
// ambient, diffuse and specular colours, and the light's direction.
//
// Switching lighting off sets the levels to 255, 0, 0 and locks them;
// switching it on again starts all three at 255: the scene keeps no memory
// of the levels before. A typed level is not clamped (300 gives a level
// above 1), matching what presets may hold.

#include "TabPage.h"

class QCheckBox;

class Tab_Lighting : public TabPage {
    Q_OBJECT

public:
    explicit Tab_Lighting(QWidget* parent = nullptr);

    void refresh() override;

    QCheckBox* lightingBox() const { return m_lighting; }
    app::SliderBoxPair* ambientPair() const { return m_ambient; }
    app::SliderBoxPair* diffusePair() const { return m_diffuse; }
    app::SliderBoxPair* specularPair() const { return m_specular; }
    app::SliderBoxPair* horizontalPair() const { return m_horizontal; }
    app::SliderBoxPair* verticalPair() const { return m_vertical; }

protected:
    void createControls() override;

private:
    void lightingClicked(bool ticked);
    void setLevelPositions();
    void enableLevels(bool enabled);

    QCheckBox* m_lighting = nullptr;
    app::SliderBoxPair* m_ambient = nullptr;
    app::SliderBoxPair* m_diffuse = nullptr;
    app::SliderBoxPair* m_specular = nullptr;
    app::SliderBoxPair* m_horizontal = nullptr;
    app::SliderBoxPair* m_vertical = nullptr;
};
