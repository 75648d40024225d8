#pragma once
// Loads that would hold the window up (vector art, large pictures, large
// models) are read on threads of their own while the window goes on
// painting; what they read goes into the scene on the GUI thread, with the
// GL context current, in one undoable edit. A cancelled load changes
// nothing. A second load for the same part's picture slot supersedes the
// first: the first is cancelled, the later one wins. Models loaded one
// after another (several files dropped at once) are all added, each when
// it has been read.
//
// Cancelling stops an artwork helper at once (setArtworkCancelFlag); a
// model or raster reader that is already running reads to its end on its
// thread and its result is dropped.

#include "scene/Parts.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace app {

class BackgroundLoads : public QObject {
    Q_OBJECT

public:
    // What a load does on the GUI thread once it has been read; null when
    // there is nothing to apply (the reader failed and said why). It
    // returns true when it is done, false to be called again at a later
    // turn of the event loop (a large upload in slices, the window painting
    // between them); the load runs, and can be cancelled, until then.
    using Apply = std::function<bool()>;
    // The reading, on a worker thread: no GL, no Qt widgets. It may look at
    // `cancelled` to stop early.
    using Work = std::function<Apply(const std::atomic<bool>& cancelled)>;

    explicit BackgroundLoads(QObject* parent = nullptr);
    ~BackgroundLoads() override;   // cancels what runs and waits for it

    // Starts `work` for `target`, shown as `label` ("cover.pdf"); a load
    // still running for the same non-null target is cancelled.
    void start(const void* target, const QString& label, Work work);
    // Cancels every load that runs; nothing of them is applied.
    void cancelAll();
    // Loads running and not cancelled.
    int running() const;
    // No load running, cancelled ones included (their threads have ended).
    bool idle() const { return m_jobs.empty(); }
    // The label of the newest such load; empty when none.
    QString label() const;
    // While held (a final render has the scene), finished loads wait;
    // released, they apply in the order they finished, one after another.
    void setHeld(bool held);

signals:
    void changed();   // a load started, ended or was cancelled
    void applied();   // a load's result went into the scene

private:
    struct Job;
    void finished(const std::shared_ptr<Job>& job, Apply apply);
    void applyWaiting();
    void end(const std::shared_ptr<Job>& job);

    std::vector<std::shared_ptr<Job>> m_jobs;
    std::vector<std::shared_ptr<Job>> m_waiting;   // read, in the order they finished
    bool m_held = false;
    bool m_turnQueued = false;   // applyWaiting will run at the next turn
};

// The program's loads; null without a main window.
BackgroundLoads* backgroundLoads();
void setBackgroundLoads(BackgroundLoads* loads);

// Whether a file is worth reading in the background: vector art always,
// other pictures and models from a few megabytes up. Smaller files read in
// less time than a frame takes, and load at once as they always did.
bool loadsInBackground(const QString& path);

// The longer side vector art is drawn at for the view: the primary
// screen's longer side in device pixels (the view is never larger), at
// least 1024, at most image::VectorRasterSide.
int viewVectorSide();

// What a load does once it is in the scene (pages to refresh); runs inside
// the load's edit.
using AfterLoad = std::function<void()>;

// The picture at `path` on a part of `model`, as the Surface page's Load
// puts it there, in an edit named `editLabel`: at once for a small file,
// else decoded in the background and put on the part when it is ready (the
// part keeps what it had if the model left the scene meanwhile). A picture
// that does not load leaves the part as it was.
void loadPartPicture(model::Model* model, int part, scene::Picture which, const QString& path,
                     const QString& editLabel, AfterLoad after);

// The picture at `path` behind the scene, as the Background page's Load
// Image puts it there, in an edit of its own; at once or in the background
// as loadPartPicture. `after` runs inside the edit.
void loadBackgroundPicture(const QString& path, AfterLoad after);

// A model file added to the scene in an edit named `editLabel`, as
// model::loadModelFile adds it; a large one is read and prepared in the
// background and added when ready, then `after` runs. A file that does not
// load reports itself as loadModelFile does. False when it was read at once
// and did not load.
bool loadModel(const QString& path, const QString& editLabel, AfterLoad after);

}  // namespace app
