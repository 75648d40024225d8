#pragma once
// The "Render " page: the output size and the final render to a picture file.
//
// The two sizes live in the scene (renderWidth, renderHeight, renderAspect),
// so the view can show the output's aspect while the user sets it. A typed
// size above 8192 moves the slider to its end; one below 16 leaves it at its
// start; the box keeps what was typed.
//
// The render runs one tile per turn of the event loop (render::
// FinalRenderJob), after vector art has been drawn again at the render's
// size on a thread of its own: the window keeps painting, the bar and the text below it
// follow each tile, and Cancel stops before the next one, leaving no file
// behind and an existing file as it was. While it runs the scene must not
// change; renderStarted and renderEnded let the main window lock it.
//
// With the Cycles engine the scene is written for Blender at the start and
// Blender runs on a thread of its own: the bar follows its samples, Cancel
// ends it within a fraction of a second, and "Estimate" times a short trial
// (a quarter of the size, a few samples) to tell how long the render takes.

#include "TabPage.h"
#include "scene/RenderSize.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

class QComboBox;
class QLabel;
class QSpinBox;
class QTimer;
class QProgressBar;
class QPushButton;

namespace render {
class FinalRenderJob;
}
namespace cycles {
class Job;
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
    bool rendering() const { return m_job != nullptr || m_cyclesJob != nullptr || m_drawingArt; }
    // "Estimate": a short Cycles trial in the background; the estimate
    // appears in estimateText() when it ends.
    void estimate();
    // "Rendering completed." and the file it wrote.
    static QString completedText(const QString& path);

    app::SliderBoxPair* widthPair() const { return m_width; }
    app::SliderBoxPair* heightPair() const { return m_height; }
    QPushButton* renderButton() const { return m_renderButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* statusText() const { return m_status; }
    QComboBox* engineBox() const { return m_engine; }
    QSpinBox* samplesBox() const { return m_samples; }
    QPushButton* estimateButton() const { return m_estimateButton; }
    QLabel* estimateText() const { return m_estimate; }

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
    // The OpenGL render's job; `announced` when renderStarted was sent
    // already (the artwork was drawn first).
    void startFinalRender(int width, int height, const QString& path, bool announced);
    void artDrawn(int width, int height, const QString& path);
    void renderNextTile();
    void endRender();
    void setRunning(bool running);
    void engineChanged();
    // Starts a Cycles job (a render into m_path, or the trial) on its thread.
    bool startCycles(int width, int height, int samples, const QString& path, bool trial);
    void pollCycles();
    void endCycles();
    void stopCycles();

    app::SliderBoxPair* m_width = nullptr;
    app::SliderBoxPair* m_height = nullptr;
    QPushButton* m_renderButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    std::unique_ptr<render::FinalRenderJob> m_job;
    QComboBox* m_engine = nullptr;
    QSpinBox* m_samples = nullptr;
    QPushButton* m_estimateButton = nullptr;
    QLabel* m_estimate = nullptr;
    QTimer* m_poll = nullptr;
    std::unique_ptr<cycles::Job> m_cyclesJob;
    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_workerDone{false};
    std::atomic<int> m_percent{0};
    std::atomic<double> m_firstSampleSeconds{-1};
    std::chrono::steady_clock::time_point m_started;
    bool m_drawingArt = false;   // vector art drawn at the render's size on m_worker
    bool m_trial = false;
    double m_trialScale = 1;   // the render's pixel-samples over the trial's
    std::string m_cyclesError;
    bool m_cyclesDone = false;
    QString m_path;
    int m_maximumWidth = MaximumSize;
    int m_maximumHeight = MaximumSize;
};
