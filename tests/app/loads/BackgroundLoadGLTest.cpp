// Long loads in the real program window: a PDF cover and a large model are
// read while the view goes on painting, show in the load status, can be
// cancelled without a trace, and a later load of the same part wins; undo
// and redo of the cover do not draw the PDF again.

#include "WindowTestFixture.h"
#include "WindowTestMain.h"

#include "AppServices.h"
#include "BackgroundLoads.h"
#include "CChildView.h"
#include "CMainFrame.h"
#include "Dialogs.h"
#include "LoadFixtures.h"
#include "OpenglWindow.h"
#include "SceneHistory.h"
#include "SliderBoxPair.h"
#include "Tab_Background.h"
#include "Tab_Render.h"
#include "Tab_Surface.h"
#include "WindowTabs.h"
#include "image/PictureCache.h"
#include "model/ModelLoader.h"
#include "render/ModelLibrary.h"
#include "render/Renderer.h"
#include "scene/Preset.h"

#include <QAction>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>

#include <functional>

namespace {

// Counts the view's paints, asking for one every 10 ms as an animation
// would; the paints while a load runs (or while `busy` says so) are counted
// apart.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(OpenglWindow* view, std::function<bool()> busy = {}) : m_view(view), m_busy(std::move(busy))
    {
        view->installEventFilter(this);
        connect(&m_timer, &QTimer::timeout, view, &QWindow::requestUpdate);
        m_timer.start(10);
    }
    ~PaintWatch() override { m_view->removeEventFilter(this); }
    int whileLoading = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest && (m_busy ? m_busy() : app::backgroundLoads()->running() > 0))
            ++whileLoading;
        return false;
    }

private:
    OpenglWindow* m_view;
    std::function<bool()> m_busy;
    QTimer m_timer;
};

}  // namespace

class BackgroundLoadGLTest : public WindowTestFixture {
    Q_OBJECT

    QString m_pdf;
    QString m_svg;

    app::BackgroundLoads* loads() const { return app::backgroundLoads(); }
    image::Texture& cover() const { return scene().selectedMaterialPtr()->texture; }

    // The default model with the front of the box selected and its
    // placeholder unloaded (Load is offered then), no steps and no pictures
    // kept from earlier cases.
    void freshScene()
    {
        resetScene(true);
        selectPartAtCentre();
        app::broadcastPageRefresh();
        child()->surfacePage()->baseUnloadButton()->click();
        QVERIFY(!cover().loaded);
        child()->history()->clear();
        image::clearPictureCache();
    }

    void loadCover(const QString& path)
    {
        m_answers = {path};
        child()->surfacePage()->baseLoadButton()->click();

    }

private slots:
    void initTestCase()
    {
        if (!QFile::exists(defaultModelPath()))
            QSKIP("the model library is not built (assets target)");
        answerDialogs();
        openWindow();
        if (QTest::currentTestFailed())
            return;
        createEveryPage();

        // Enough gradients that drawing the first page takes a while.
        m_pdf = m_dir.filePath(QStringLiteral("cover.pdf"));
        QVERIFY(load_fixtures::writeGradientPdf(m_pdf.toStdString(), 2, 60));
        load_fixtures::backdate(m_pdf.toStdString());
        m_svg = m_dir.filePath(QStringLiteral("cover.svg"));
        QVERIFY(load_fixtures::writeComplexSvg(m_svg.toStdString(), 20));
    }

    void cleanupTestCase() { m_frame.reset(); }

