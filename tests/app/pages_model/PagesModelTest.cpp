// The Model page (library list, the four buttons, text), the Create Text
// dialog and the Position page, in the real program window with the real
// renderer on X. Dialogs never open: the hooks answer them.
//
// With QUILLON_SHOTS_DIR set, the Model page (model-page.png) and the Create
// Text dialog (create-text.png) are saved there.

#include "WindowTestFixture.h"
#include "WindowTestMain.h"

#include "AppServices.h"
#include "CChildView.h"
#include "CMainFrame.h"
#include "CreateTextDlg.h"
#include "Dialogs.h"
#include "OpenglWindow.h"
#include "OwnerDrawListBox.h"
#include "Tab_Camera.h"
#include "Tab_Model.h"
#include "platform/Paths.h"
#include "render/ModelLibrary.h"
#include "render/Renderer.h"
#include "scene/Preset.h"
#include "scene/Scene.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

// Replaces a box's text with key events, so the box's own handlers run as they do for a user. The
// text arrives one character at a time: typing "150" passes through "1" and "15" first, so a
// caller may check just the state after the last key.
void typeInto(QLineEdit* box, const QString& text)
{
    // With the old text selected, the first key replaces it. Without this the new characters would
    // be inserted into what the box already shows.
    box->selectAll();
    // Clicking the keys of an empty string sends no events and would leave the old text standing,
    // so the selection is deleted with a key instead.
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Delete);
    else
        QTest::keyClicks(box, text);
}

}  // namespace

// Drives the pages by clicking their buttons and typing into their boxes, then reads the results
// from the scene. The tests share one window, opened in initTestCase(), and one scene, so a test
// that depends on the scene's contents has to call freshScene() before it loads or changes
// anything. Clicks are handled before click() returns, which is why the scene can be checked on
// the next line.
class PagesModelTest : public WindowTestFixture {
    Q_OBJECT

private:
    // Texts caught by the message hook, in the order they came. freshScene() empties the list, so
    // a test can compare it as a whole and so notice an extra message too.
    std::vector<QString> m_messages;
    // Fills in the Create Text dialog and returns what exec() would.
    std::function<int(CreateTextDlg&)> m_textDialog;

    // Starts a test from a known scene. The pages have to be told with a broadcast because
    // collisionEnabled is written straight into the scene, past the check box that shows it. The
    // messages are cleared last, so that anything reported during the reset is not counted against
    // the test.
    void freshScene()
    {
        resetScene(false);
        scene().collisionEnabled = true;
        app::broadcastPageRefresh();
        m_messages.clear();
    }

    void requireLibrary()
    {
        if (!QFile::exists(defaultModelPath()))
            QSKIP("the model library is not built (assets target)");
    }

    // Loads a library entry as a user does. The row has to be chosen before the click, because the
    // button loads the list's current row. The new model is in the scene when this returns.
    void loadRow(int row)
    {
        modelPage()->listBox()->setCurrentRow(row);
        modelPage()->control<QPushButton>(1018)->click();
    }

private slots:
    // Installs the hooks before the window is opened, so that a message raised during start-up
    // lands in m_messages instead of waiting for a user.
    void initTestCase()
    {
        answerDialogs([this](const QString& text, const QString&, QMessageBox::Icon) { m_messages.push_back(text); });
        // Answers dialogs in place of exec(). A Create Text dialog goes to m_textDialog while a
        // test has set one; other dialogs, or a Create Text dialog with no handler set, count as
        // cancelled.
        app::setDialogHook([this](QDialog& dialog) {
            auto* text = qobject_cast<CreateTextDlg*>(&dialog);
            return text && m_textDialog ? m_textDialog(*text) : int(QDialog::Rejected);
        });
        openWindow();
        // A failed check inside openWindow() returns from that helper alone, not from here.
        // Without this test the lines below would go on to use pages of a window that did not
        // open.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(modelPage()->isCreated());
        // Pages build their controls when first shown. The Position page is shown once so that
        // later tests can read its boxes and sliders while the Model page is in front.
        child()->showPage(positionPage());
        child()->showPage(modelPage());
    }

    // Destroys the window here, while the application object still exists, as widgets must not
    // outlive it.
    void cleanupTestCase()
    {
        CreateTextDlg::setFontDialogHook({});
        m_frame.reset();
    }

