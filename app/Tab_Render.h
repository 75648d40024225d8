#pragma once
// The "Render " page: the output size and the final render to a picture file.
//
// The two sizes live in the scene (renderWidth, renderHeight, renderAspect),
// so the view can show the output's aspect while the user sets it. A typed
// size above 8192 moves the slider to its end; one below 16 leaves it at its
// start; the box keeps what was typed.
//
// The render runs one tile per turn of the event loop (render::
// FinalRenderJob): the window keeps painting, the bar and the text below it
// follow each tile, and Cancel stops before the next one, leaving no file
// behind and an existing file as it was. While it runs the scene must not
// change; renderStarted and renderEnded let the main window lock it.

#include "TabPage.h"
#include "scene/RenderSize.h"

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace render {
class FinalRenderJob;
}

class Tab_Render : public TabPage {
    Q_OBJECT

public:
    static constexpr int MinimumSize = scene::RenderSizeRange.minimum;
    static constexpr int MaximumSize = scene::RenderSizeRange.maximum;

    explicit Tab_Render(QWidget* parent = nullptr);
    ~Tab_Render() override;

    // refreshRenderPage: ranges, sliders and boxes from the scene, progress 0.
    void refresh() override;

    // "Render": asks for the file and starts the render, which goes on in
    // the event loop; at its end completedText() is shown, or the file and
    // the reason when it failed. Does nothing before the page is
    // created or while a render runs.
    void render();
    // "Cancel": stops the running render before its next tile.
    void cancelRender();
    bool rendering() const { return m_job != nullptr; }
    // "Rendering completed." and the file it wrote.
    static QString completedText(const QString& path);

    app::SliderBoxPair* widthPair() const { return m_width; }
    app::SliderBoxPair* heightPair() const { return m_height; }
    QPushButton* renderButton() const { return m_renderButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* statusText() const { return m_status; }

signals:
    void renderStarted();
    // After each tile is read back.
    void tileRendered(int done, int count);
    // After the file is in place or the render failed or was cancelled,
    // before any message is shown.
    void renderEnded();

protected:
    void createControls() override;

private:
    void sliderMoved(app::SliderBoxPair* pair, int position);
    void boxChanged(app::SliderBoxPair* pair, const QString& text);
    // renderWidth, renderHeight and renderAspect from the two sliders.
    void storeSizes();
    void renderNextTile();
    void endRender();
    void setRunning(bool running);

    app::SliderBoxPair* m_width = nullptr;
    app::SliderBoxPair* m_height = nullptr;
    QPushButton* m_renderButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    std::unique_ptr<render::FinalRenderJob> m_job;
    QString m_path;
    int m_maximumWidth = MaximumSize;
    int m_maximumHeight = MaximumSize;
};