    void pdfCoverLoadsWhileTheViewPaintsAndRedoDoesNotDrawItAgain()
    {
        freshScene();
        const QImage before = frame();
        const uint64_t decodes = image::pictureDecodeCount();
        const QSize viewSize = view()->size();
        PaintWatch paints(view());
        loadCover(m_pdf);
        QCOMPARE(loads()->running(), 1);
        QLabel* status = m_frame->findChild<QLabel*>(QStringLiteral("loadStatusText"));
        QVERIFY(status->isVisible());
        QCOMPARE(status->text(), QStringLiteral("Loading cover.pdf…"));
        QVERIFY(!cover().loaded || cover().path != m_pdf.toStdString());
        QTRY_VERIFY_WITH_TIMEOUT(loads()->idle(), 120000);
        QVERIFY2(paints.whileLoading >= 2, qPrintable(QStringLiteral("%1 paints").arg(paints.whileLoading)));
        QVERIFY(!status->isVisible());
        QCOMPARE(view()->size(), viewSize);   // the status took no room from the view
        QVERIFY(cover().loaded);
        QCOMPARE(cover().path, m_pdf.toStdString());
        QCOMPARE(image::pictureDecodeCount(), decodes + 1);
        QCOMPARE(stack()->count(), 1);
        QCOMPARE(stack()->text(0), QStringLiteral("Load Base Texture"));
        QCOMPARE(child()->surfacePage()->nameText()->text(), QStringLiteral("cover.pdf"));

        const QImage after = frame();
        QVERIFY(after != before);
        m_frame->findChild<QAction*>(QStringLiteral("undo"))->trigger();
        QVERIFY(frame() == before);
        m_frame->findChild<QAction*>(QStringLiteral("redo"))->trigger();
        QCOMPARE(cover().path, m_pdf.toStdString());
        QVERIFY(frame() == after);
        QCOMPARE(image::pictureDecodeCount(), decodes + 1);   // no second drawing
    }

    // The Background page's picture takes the same road: read while the
    // view paints, put in in one step, its buttons changed once it is in.
    void backgroundPictureLoadsWhileTheViewPaints()
    {
        freshScene();
        scene().backgroundImage.unload();
        app::broadcastPageRefresh();
        const QImage before = frame();
        const uint64_t decodes = image::pictureDecodeCount();
        Tab_Background* page = child()->backgroundPage();
        PaintWatch paints(view());
        m_answers = {m_pdf};
        page->loadButton()->click();
        QCOMPARE(loads()->running(), 1);
        QVERIFY(page->loadButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(loads()->idle(), 120000);
        QVERIFY2(paints.whileLoading >= 2, qPrintable(QStringLiteral("%1 paints").arg(paints.whileLoading)));
        QVERIFY(scene().backgroundImage.loaded);
        QVERIFY(!page->loadButton()->isEnabled());
        QVERIFY(page->unloadButton()->isEnabled());
        QCOMPARE(stack()->count(), 1);
        QCOMPARE(stack()->text(0), QStringLiteral("Load Background Image"));
        const QImage after = frame();
        QVERIFY(after != before);
        m_frame->findChild<QAction*>(QStringLiteral("undo"))->trigger();
        QVERIFY(!scene().backgroundImage.loaded);
        m_frame->findChild<QAction*>(QStringLiteral("redo"))->trigger();
        QVERIFY(frame() == after);
        QCOMPARE(image::pictureDecodeCount(), decodes + 1);
    }

    // Esc and the load status's button both cancel; nothing of the load is
    // applied, and the helper is stopped rather than waited for.
    void cancelledLoadLeavesNoTrace_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("Esc") << true;
    }

