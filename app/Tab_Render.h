#pragma once
// The "Render " page: the output size and the final render to a picture file.
//
// The two sizes live in the scene (renderWidth, renderHeight, renderAspect),
// so the view can show the output's aspect while the user sets it. A typed
// size above 8192 moves the slider to its end; one below 16 leaves it at its
// start; the box keeps what was typed.

#include "TabPage.h"

class QProgressBar;
class QPushButton;

class Tab_Render : public TabPage {
    Q_OBJECT

public:
    static constexpr int MinimumSize = 16;
    static constexpr int MaximumSize = 8192;

    explicit Tab_Render(QWidget* parent = nullptr);

    // refreshRenderPage: ranges, sliders and boxes from the scene, progress 0.
    void refresh() override;

    // "Render": asks for the file, renders with the progress bar following
    // the tiles, then reports. A failed render or write names the file and
    // the reason instead of reporting completion. Does nothing before the
    // page is created.
    void render();

    app::SliderBoxPair* widthPair() const { return m_width; }
    app::SliderBoxPair* heightPair() const { return m_height; }
    QPushButton* renderButton() const { return m_renderButton; }
    QProgressBar* progressBar() const { return m_progress; }

protected:
    void createControls() override;

private:
    void sliderMoved(app::SliderBoxPair* pair, int position);
    void boxChanged(app::SliderBoxPair* pair, const QString& text);
    // renderWidth, renderHeight and renderAspect from the two sliders.
    void storeSizes();

    app::SliderBoxPair* m_width = nullptr;
    app::SliderBoxPair* m_height = nullptr;
    QPushButton* m_renderButton = nullptr;
    QProgressBar* m_progress = nullptr;
    int m_maximumWidth = MaximumSize;
    int m_maximumHeight = MaximumSize;
};
