#pragma once
// The "Shadows" page: the drop shadow on or off, its opacity, blur, length
// and colour. A refresh stores each value back as its box shows it, so a
// preset length beyond 10 becomes 10 once this page has been shown.

#include "TabPage.h"

class CColorButton;
class QCheckBox;

class Tab_Shadows : public TabPage {
    Q_OBJECT

public:
    explicit Tab_Shadows(QWidget* parent = nullptr);

    void refresh() override;

    QCheckBox* enabledBox() const { return m_enabled; }
    app::SliderBoxPair* opacityPair() const { return m_opacity; }
    app::SliderBoxPair* blurPair() const { return m_blur; }
    app::SliderBoxPair* lengthPair() const { return m_length; }
    CColorButton* colourButton() const { return m_colour; }

protected:
    void createControls() override;

private:
    QCheckBox* m_enabled = nullptr;
    app::SliderBoxPair* m_opacity = nullptr;
    app::SliderBoxPair* m_blur = nullptr;
    app::SliderBoxPair* m_length = nullptr;
    CColorButton* m_colour = nullptr;
};
