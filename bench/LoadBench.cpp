// quillon-bench-load: how long the desktop program's window goes without
// painting while it loads a two-page PDF cover full of gradients, a complex
// SVG cover and a model of a million triangles, each through the command
// the user runs (the Surface page's Load, File > Open). The view is asked
// for a frame every 5 ms throughout; the longest gap between two paints,
// from the command to the first frame with the result, is the figure.
// Needs a display (Xvfb will do).
//
//   quillon-bench-load [--old] [--triangles N] [--shapes N]
//
// --old also times the road before background loads: the same files read
// on the window's thread, vector art at its full side (8192). Figures go to
// stdout; nothing is checked.

#include "AppServices.h"
#include "BenchWindow.h"
#include "BackgroundLoads.h"
#include "CChildView.h"
#include "CMainFrame.h"
#include "Dialogs.h"
#include "LoadFixtures.h"
#include "OpenglWindow.h"
#include "PlatformHooks.h"
#include "Tab_Surface.h"
#include "WindowTabs.h"
#include "image/ImageFiles.h"
#include "image/PictureCache.h"
#include "model/ModelLoader.h"
#include "render/Renderer.h"
#include "scene/Parts.h"
#include "scene/Scene.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

class PaintGaps : public QObject {
public:
    explicit PaintGaps(OpenglWindow* view) : m_view(view)
    {
        view->installEventFilter(this);
        connect(&m_timer, &QTimer::timeout, view, &QWindow::requestUpdate);
        m_timer.start(5);
        m_clock.start();
    }
    ~PaintGaps() override { m_view->removeEventFilter(this); }
    void restart()
    {
        m_paints.clear();
        m_clock.restart();
    }
    int paints() const { return int(m_paints.size()); }
    double now() const { return double(m_clock.nsecsElapsed()) * 1e-6; }
    // The last paint before `t`, or 0.
    double paintBefore(double t) const
    {
        double last = 0;
        for (double p : m_paints)
            if (p < t)
                last = p;
        return last;
    }
    // The first paint after `t`, or `t`.
    double paintAfter(double t) const
    {
        for (double p : m_paints)
            if (p > t)
                return p;
        return t;
    }
    // The longest stretch without a paint from restart() to the paint that
    // starts at `end`.
    double longestGap(double end) const
    {
        double last = 0, worst = 0;
        for (double t : m_paints) {
            if (t > end)
                break;
            worst = std::max(worst, t - last);
            last = t;
        }
        return worst;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            m_paints.push_back(double(m_clock.nsecsElapsed()) * 1e-6);
        return false;
    }

private:
    OpenglWindow* m_view;
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::vector<double> m_paints;
};

// Runs `command`, waits for the background load to be applied and one more
// paint, and prints the longest gap.
void measure(const char* name, PaintGaps& gaps, const std::function<void()>& command)
{
    image::clearPictureCache();
    QTest::qWait(200);
    gaps.restart();
    QElapsedTimer clock;
    clock.start();
    double applied = 0;
    QMetaObject::Connection heard =
        QObject::connect(app::backgroundLoads(), &app::BackgroundLoads::applied, [&] { applied = gaps.now(); });
    command();
    while (!app::backgroundLoads()->idle())
        QTest::qWait(1);
    const double loaded = double(clock.nsecsElapsed()) * 1e-6;
    const int painted = gaps.paints();
    while (gaps.paints() == painted)
        QTest::qWait(1);
    QObject::disconnect(heard);
    // The gap round the result's arrival splits into putting it in the
    // scene (upload) and drawing the first frame with it.
    // Paints are timed as they start: the gap ending at the first paint
    // with the result is the last one of the load; the frames after it
    // take what drawing the new scene takes.
    const double firstWith = gaps.paintAfter(applied);
    const double before = applied > 0 ? applied - gaps.paintBefore(applied) : 0;
    std::printf("%-22s load %7.0f ms  longest paint gap %6.0f ms  (%d paints; the gap that ends with the result: "
                "%.0f ms, %.0f ms of it before the result was in the scene)\n",
                name, loaded, gaps.longestGap(firstWith), gaps.paints(), firstWith - gaps.paintBefore(applied), before);
    std::fflush(stdout);
}