    void cancelledLoadLeavesNoTrace()
    {
        QFETCH(bool, escape);
        freshScene();
        const QImage before = frame();
        const uint64_t revision = cover().revision;
        loadCover(m_pdf);
        QCOMPARE(loads()->running(), 1);
        // The status shows whole, inside the window.
        const QWidget* status = m_frame->findChild<QWidget*>(QStringLiteral("loadStatus"));
        QVERIFY(status->isVisible());
        QVERIFY(status->width() >= status->sizeHint().width());
        QVERIFY(m_frame->rect().contains(QRect(status->mapTo(m_frame.get(), QPoint(0, 0)), status->size())));
        QAction* cancel = m_frame->findChild<QAction*>(QStringLiteral("cancelLoad"));
        QCOMPARE(cancel->shortcut(), QKeySequence(Qt::Key_Escape));
        QVERIFY(cancel->isEnabled());
        if (escape) {
            // The key, pressed in the view as the user would.
            m_frame->activateWindow();
            if (!QTest::qWaitForWindowActive(m_frame.get()))
                cancel->trigger();   // no window manager to activate it: the command the key runs
            else {
                m_frame->childView()->viewArea()->setFocus();
                QTest::keyClick(m_frame.get(), Qt::Key_Escape);
            }
        } else
            m_frame->findChild<QToolButton*>(QStringLiteral("cancelLoadButton"))->click();
        QCOMPARE(loads()->running(), 0);
        QVERIFY(!m_frame->findChild<QLabel*>(QStringLiteral("loadStatusText"))->isVisible());
        QVERIFY(!cancel->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(loads()->idle(), 10000);
        QTest::qWait(50);   // a result posted late would arrive now
        QCOMPARE(cover().revision, revision);
        QCOMPARE(stack()->count(), 0);
        QVERIFY(frame() == before);
    }

    // A final render draws vector art again at its own size, on a thread
    // of its own: the view paints meanwhile, Cancel then stops the render
    // with no file written, and a render let run takes that drawing and
    // writes its picture.
    void aRenderDrawsItsVectorArtOffTheWindowsThread()
    {
        freshScene();
        loadCover(m_pdf);
        QTRY_VERIFY_WITH_TIMEOUT(loads()->idle(), 120000);
        QVERIFY(cover().loaded && cover().vectorSide > 0);
        Tab_Render* page = child()->renderPage();
        for (app::SliderBoxPair* pair : {page->widthPair(), page->heightPair()}) {
            pair->box()->selectAll();
            QTest::keyClicks(pair->box(), QStringLiteral("320"));   // art drawn at 2560, above the view's side
        }
        const QString target = m_dir.filePath(QStringLiteral("render.png"));
        auto drawing = [page] { return page->statusText()->text().startsWith(QStringLiteral("Drawing the artwork")); };
        for (bool cancel : {true, false}) {
            image::clearPictureCache();
            const uint64_t decodes = image::pictureDecodeCount();
            PaintWatch paints(view(), drawing);
            m_answers = {target};
            page->render();
            QVERIFY(page->rendering());
            QVERIFY(drawing());
            if (cancel) {
                QTRY_VERIFY_WITH_TIMEOUT(paints.whileLoading >= 2, 60000);
                page->cancelButton()->click();
                QTRY_VERIFY_WITH_TIMEOUT(!page->rendering(), 60000);
                QVERIFY(page->statusText()->text().contains(QStringLiteral("cancelled")));
                QVERIFY(!QFile::exists(target));
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(!page->rendering(), 300000);
                QVERIFY2(paints.whileLoading >= 2, qPrintable(QStringLiteral("%1 paints").arg(paints.whileLoading)));
                QCOMPARE(QImage(target).size(), QSize(320, 320));
                QCOMPARE(cover().vectorSide, 2560);
                QCOMPARE(image::pictureDecodeCount(), decodes + 1);   // the render found the worker's drawing
            }
        }
    }

    void laterLoadOfTheSamePartWins()
    {
        freshScene();
        loadCover(m_pdf);
        loadCover(m_svg);
        QTRY_VERIFY_WITH_TIMEOUT(loads()->idle(), 120000);
        QTest::qWait(50);
        QCOMPARE(cover().path, m_svg.toStdString());
        QCOMPARE(stack()->count(), 1);
    }

    void largeModelsLoadInTheBackground()
    {
        freshScene();
        const QString obj = m_dir.filePath(QStringLiteral("mesh.obj"));
        QVERIFY(load_fixtures::writeTriangleObj(obj.toStdString(), 100000));
        // Two files dropped at once: both are added, each as its own step.
        m_frame->dropFiles({obj, obj}, QPointF(-1, -1));
        QCOMPARE(loads()->running(), 2);
        QCOMPARE(m_frame->findChild<QLabel*>(QStringLiteral("loadStatusText"))->text(),
                 QStringLiteral("Loading mesh.obj and 1 more…"));
        QCOMPARE(scene().models.size(), size_t(1));
        QTRY_VERIFY_WITH_TIMEOUT(loads()->idle(), 120000);
        QCOMPARE(scene().models.size(), size_t(3));
        QCOMPARE(scene().selectedModel, 2);
        QCOMPARE(stack()->count(), 2);
        QCOMPARE(stack()->text(1), QStringLiteral("Load Model"));
        m_frame->findChild<QAction*>(QStringLiteral("undo"))->trigger();
        QCOMPARE(scene().models.size(), size_t(2));
    }
};

QUILLON_WINDOW_TEST_MAIN(BackgroundLoadGLTest)

#include "BackgroundLoadGLTest.moc"