    void listShowsTheLibraryInSeventyFourPixelRows()
    {
        // The list is filled whether or not the model files are built, so the count and names are
        // checked without them; the thumbnail is the part that needs the library.
        OwnerDrawListBox* list = modelPage()->listBox();
        QCOMPARE(list->count(), render::LibrarySize);
        QCOMPARE(list->itemName(8), QStringLiteral("Smartphone Black"));
        // The item's own text stays empty and the name is kept apart, to be read with itemName().
        // Text set on the item would break this separation.
        QCOMPARE(list->item(0)->text(), QString());
        // Measures from one row's top to the next, so spacing between rows would show up here as
        // well as a wrong row height.
        QCOMPARE(list->visualItemRect(list->item(1)).top() - list->visualItemRect(list->item(0)).top(),
                 OwnerDrawListBox::RowHeight);
        if (QFile::exists(defaultModelPath())) {
            const QImage thumbnail = list->item(0)->data(OwnerDrawListBox::ThumbnailRole).value<QImage>();
            QCOMPARE(thumbnail.size(), QSize(64, 64));
        }
        // Gives the saved picture a selected row with the focus in the list.
        list->setCurrentRow(1);
        list->setFocus();
        saveWindowShot("model-page.png");
    }

    // Paints one row into an image through the delegate, without a window, and checks single
    // pixels. The option is filled by hand with the selected and focused states that a view would
    // otherwise supply.
    void rowDrawsFocusFrameThumbnailAndSelection()
    {
        OwnerDrawListBox list;
        QImage thumbnail(64, 64, QImage::Format_ARGB32_Premultiplied);
        thumbnail.fill(Qt::transparent);
        // One opaque green pixel in the corner of a transparent thumbnail marks exactly where the
        // thumbnail is drawn.
        thumbnail.setPixel(0, 0, qRgba(0, 255, 0, 255));
        list.addItem(QStringLiteral("Row"), thumbnail);
        OwnerDrawItemDelegate delegate;
        QStyleOptionViewItem option;
        option.initFrom(&list);
        option.rect = QRect(0, 0, 200, OwnerDrawListBox::RowHeight);
        option.state = QStyle::State_Selected | QStyle::State_HasFocus;
        QCOMPARE(delegate.sizeHint(option, list.model()->index(0, 0)).height(), OwnerDrawListBox::RowHeight);
        QImage row(200, OwnerDrawListBox::RowHeight, QImage::Format_ARGB32);
        row.fill(Qt::black);
        {
            // The painter lives in its own block so that painting has ended before the pixels of
            // the image are read.
            QPainter painter(&row);
            delegate.paint(&painter, option, list.model()->index(0, 0));
        }
        // The focus frame is red and runs along the outermost pixels: the left edge here, and
        // below the bottom right corner at x 199 and y 73, the last of 200 columns and 74 rows.
        QCOMPARE(row.pixel(0, 30), qRgb(255, 0, 0));
        QCOMPARE(row.pixel(199, 73), qRgb(255, 0, 0));
        // The thumbnail's corner pixel (0, 0) appears at (1, 5). It starts one pixel in, clear of
        // the frame, and five down, which centres 64 pixels in a row of 74.
        QCOMPARE(row.pixel(1, 5), qRgb(0, 255, 0));
        // Transparent thumbnail pixels show the highlight behind them.
        QCOMPARE(row.pixel(10, 20), option.palette.highlight().color().rgb());
    }

    void loadModelTwicePlacesByCollision_data()
    {
        QTest::addColumn<bool>("collision");
        QTest::newRow("collision on") << true;
        QTest::newRow("collision off") << false;
    }

    // Loads the same entry twice, so both models have the same size and differ just in where they
    // are placed. The newest model must become the selected one, with no material selected.
    void loadModelTwicePlacesByCollision()
    {
        QFETCH(bool, collision);
        requireLibrary();
        freshScene();
        scene().collisionEnabled = collision;
        loadRow(0);
        loadRow(0);
        QCOMPARE(int(scene().models.size()), 2);
        QCOMPARE(scene().selectedModel, 1);
        QCOMPARE(scene().selectedMaterial, -1);
        const model::Model& first = *scene().models[0];
        const model::Model& second = *scene().models[1];
        QCOMPARE(first.translateX, 0.0f);
        // A tall box stands to the right of the first, as the camera sees it.
        if (collision) {
            QVERIFY(second.translateX > 0);
            // Within the two decimals the Position page stores back.
            QVERIFY(second.worldMin[0] >= first.worldMax[0]);
            // The second box is placed 0.002 beyond the first. Storing the position with two
            // decimals can move it by up to 0.005, and the tolerance of 0.0051 leaves a little
            // room for float error on top.
            QVERIFY(qAbs(second.worldMin[0] - (first.worldMax[0] + 0.002f)) < 0.0051f);
        } else {
            // Without collision there is no search for a free place: both models stand at the same
            // spot.
            QCOMPARE(second.translateX, 0.0f);
        }
        QCOMPARE(second.translateZ, 0.0f);
        // The Position page followed the new selection.
        QVERIFY(positionPage()->scalePair()->slider()->isEnabled());
        // Compares the box with the stored value rather than with a fixed text, so the check holds
        // for both placements.
        QCOMPARE(positionPage()->translatePair(0)->boxText(), app::formatReal(second.translateX));
    }