double timed(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) * 1e-6;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    bool old = false;
    long triangles = 1000000;
    int shapes = 300;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--old") == 0)
            old = true;
        else if (std::strcmp(argv[i], "--triangles") == 0 && i + 1 < argc)
            triangles = std::atol(argv[++i]);
        else if (std::strcmp(argv[i], "--shapes") == 0 && i + 1 < argc)
            shapes = std::atoi(argv[++i]);
    }
    app::installPlatformHooks();
    app::setMessageHook([](const QString& text, const QString&, QMessageBox::Icon) {
        std::printf("message: %s\n", qPrintable(text));
    });
    QString answer;
    app::setFileDialogHook([&answer](const app::FileDialogRequest&) { return answer; });
    CMainFrame frame;
    if (!showBenchWindow(frame, "quillon-bench-load"))
        return 1;
    OpenglWindow* view = frame.childView()->view();
    scene::Scene* scene = app::currentScene();
    if (!scene || scene->models.empty()) {
        std::fprintf(stderr, "quillon-bench-load: no start-up model (is the model library built?)\n");
        return 1;
    }
    WindowTabs* sheet = frame.childView()->sheet();
    for (int i = sheet->count() - 1; i >= 0; --i)
        sheet->setCurrentIndex(i);
    view->makeContextCurrent();
    app::currentRenderer()->drawFrame();
    view->pickAt(QPointF(view->width() / 2.0, view->height() / 2.0));
    app::refreshSelectionPages();
    if (!scene->selectedMaterialPtr()) {
        std::fprintf(stderr, "quillon-bench-load: no part at the view's centre\n");
        return 1;
    }

    QTemporaryDir dir;
    const std::string pdf = dir.filePath(QStringLiteral("cover.pdf")).toStdString();
    const std::string svg = dir.filePath(QStringLiteral("cover.svg")).toStdString();
    const std::string obj = dir.filePath(QStringLiteral("mesh.obj")).toStdString();
    if (!load_fixtures::writeGradientPdf(pdf, 2, shapes) || !load_fixtures::writeComplexSvg(svg, shapes) ||
        !load_fixtures::writeTriangleObj(obj, triangles)) {
        std::fprintf(stderr, "quillon-bench-load: cannot write the files in %s\n", qPrintable(dir.path()));
        return 1;
    }
    std::printf("view %dx%d, vector art drawn at %d for the view; %d gradients a page, %ld triangles\n",
                view->width(), view->height(), image::defaultVectorSide(), shapes, triangles);

    PaintGaps gaps(view);
    auto cover = [&](const std::string& path) {
        return [&answer, &frame, path] {
            // Load is offered for a part without a picture.
            frame.childView()->surfacePage()->baseUnloadButton()->click();
            answer = QString::fromStdString(path);
            frame.childView()->surfacePage()->baseLoadButton()->click();
        };
    };
    measure("PDF cover (2 pages)", gaps, cover(pdf));
    measure("SVG cover", gaps, cover(svg));
    measure("OBJ model", gaps, [&] { frame.openFile(QString::fromStdString(obj)); });

    if (old) {
        // The window's thread does it all, as before: the longest gap is
        // the whole load.
        model::Model* box = scene->models.front().get();
        const int part = scene::mainPart(*box);
        view->makeContextCurrent();
        for (const std::string& path : {pdf, svg}) {
            image::clearPictureCache();
            const double ms = timed([&] { (void)box->materials[size_t(part)].texture.loadFromFile(path, 8192); });
            std::printf("%-28s window blocked %8.0f ms\n", path == pdf ? "old road: PDF at 8192" : "old road: SVG at 8192",
                        ms);
        }
        const double ms = timed([&] { (void)model::loadModelFile(obj, scene->models); });
        std::printf("%-28s window blocked %8.0f ms\n", "old road: OBJ model", ms);
    }
    return 0;
}
