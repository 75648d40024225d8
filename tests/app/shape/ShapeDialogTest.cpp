// The shape dialog in the real program window with the real renderer on X:
// New Shape… adds a box of the given measures as one undo step, Shape… in
// the view's pop-up menu changes it as one step, and Cancel, after a live
// preview, leaves the scene as it was. Dialogs never open: the hooks answer.

#include "WindowTestFixture.h"
#include "WindowTestMain.h"

#include "AppServices.h"
#include "CChildView.h"
#include "CMainFrame.h"
#include "Dialogs.h"
#include "OpenglWindow.h"
#include "SceneHistory.h"
#include "ShapeDlg.h"
#include "Tab_Model.h"
#include "model/Model.h"
#include "render/Renderer.h"
#include "scene/Parts.h"
#include "scene/Scene.h"
#include "shapes/ShapeModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

std::array<double, 3> worldSize(const model::Model& m)
{
    return {m.worldMax[0] - m.worldMin[0], m.worldMax[1] - m.worldMin[1], m.worldMax[2] - m.worldMin[2]};
}

// What the dialog can change, for comparing scenes before and after.
struct SceneState {
    std::vector<const model::Model*> models;
    std::vector<std::string> shapes;
    std::vector<std::array<double, 3>> sizes;
    int selectedModel = -1;
    bool operator==(const SceneState&) const = default;
};

SceneState stateOf(const scene::Scene& s)
{
    SceneState state;
    for (const auto& m : s.models) {
        state.models.push_back(m.get());
        state.shapes.push_back(m->shape);
        state.sizes.push_back(worldSize(*m));
    }
    state.selectedModel = s.selectedModel;
    return state;
}

}  // namespace

class ShapeDialogTest : public WindowTestFixture {
    Q_OBJECT

private:
    std::function<int(ShapeDlg&)> m_answer;
    std::vector<QString> m_messages;
    QString m_popupChoice;
    bool m_popupChoiceEnabled = false;

    void clickNewShape() { child()->modelPage()->control<QPushButton>(1039)->click(); }

