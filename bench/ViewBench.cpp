// quillon-bench-view: the desktop program's own view while the user drags
// the camera round: the time from a mouse move to the swapped frame, in the
// real window with the samples the driver gives it, for the start-up scene
// and for five library models with shadow blur 45; then full frames as
// after the drag, and the drag frame's passes (processor time, see
// PassTimer). Needs a display (an X server, Xvfb will do).
//
//   quillon-bench-view [--quick] [--size WxH]
//
// --size is the view's size in pixels (default 975 x 879, a maximised
// window on a 1920 x 1080 screen). Figures go to stdout; nothing is checked.

#include "AppServices.h"
#include "BenchWindow.h"
#include "CChildView.h"
#include "CMainFrame.h"
#include "OpenglWindow.h"
#include "PlatformHooks.h"
#include "render/ModelLibrary.h"
#include "render/PassTimer.h"
#include "render/Renderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

double cpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

void send(OpenglWindow* view, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at)
{
    QMouseEvent event(type, QPointF(at), view->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &event);
}

struct Figures {
    double median = 0;
    double worst = 0;
    double cpu = 0;   // mean processor time per frame
};

// A left drag across the view, `moves` moves of 3 pixels: each move orbits
// the camera and draws and swaps at once.
Figures orbitDrag(OpenglWindow* view, int moves)
{
    const QPoint start(view->width() / 4, view->height() / 2);
    send(view, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, start);
    send(view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, start);
    std::vector<double> times;
    const double cpuStart = cpuMilliseconds();
    for (int i = 1; i <= moves; ++i) {
        QElapsedTimer timer;
        timer.start();
        send(view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, start + QPoint(3 * i, i % 2));
        times.push_back(double(timer.nsecsElapsed()) * 1e-6);
    }
    const double cpu = (cpuMilliseconds() - cpuStart) / moves;
    send(view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, start + QPoint(3 * moves, 0));
    QCoreApplication::processEvents();
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back(), cpu};
}

// Full frames drawn and swapped at once, as after the drag ends.
Figures fullFrames(OpenglWindow* view, int count)
{
    std::vector<double> times;
    const double cpuStart = cpuMilliseconds();
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        view->drawNow();
        times.push_back(double(timer.nsecsElapsed()) * 1e-6);
    }
    const double cpu = (cpuMilliseconds() - cpuStart) / count;
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back(), cpu};
}

// The passes of `frames` drag frames, drawn straight into the window's
// buffer (no swap).
void passTable(render::Renderer& renderer, int frames)
{
    render::PassTimer timer;
    renderer.setPassTimer(&timer);
    renderer.setDragging(true);
    for (int i = 0; i < frames; ++i) {
        renderer.scene.cameraRotateY += 1;
        renderer.drawFrame();
    }
    renderer.setDragging(false);
    renderer.setPassTimer(nullptr);
    timer.collect();
    std::printf("    %-18s %10s %10s   (per drag frame)\n", "pass", "gpu ms", "cpu ms");
    for (int i = 0; i < render::TimedPassCount; ++i) {
        const auto& f = timer.figures(render::TimedPass(i));
        if (f.count > 0)
            std::printf("    %-18s %10.1f %10.1f\n", render::timedPassName(render::TimedPass(i)),
                        f.gpuMilliseconds / frames, f.cpuMilliseconds / frames);
    }
}

void report(const char* what, const Figures& f)
{
    std::printf("  %-34s median %6.1f ms, worst %6.1f ms, %6.1f ms cpu\n", what, f.median, f.worst, f.cpu);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    bool quick = false;
    QSize wanted(975, 879);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &wanted.rwidth(), &wanted.rheight());
    }
    app::installPlatformHooks();
    CMainFrame frame;
    if (!showBenchWindow(frame, "quillon-bench-view"))
        return 1;
    OpenglWindow* view = frame.childView()->view();
    for (int i = 0; i < 600 && !app::currentRenderer(); ++i)
        QTest::qWait(100);
    render::Renderer* renderer = app::currentRenderer();
    if (!renderer) {
        std::fprintf(stderr, "quillon-bench-view: the view made no renderer\n");
        return 1;
    }
    // The window's size for the view's: whatever the menu and the pages
    // take stays theirs.
    for (int i = 0; i < 3; ++i) {
        const QSize pixels = view->size() * view->devicePixelRatio();
        frame.resize(frame.size() + (wanted - pixels) / view->devicePixelRatio());
        QTest::qWait(200);
    }
    const QSize pixels = view->size() * view->devicePixelRatio();
    std::printf("view %d x %d, %d samples, %s\n", pixels.width(), pixels.height(), view->sampleCount(),
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

    const int moves = quick ? 10 : 60;
    view->makeContextCurrent();
    (void)fullFrames(view, 2);   // first use of every program
    std::printf("start-up scene (%zu model)\n", renderer->scene.models.size());
    (void)orbitDrag(view, 3);   // first use of the drag frame's programs
    report("orbit drag, per move", orbitDrag(view, moves));
    report("full frame", fullFrames(view, quick ? 5 : 20));
    passTable(*renderer, quick ? 5 : 20);
    view->makeContextCurrent();
    for (const char* name : {"Software Box 1", "DVD Case 1", "Smartphone Black", "Book Closed Standing"})
        if (const auto row = render::ModelLibrary::find(name))
            (void)render::loadLibraryModel(renderer->scene, *row);
    renderer->scene.selectedModel = renderer->scene.selectedMaterial = -1;
    renderer->scene.setShadowBlur(45);
    (void)fullFrames(view, 2);
    std::printf("%zu models, shadow blur 45\n", renderer->scene.models.size());
    (void)orbitDrag(view, 3);
    report("orbit drag, per move", orbitDrag(view, moves));
    report("full frame", fullFrames(view, quick ? 5 : 20));
    passTable(*renderer, quick ? 5 : 20);
    return 0;
}
