#pragma once
// The "Surface" page: the material of the part last clicked in the view.
// Its four colours, its shininess, and its three textures: the base texture
// (with its size, reduced aspect ratio and file name, for preparing artwork
// that fits), the environment texture with its opacity and the depth
// texture with its strength.
//
// The page edits the material the scene's selection names at its last
// refresh; with no valid material every control is disabled and every
// handler does nothing.

#include "scene/Parts.h"
#include "TabPage.h"

class CColorButton;
class QLabel;
class QPushButton;

namespace image {
class Texture;
}
namespace model {
class Material;
class Model;
}

class Tab_Surface : public TabPage {
    Q_OBJECT

public:
    explicit Tab_Surface(QWidget* parent = nullptr);

    // Takes the scene's selection, then shows the material.
    void refresh() override;

    // "%i:%i" of both sizes divided by their greatest common divisor; empty
    // when either is zero.
    static QString aspectRatioText(int width, int height);

    int modelIndex() const { return m_modelIndex; }
    int materialIndex() const { return m_materialIndex; }

    CColorButton* ambientButton() const { return m_ambient; }
    CColorButton* diffuseButton() const { return m_diffuse; }
    CColorButton* specularButton() const { return m_specular; }
    CColorButton* generalButton() const { return m_general; }
    app::SliderBoxPair* shininessPair() const { return m_shininess; }
    app::SliderBoxPair* opacityPair() const { return m_envOpacity; }
    app::SliderBoxPair* strengthPair() const { return m_depthStrength; }
    QLabel* dimensionsText() const { return m_dimensions; }
    QLabel* aspectText() const { return m_aspect; }
    QLabel* nameText() const { return m_name; }
    QLabel* envNameText() const { return m_envName; }
    QLabel* depthNameText() const { return m_depthName; }
    QPushButton* baseLoadButton() const { return m_baseLoad; }
    QPushButton* baseUnloadButton() const { return m_baseUnload; }
    QPushButton* envLoadButton() const { return m_envLoad; }
    QPushButton* envUnloadButton() const { return m_envUnload; }
    QPushButton* depthLoadButton() const { return m_depthLoad; }
    QPushButton* depthUnloadButton() const { return m_depthUnload; }

protected:
    void createControls() override;

private:
    using Slot = scene::Picture;
    static QString slotName(Slot slot);

    model::Model* model() const;
    model::Material* material() const;   // null when there is no valid material

    void showMaterial();
    void showBaseTexture(const model::Material* m);
    void showButtonsAndColours(const model::Material* m);
    void showSlidersAndBoxes(const model::Material* m);
    void loadTexture(Slot slot);
    void unloadTexture(Slot slot);
    void colourChosen(ColourRef colour, CColorButton* button);

    int m_modelIndex = -1;
    int m_materialIndex = -1;

    CColorButton* m_ambient = nullptr;
    CColorButton* m_diffuse = nullptr;
    CColorButton* m_specular = nullptr;
    CColorButton* m_general = nullptr;
    app::SliderBoxPair* m_shininess = nullptr;
    app::SliderBoxPair* m_envOpacity = nullptr;
    app::SliderBoxPair* m_depthStrength = nullptr;
    QLabel* m_dimensions = nullptr;
    QLabel* m_aspect = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_envName = nullptr;
    QLabel* m_depthName = nullptr;
    QPushButton* m_baseLoad = nullptr;
    QPushButton* m_baseUnload = nullptr;
    QPushButton* m_envLoad = nullptr;
    QPushButton* m_envUnload = nullptr;
    QPushButton* m_depthLoad = nullptr;
    QPushButton* m_depthUnload = nullptr;
};