    // A right click in the view, the pop-up menu answered with `choice`.
    void popupChoose(const QString& choice)
    {
        m_popupChoice = choice;
        m_popupChoiceEnabled = false;
        const QPoint at(5, 5);
        for (auto [type, held] : {std::pair{QEvent::MouseButtonPress, Qt::RightButton},
                                  std::pair{QEvent::MouseButtonRelease, Qt::NoButton}}) {
            QMouseEvent event(type, QPointF(at), view()->mapToGlobal(QPointF(at)), Qt::RightButton, held,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(view(), &event);
        }
    }

    // Kind and measures typed into the dialog, then the preview as the
    // timer would make it.
    static void fill(ShapeDlg& dialog, const QString& kind, const std::vector<std::pair<QString, double>>& values)
    {
        dialog.kindBox()->setCurrentText(kind);
        for (const auto& [name, value] : values) {
            QDoubleSpinBox* box = dialog.valueBox(name);
            QVERIFY2(box, qPrintable(name));
            box->setValue(value);
        }
        dialog.previewNow();
    }

    // The world box has the proportions of width x height x depth (the
    // scene scales models to its own units).
    static void compareProportions(const model::Model& m, double width, double height, double depth)
    {
        const auto size = worldSize(m);
        const QString seen = QStringLiteral("%1 x %2 x %3").arg(size[0]).arg(size[1]).arg(size[2]);
        QVERIFY2(std::abs(size[0] / size[1] - width / height) < 0.005, qPrintable(seen));
        QVERIFY2(std::abs(size[2] / size[1] - depth / height) < 0.005, qPrintable(seen));
    }

private slots:
    void initTestCase()
    {
        answerDialogs([this](const QString& text, const QString&, QMessageBox::Icon) { m_messages.push_back(text); });
        app::setDialogHook([this](QDialog& dialog) {
            auto* shape = qobject_cast<ShapeDlg*>(&dialog);
            return shape && m_answer ? m_answer(*shape) : int(QDialog::Rejected);
        });
        app::setPopupMenuHook([this](QMenu& menu, const QPoint&) -> QAction* {
            for (QAction* action : menu.actions())
                if (action->text() == m_popupChoice) {
                    m_popupChoiceEnabled = action->isEnabled();
                    return action->isEnabled() ? action : nullptr;
                }
            return nullptr;
        });
        openWindow();
        if (QTest::currentTestFailed())
            return;
        child()->showPage(child()->modelPage());
    }

    void cleanupTestCase() { m_frame.reset(); }

    // New Shape… → box 190 x 270 x 50 mm: previewed while the dialog is open,
    // added with the box's parts on OK as one step; undo and redo.
    void newBoxIsOneStep()
    {
        const size_t before = scene().models.size();
        const int steps = stack()->count();
        bool previewed = false;
        m_answer = [&](ShapeDlg& dialog) {
            fill(dialog, QStringLiteral("box"),
                 {{QStringLiteral("width"), 190}, {QStringLiteral("height"), 270}, {QStringLiteral("depth"), 50}});
            previewed = dialog.preview() && scene().models.size() == before + 1 &&
                        scene().models.back().get() == dialog.preview();
            return int(QDialog::Accepted);
        };
        clickNewShape();
        QVERIFY(previewed);
        QCOMPARE(scene().models.size(), before + 1);
        QCOMPARE(stack()->count(), steps + 1);
        QCOMPARE(stack()->undoText(), QStringLiteral("New Shape"));
        const model::Model* box = scene().models.back().get();
        QVERIFY2(box->shape.rfind("box:width=190,height=270,depth=50", 0) == 0, box->shape.c_str());
        compareProportions(*box, 190, 270, 50);
        for (const char* part : {"front", "back", "left", "right", "top", "bottom"})
            QVERIFY2(scene::findPart(*box, part) >= 0, part);
        QCOMPARE(scene().selectedModelPtr(), box);

        view()->makeContextCurrent();
        child()->history()->undo();
        QCOMPARE(scene().models.size(), before);
        child()->history()->redo();
        QCOMPARE(scene().models.size(), before + 1);
        QCOMPARE(scene().models.back().get(), box);
    }

    // Shape… in the pop-up menu of the selected box: a deeper box, one step;
    // its undo gives the first box back. The menu offers it only on shapes.
    void shapeMenuChangesDepthAsOneStep()
    {
        QVERIFY(!scene().models.empty() && !scene().models.back()->shape.empty());
        const int index = int(scene().models.size()) - 1;
        model::Model* box = scene().models.back().get();
        const std::string text = box->shape;
        const float x = box->translateX;
        scene().selectedModel = index;
        const int steps = stack()->count();
        m_answer = [&](ShapeDlg& dialog) {
            [&] { QCOMPARE(dialog.valueBox(QStringLiteral("width"))->value(), 190.0); }();
            fill(dialog, QStringLiteral("box"), {{QStringLiteral("depth"), 40}});
            fill(dialog, QStringLiteral("box"), {{QStringLiteral("depth"), 80}});
            return int(QDialog::Accepted);
        };
        popupChoose(QStringLiteral("Shape…"));
        QVERIFY(m_popupChoiceEnabled);
        QCOMPARE(stack()->count(), steps + 1);
        QCOMPARE(stack()->undoText(), QStringLiteral("Shape"));
        model::Model* deeper = scene().models[size_t(index)].get();
        compareProportions(*deeper, 190, 270, 80);
        QCOMPARE(deeper->translateX, x);
        QCOMPARE(scene().selectedModel, index);

        view()->makeContextCurrent();
        child()->history()->undo();
        QCOMPARE(scene().models[size_t(index)].get(), box);
        QCOMPARE(box->shape, text);
        compareProportions(*box, 190, 270, 50);
        child()->history()->redo();
        compareProportions(*scene().models[size_t(index)], 190, 270, 80);

        // A book cut onto a full-cover spread stays so when its pages change.
        {
            std::string error;
            std::unique_ptr<model::Model> book =
                shapes::shapeModel(*shapes::parseShape("book:pages=200,wrap=yes", &error));
            view()->makeContextCurrent();
            book->prepare();
            scene().models.push_back(std::move(book));
            scene().selectedModel = int(scene().models.size()) - 1;
            m_answer = [&](ShapeDlg& dialog) {
                fill(dialog, QStringLiteral("book"), {{QStringLiteral("pages"), 320}});
                return int(QDialog::Accepted);
            };
            popupChoose(QStringLiteral("Shape…"));
            const std::string& text = scene().models.back()->shape;
            QVERIFY2(text.find("pages=320") != std::string::npos && text.find("wrap=yes") != std::string::npos,
                     text.c_str());
            // The book came in outside the history: out again, with the steps.
            scene().models.pop_back();
            child()->history()->clear();
            scene().selectedModel = index;
        }

        // A model that is not a shape: Shape… is there but disabled.
        auto plain = std::make_unique<model::Model>();
        scene().models.push_back(std::move(plain));
        scene().selectedModel = int(scene().models.size()) - 1;
        popupChoose(QStringLiteral("Shape…"));
        QVERIFY(!m_popupChoiceEnabled);
        scene().models.pop_back();
        scene().selectedModel = index;
    }

    // Cancel after previews (a new shape; the placed box turned into a can,
    // then a bigger box) leaves the same models, measures and selection, and
    // no step.
    void cancelLeavesTheSceneAsItWas()
    {
        QVERIFY(!scene().models.empty());
        scene().selectedModel = int(scene().models.size()) - 1;
        const SceneState before = stateOf(scene());
        const int steps = stack()->count();
        bool previewed = false;
        m_answer = [&](ShapeDlg& dialog) {
            fill(dialog, QStringLiteral("book"), {{QStringLiteral("pages"), 320}});
            previewed = dialog.preview() != nullptr && scene().models.size() == before.models.size() + 1;
            return int(QDialog::Rejected);
        };
        clickNewShape();
        QVERIFY(previewed);
        QVERIFY(stateOf(scene()) == before);

        previewed = false;
        m_answer = [&](ShapeDlg& dialog) {
            fill(dialog, QStringLiteral("can"), {});
            fill(dialog, QStringLiteral("box"), {{QStringLiteral("width"), 400}});
            previewed = dialog.preview() && scene().models.back().get() == dialog.preview();
            return int(QDialog::Rejected);
        };
        popupChoose(QStringLiteral("Shape…"));
        QVERIFY(previewed);
        QVERIFY(stateOf(scene()) == before);
        QCOMPARE(stack()->count(), steps);
        QVERIFY(m_messages.empty());
    }

    // Values that do not go together: refused with the reason, OK off, the
    // last good preview stays; accepting anyway adds nothing.
    void refusedCombinationAddsNothing()
    {
        const SceneState before = stateOf(scene());
        const int steps = stack()->count();
        QString reason;
        bool okOff = false;
        const model::Model* shown = nullptr;
        m_answer = [&](ShapeDlg& dialog) {
            fill(dialog, QStringLiteral("can"), {{QStringLiteral("height"), 115}, {QStringLiteral("label"), 100}});
            shown = dialog.preview();
            fill(dialog, QStringLiteral("can"), {{QStringLiteral("label"), 200}});
            for (QLabel* label : dialog.findChildren<QLabel*>())
                if (!label->isHidden() && label->text().contains(QStringLiteral("label")))
                    reason = label->text();
            okOff = dialog.refused() && dialog.preview() == shown && shown;
            dialog.accept();   // refused: the dialog stays
            okOff = okOff && dialog.result() != QDialog::Accepted;
            return int(QDialog::Accepted);
        };
        clickNewShape();
        QVERIFY2(reason.contains(QStringLiteral("200")), qPrintable(reason));
        QVERIFY(okOff);
        QVERIFY(stateOf(scene()) == before);
        QCOMPARE(stack()->count(), steps);
    }

    // Inches: the boxes show the same measures in inches, with the range
    // converted; the model is built from the millimetres.
    void inchesShowTheSameMeasures()
    {
        std::string text;
        m_answer = [&](ShapeDlg& dialog) {
            fill(dialog, QStringLiteral("box"), {{QStringLiteral("width"), 127}});
            dialog.inchesBox()->setChecked(true);
            [&] {
                QDoubleSpinBox* width = dialog.valueBox(QStringLiteral("width"));
                QCOMPARE(width->value(), 5.0);
                QVERIFY(std::abs(width->maximum() - 5000 / 25.4) < 0.001);
            }();
            dialog.valueBox(QStringLiteral("height"))->setValue(8);
            text = dialog.params().text();
            return int(QDialog::Rejected);
        };
        clickNewShape();
        QVERIFY2(text.rfind("box:width=127,height=203.2,", 0) == 0, text.c_str());
    }

    // Fit to Front Picture with a 1500 x 2400 picture at 300 dpi: a front of
    // 127 x 203.2 mm wearing the picture; Cancel takes it all away.
    void fitToFrontPictureTakesThePrintSize()
    {
        QTemporaryDir dir;
        QImage picture(1500, 2400, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        picture.setDotsPerMeterX(qRound(300 / 0.0254));
        picture.setDotsPerMeterY(qRound(300 / 0.0254));
        const QString path = dir.filePath(QStringLiteral("front.png"));
        QVERIFY(picture.save(path));
        app::setFileDialogHook([&](const app::FileDialogRequest&) { return path; });
        const SceneState before = stateOf(scene());
        double width = 0, height = 0;
        bool dressed = false;
        m_answer = [&](ShapeDlg& dialog) {
            fill(dialog, QStringLiteral("box"), {});
            for (QPushButton* button : dialog.findChildren<QPushButton*>())
                if (button->text().startsWith(QStringLiteral("&Fit")))
                    button->click();
            width = dialog.valueBox(QStringLiteral("width"))->value();
            height = dialog.valueBox(QStringLiteral("height"))->value();
            const model::Model* shown = dialog.preview();
            dressed = shown && shown->materials[size_t(scene::mainPart(*shown))].texture.loaded;
            return int(QDialog::Rejected);
        };
        clickNewShape();
        app::setFileDialogHook({});
        QVERIFY2(std::abs(width - 127) < 0.05 && std::abs(height - 203.2) < 0.05,
                 qPrintable(QStringLiteral("%1 x %2").arg(width).arg(height)));
        QVERIFY(dressed);
        QVERIFY(stateOf(scene()) == before);
    }
};

QUILLON_WINDOW_TEST_MAIN(ShapeDialogTest)
#include "ShapeDialogTest.moc"