    // Runs delete, a bad file, a cancelled dialog and a good picture one after another on the same
    // scene. The order matters: each step checks against the single model and the selection that
    // the step before left behind.
    void deleteAndFailedLoadsLeaveTheModelsAlone()
    {
        requireLibrary();
        freshScene();
        loadRow(0);
        QCOMPARE(int(scene().models.size()), 1);

        // Delete with nothing selected: models kept, selection cleared.
        scene().selectedModel = -1;
        // A leftover material selection, to show that Delete clears it even when there is no model
        // to remove.
        scene().selectedMaterial = 2;
        modelPage()->control<QPushButton>(1019)->click();
        QCOMPARE(int(scene().models.size()), 1);
        QCOMPARE(scene().selectedModel, -1);
        QCOMPARE(scene().selectedMaterial, -1);

        // A file that does not load: reported, and neither the selection
        // nor the model already there moves.
        scene().selectedModel = 0;
        // A position other than the default, so that a failed load which reset or replaced the
        // model would be noticed.
        scene().models[0]->translateX = 1.5f;
        const QString bad = m_dir.filePath("broken.3ds");
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a model");
        file.close();
        // Queues the path that the next file dialog returns. The later click with nothing queued
        // is the cancelled case.
        m_answers.push_back(bad);
        modelPage()->control<QPushButton>(1017)->click();
        QCOMPARE(m_requests.size(), size_t(1));
        QVERIFY(m_requests[0].filter.contains("*.pcx"));
        QVERIFY(m_requests[0].filter.contains("All files (*)"));
        QCOMPARE(m_requests[0].defaultSuffix, QStringLiteral("3ds"));
        // Comparing the whole list checks the text and also that the failure was reported once.
        QCOMPARE(m_messages, std::vector<QString>{QStringLiteral("Could not load file type")});
        QCOMPARE(int(scene().models.size()), 1);
        QCOMPARE(scene().selectedModel, 0);
        QCOMPARE(scene().models[0]->translateX, 1.5f);

        // Cancelled dialog: nothing at all.
        modelPage()->control<QPushButton>(1017)->click();
        QCOMPARE(int(scene().models.size()), 1);

        // A picture plane through the same button, and the selection follows.
        QImage picture(8, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QString png = m_dir.filePath("plane.png");
        QVERIFY(picture.save(png, "PNG"));
        m_answers.push_back(png);
        modelPage()->control<QPushButton>(1017)->click();
        QCOMPARE(int(scene().models.size()), 2);
        // The selection was 0 before the click, so this shows that it moved to the model just
        // added.
        QCOMPARE(scene().selectedModel, 1);
    }

    // Checks that this row's materials are adjusted on loading: the first two get an ambient of
    // 0.49, the third an environment strength of 0.1.
    void phoneRowGetsItsMaterialChanges()
    {
        requireLibrary();
        freshScene();
        loadRow(9);
        QCOMPARE(int(scene().models.size()), 1);
        const model::Model& phone = *scene().models[0];
        // Materials 0 to 2 are read below. A model with fewer has to fail here rather than be read
        // past its end.
        QVERIFY(phone.materials.size() >= 3);
        for (int m = 0; m < 2; ++m) {
            QCOMPARE(phone.materials[size_t(m)].ambient[0], 0.49f);
            QCOMPARE(phone.materials[size_t(m)].ambient[2], 0.49f);
        }
        QCOMPARE(phone.materials[2].envStrength, 0.1f);
    }

    void loadTextAddsOneModel_data()
    {
        QTest::addColumn<bool>("systemFont");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("added");
        QTest::newRow("system font") << true << "Ab" << 1;
        QTest::newRow("font model") << false << "AB" << 1;
        QTest::newRow("empty text refused") << false << "" << 0;
    }

    // Clicking the button reaches the dialog hook, which calls m_textDialog while the click is
    // still running. The handler works the dialog's controls, and the test then checks what the
    // page made of it.
    void loadTextAddsOneModel()
    {
        QFETCH(bool, systemFont);
        QFETCH(QString, text);
        QFETCH(int, added);
        freshScene();
        // Answers the font choice behind "Select" with a fixed bold font. Its name and weight are
        // looked for again in the finished model.
        CreateTextDlg::setFontDialogHook([](QWidget*) -> std::optional<QFont> {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setWeight(QFont::Bold);
            return font;
        });
        // Set by the handler. If the dialog were not opened, the checks inside the handler would
        // be passed over in silence, and this flag brings that to light.
        bool shown = false;
        m_textDialog = [&](CreateTextDlg& dialog) {
            shown = true;
            // Before "Select" the extrusion stays as it opened.
            [&] {
                // The check macros return without a value, which a handler returning int cannot
                // do, so they sit in a small lambda of their own. A failure there leaves that
                // lambda and is still recorded against the test.
                QVERIFY(!dialog.extrusionBox()->isEnabled());
                QCOMPARE(dialog.extrusionBox()->text(), QStringLiteral("1.0"));
            }();
            if (systemFont) {
                dialog.selectButton()->click();
                [&] { QVERIFY(dialog.extrusionBox()->isEnabled()); }();
                typeInto(dialog.extrusionBox(), QStringLiteral("2.5"));
            }
            typeInto(dialog.textBox(), text);
            if (systemFont) {
                // The hook stands in for exec(), so nothing has shown the dialog yet; it must be
                // on screen before it can be grabbed.
                dialog.show();
                if (QTest::qWaitForWindowExposed(&dialog))
                    saveShot(dialog.grab(), "create-text.png");
            }
            dialog.okButton()->click();
            // Passes on the result the button left in the dialog, as exec() would have returned
            // it.
            return dialog.result();
        };
        modelPage()->control<QPushButton>(1038)->click();
        // The handler holds references to this function's locals, so it must be gone before the
        // function returns.
        m_textDialog = nullptr;
        CreateTextDlg::setFontDialogHook({});
        QVERIFY(shown);
        // No model and no message means there was no font to build from, and the case is skipped.
        // A message counts as a real failure, and empty text is excluded because adding nothing is
        // its expected result.
        if (!systemFont && !text.isEmpty() && scene().models.empty() && m_messages.empty())
            QSKIP("no font models installed (assets target)");
        QCOMPARE(int(scene().models.size()), added);
        if (added == 0) {
            // Refused text is reported once and adds no model, so there is nothing further to
            // check.
            QCOMPARE(m_messages.size(), size_t(1));
            return;
        }
        const model::Model& made = *scene().models.back();
        QCOMPARE(QString::fromStdString(made.modelText), text);
        QCOMPARE(made.fontSystem, systemFont);
        QCOMPARE(scene().selectedModel, 0);
        if (systemFont) {
            QCOMPARE(QString::fromStdString(made.modelFont), QStringLiteral("DejaVu Sans"));
            QCOMPARE(made.fontWeight, 700);
            QCOMPARE(made.fontExtrusion, 2.5f);
        }
    }

    // Position page: typed and dragged values against their ranges.
    void positionPairsClampTypedValues_data()
    {
        QTest::addColumn<QString>("pair");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<int>("slider");
        // The last two columns are the value stored in the scene and the slider position that goes
        // with it. Distance has ten slider steps to the unit, so 150 is held at 99 and the slider
        // stands at 990.
        QTest::newRow("distance above range") << "distance" << "150" << 99.0 << 990;
        QTest::newRow("rotate above range") << "rotateY" << "400" << 360.0 << 360;
        QTest::newRow("field of view zero") << "fov" << "0" << 1.0 << 1;
        // Inside the range the value is stored as typed, while the slider takes the nearest step:
        // 12.3 at two steps to the unit is 24.6, shown as 25.
        QTest::newRow("perspective") << "perspective" << "12.3" << 12.3 << 25;
        QTest::newRow("translate below range") << "translateX" << "-25" << -10.0 << -1000;
        QTest::newRow("scale") << "scale" << "2.5" << 2.5 << 250;
    }

    // Types into one pair and checks three places: the scene, the slider and the box. The model
    // has to be loaded first, because several of the pairs act on the selected model.
    void positionPairsClampTypedValues()
    {
        QFETCH(QString, pair);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QFETCH(int, slider);
        requireLibrary();
        freshScene();
        scene().collisionEnabled = false;
        loadRow(0);
        Tab_Camera* page = positionPage();
        model::Model& selected = *scene().models[0];
        // Joins a pair to a function that reads the field behind it. The field is read when the
        // function is called, so it gives the value after typing.
        struct Target {
            app::SliderBoxPair* pair;
            std::function<double()> value;
        };
        const std::map<QString, Target> targets = {
            {"distance", {page->distancePair(), [&] { return double(scene().cameraDistance); }}},
            {"perspective", {page->perspectivePair(), [&] { return double(scene().perspective); }}},
            {"fov", {page->fovPair(), [&] { return double(scene().fov); }}},
            {"rotateY", {page->rotatePair(1), [&] { return double(selected.rotateY); }}},
            {"translateX", {page->translatePair(0), [&] { return double(selected.translateX); }}},
            {"scale", {page->scalePair(), [&] { return double(selected.scaleZ); }}},
        };
        const Target& target = targets.at(pair);
        typeInto(target.pair->box(), typed);
        // The scene stores floats. 12.3 as a float differs from the double by less than a
        // millionth, well within this tolerance.
        QVERIFY(qAbs(target.value() - stored) < 1e-5);
        QCOMPARE(target.pair->position(), slider);
        // Clamping does not rewrite the box: with "150" typed, the scene holds 99 and the box
        // still reads 150, so a user is not interrupted while typing.
        QCOMPARE(target.pair->boxText(), typed);
    }

    // The slider reaches 100, one more than the 99 that typing allows. Showing "100.00" in the box
    // must therefore not send the value back through the typed limit.
    void distanceDraggedToItsEndReachesHundred()
    {
        freshScene();
        QSlider* slider = positionPage()->distancePair()->slider();
        // Moves the slider as a user's action; a position set by the program is not reported as a
        // move.
        slider->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(scene().cameraDistance, 100.0f);
        QCOMPARE(slider->value(), 1000);
        QCOMPARE(positionPage()->distancePair()->boxText(), QStringLiteral("100.00"));
    }

    void selectionRoundsPresetPlacementAndEnablesControls()
    {
        requireLibrary();
        freshScene();
        loadRow(0);
        Tab_Camera* page = positionPage();
        model::Model& model = *scene().models[0];
        // Written straight into the scene, so the pages learn of it through the broadcast that
        // follows.
        scene().selectedModel = -1;
        app::broadcastPageRefresh();
        for (int axis = 0; axis < 3; ++axis) {
            QVERIFY(!page->translatePair(axis)->slider()->isEnabled());
            QVERIFY(!page->rotatePair(axis)->box()->isEnabled());
        }
        QVERIFY(!page->scalePair()->box()->isEnabled());
        QVERIFY(!page->floorButton()->isEnabled());
        // Camera distance belongs to the scene and not to a model, so it stays usable with nothing
        // selected.
        QVERIFY(page->distancePair()->slider()->isEnabled());
        QVERIFY(page->collisionBox()->isChecked());

        // Values a preset put there, shown once a click selects the model.
        model.translateX = 3.14159f;
        model.rotateY = -30;
        scene().selectedModel = 0;
        // Showing a selection also writes back to the model: 3.14159 is shown as "3.14" and stored
        // as 3.14, and a rotation of -30 is brought up to 0, the lower end of its range.
        app::refreshSelectionPages();
        QCOMPARE(page->translatePair(0)->boxText(), QStringLiteral("3.14"));
        QCOMPARE(model.translateX, 3.14f);
        QCOMPARE(model.rotateY, 0.0f);
        QVERIFY(page->floorButton()->isEnabled());

        // Raised, then put back on the floor.
        typeInto(page->translatePair(1)->box(), QStringLiteral("2"));
        QCOMPARE(model.translateY, 2.0f);
        page->floorButton()->click();
        QCOMPARE(model.translateY, 0.0f);
        QCOMPARE(page->translatePair(1)->boxText(), QStringLiteral("0.00"));

        // The box was checked above, so one click turns collision off. freshScene() turns it on
        // again for a later test.
        page->collisionBox()->click();
        QVERIFY(!scene().collisionEnabled);
    }
};

QUILLON_WINDOW_TEST_MAIN(PagesModelTest)

#include "PagesModelTest.moc"
