// The Background, Lighting, Shadows and Surface pages in the real program
// window with the real renderer on X. File dialogs never open: the hook
// answers them with files the test writes.
//
// With QUILLON_SHOTS_DIR set, each page is saved there (page-background.png,
// page-lighting.png, page-shadows.png, page-surface.png) and the Background
// page with its colour popup open (page-background-popup.png).

#include "WindowTestFixture.h"
#include "WindowTestMain.h"

#include "AppServices.h"
#include "CChildView.h"
#include "CMainFrame.h"
#include "Dialogs.h"
#include "OpenglWindow.h"
#include "Tab_Background.h"
#include "Tab_Lighting.h"
#include "Tab_Shadows.h"
#include "Tab_Surface.h"
#include "model/ModelLoader.h"
#include "platform/Paths.h"
#include "render/ModelLibrary.h"
#include "render/Renderer.h"
#include "scene/Preset.h"
#include "scene/Scene.h"
#include "widgets/CColorButton.h"
#include "widgets/CColourPopup.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Selecting everything first makes the first key replace the old text. The keys arrive one at a
// time, so the page sees each stage: "300" passes through 3 and 30, and a test can only check the
// state after the last key.
void typeInto(QLineEdit* box, const QString& text)
{
    box->selectAll();
    QTest::keyClicks(box, text);
}

}  // namespace

// Drives the four pages through their widgets and compares the result with the scene, and also
// changes the scene directly and checks what a refresh makes the widgets show. One window serves
// all the tests, so those that use the scene begin with freshScene(). Qt Test runs the private
// slots in the order they are declared and calls a slot ending in _data first to fill the rows of
// its namesake.
class PagesLookTest : public WindowTestFixture {
    Q_OBJECT

private:
    void freshScene()
    {
        // Resetting the scene does not by itself update the widgets, so the broadcast has to
        // follow; otherwise the pages could still show what the previous test left.
        resetScene(false);
        app::broadcastPageRefresh();
    }

    // The default model with its first part selected, as a click would leave it.
    void selectFirstPart()
    {
        // Loads only when the scene holds no model and the library file exists. A missing file
        // leaves the list empty, which the check after this reports as a skip rather than a
        // failure.
        if (scene().models.empty() && QFile::exists(defaultModelPath())) {
            child()->view()->makeContextCurrent();
            QVERIFY(model::loadModelFile(defaultModelPath().toStdString(), scene().models));
        }
        if (scene().models.empty() || scene().models[0]->materials.empty())
            QSKIP("the model library is not built (assets target)");
        // Both indices are set before the refresh, as the pages take the selected part from this
        // pair.
        scene().selectedModel = 0;
        scene().selectedMaterial = 0;
        app::refreshSelectionPages();
    }

    // Returns the full path, or an empty string if saving failed. QImage picks the file format
    // from the name's suffix, so the name needs one such as .png. The picture is one flat colour
    // because the tests only look at its size and name.
    QString writeImage(const QString& name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 200));
        const QString path = m_dir.filePath(name);
        if (!image.save(path))
            return {};
        return path;
    }

    // The file exists and has a picture's suffix but holds plain text, so a load fails on the
    // content and not on a missing file.
    QString writeJunk(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("not an image at all");
        return path;
    }

    // Hides the fixture's function of the same name, which is why the call below is qualified;
    // without the qualifier it would look for a match in this class only.
    void saveShot(const char* name)
    {
        if (qEnvironmentVariableIsEmpty("QUILLON_SHOTS_DIR"))
            return;
        // Lets pending events and painting run before the screen is grabbed. It comes after the
        // check of the variable, so ordinary runs do not pay for the wait.
        QTest::qWait(300);
        // The whole screen around the window, so an open popup shows too.
        const QRect area = m_frame->frameGeometry();
        WindowTestFixture::saveShot(m_frame->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()),
                                    name);
    }

private slots:
    void initTestCase()
    {
        // Message boxes get a handler that does nothing, set before the window opens so that none
        // raised during start-up can hold up the run.
        answerDialogs([](const QString&, const QString&, QMessageBox::Icon) {});
        openWindow();
        // A failed check inside openWindow() only returns from that function, so the failure is
        // looked up here before the window is used.
        if (QTest::currentTestFailed())
            return;
        // The casts give the list one element type, which a range-for over a braced list needs.
        for (QWidget* page : {static_cast<QWidget*>(background()), static_cast<QWidget*>(lighting()),
                              static_cast<QWidget*>(shadows()), static_cast<QWidget*>(surface())}) {
            // A page is shown before isCreated() and its size hint are checked. The 560 pixel
            // limit guards the height of each page, and a failure names the page by its caption.
            child()->showPage(page);
            QVERIFY(static_cast<TabPage*>(page)->isCreated());
            QVERIFY2(page->sizeHint().height() <= 560, qPrintable(static_cast<TabPage*>(page)->caption()));
        }
    }

    void cleanupTestCase()
    {
        // Destroying the window must also take down the renderer. This runs once, after the last
        // test, so nothing later needs the frame.
        m_frame.reset();
        QVERIFY(app::currentRenderer() == nullptr);
    }

    // ---- Background ----------------------------------------------------

    void backgroundShowsTheScene()
    {
        freshScene();
        child()->showPage(background());
        // These are the values of a fresh scene as the page displays them: reflection on, opacity
        // 127 of 255, length 50 of 100 and a white ground.
        QCOMPARE(background()->enabledBox()->isChecked(), true);
        QCOMPARE(background()->opacityPair()->boxText(), QStringLiteral("127"));
        QCOMPARE(background()->lengthPair()->boxText(), QStringLiteral("50"));
        QCOMPARE(background()->colourButton()->colour(), colourFromRgb(255, 255, 255));
        QCOMPARE(background()->colourButton()->automaticText(), QStringLiteral("Default"));
        QVERIFY(background()->loadButton()->isEnabled());
        QVERIFY(!background()->unloadButton()->isEnabled());
        saveShot("page-background.png");

        // The popup open under the colour button.
        background()->colourButton()->click();
        // The popup may appear or vanish only after some turns of the event loop, so these checks
        // retry instead of testing once.
        QTRY_VERIFY(background()->colourButton()->popup() != nullptr);
        saveShot("page-background-popup.png");
        QTest::keyClick(background()->colourButton()->popup(), Qt::Key_Escape);
        QTRY_VERIFY(!background()->colourButton()->isPopupOpen());
        // Escape must leave the colour alone: red is still 1.0, as in the white checked above.
        QCOMPARE(scene().backgroundColour[0], 1.0f);

        // A preset without reflection shows unticked.
        scene().reflectionEnabled = false;
        // Writing to the scene does not touch the box; the broadcast makes the page read it again.
        // The click that follows tests the other direction, from widget to scene.
        app::broadcastPageRefresh();
        QVERIFY(!background()->enabledBox()->isChecked());
        background()->enabledBox()->click();
        QVERIFY(scene().reflectionEnabled);
    }

    void backgroundLengthAndOpacity()
    {
        freshScene();
        // The length slider's bottom keeps a trace of reflection.
        background()->lengthPair()->slider()->setValue(0);
        // Position 0 is stored as 0.001 and not as 0, while the box still says 0. Other positions
        // are hundredths, so 73 becomes 0.73.
        QCOMPARE(scene().reflectionLength, 0.001f);
        QCOMPARE(background()->lengthPair()->boxText(), QStringLiteral("0"));
        background()->lengthPair()->slider()->setValue(73);
        QCOMPARE(scene().reflectionLength, 0.73f);
        QCOMPARE(background()->lengthPair()->boxText(), QStringLiteral("73"));

        // A typed value beyond the range stays visible, the scene holds the end.
        typeInto(background()->opacityPair()->box(), QStringLiteral("300"));
        // Three values part here: the box keeps the typed 300, the slider stops at its end of 255,
        // and the scene gets 255/255, which is 1.0. Moving the slider afterwards brings the box
        // back into line.
        QCOMPARE(background()->opacityPair()->position(), 255);
        QCOMPARE(scene().reflectionOpacity, 1.0f);
        QCOMPARE(background()->opacityPair()->boxText(), QStringLiteral("300"));
        background()->opacityPair()->slider()->setValue(51);
        // The factor is 1/255 as a float, so position 51 stands for 0.2.
        QCOMPARE(scene().reflectionOpacity, 51 * 0.003921569f);
        QCOMPARE(background()->opacityPair()->boxText(), QStringLiteral("51"));

        // A preset length between two steps ends as the shown, truncated step.
        scene().reflectionLength = 0.296f;
        app::broadcastPageRefresh();
        // 0.296 is 29.6 steps and is cut to 29, not rounded to 30. The refresh also writes the
        // shown step back, so the scene ends at 0.29: refreshing this page can change the scene.
        QCOMPARE(background()->lengthPair()->boxText(), QStringLiteral("29"));
        QCOMPARE(scene().reflectionLength, 0.29f);
        QCOMPARE(background()->lengthPair()->position(), 29);
    }

    void backgroundTransparencyAndImage()
    {
        freshScene();
        child()->showPage(background());
        // The click turns off the colour button at once, but the picture buttons change only with
        // the next broadcast. The checks on both sides of the broadcast pin down that difference.
        background()->transparentBox()->click();
        QVERIFY(scene().transparentBackground);
        QVERIFY(!background()->colourButton()->isEnabled());
        QVERIFY(background()->loadButton()->isEnabled());   // follows at the next refresh
        app::broadcastPageRefresh();
        QVERIFY(!background()->loadButton()->isEnabled());
        QVERIFY(!background()->unloadButton()->isEnabled());
        background()->transparentBox()->click();
        QVERIFY(background()->colourButton()->isEnabled());
        // Needed to enable the load button again before it is clicked below, since unticking the
        // box alone does not do so.
        app::broadcastPageRefresh();

        // A picture that loads, then one that does not.
        m_answers.push_back(writeImage(QStringLiteral("back.png"), 64, 32));
        // The path queued in m_answers is what the file dialog returns for this click. After a
        // good load the two buttons swap, so one picture has to be unloaded before another can be
        // chosen.
        background()->loadButton()->click();
        QVERIFY(scene().backgroundImage.loaded);
        QVERIFY(!background()->loadButton()->isEnabled());
        QVERIFY(background()->unloadButton()->isEnabled());
        background()->unloadButton()->click();
        QVERIFY(!scene().backgroundImage.loaded);
        // Unloading clears the stored path as well as the loaded flag, so the scene no longer
        // names the picture.
        QVERIFY(scene().backgroundImage.path.empty());
        QVERIFY(background()->loadButton()->isEnabled());

        m_answers.push_back(writeJunk(QStringLiteral("junk.png")));
        background()->loadButton()->click();
        QVERIFY(!scene().backgroundImage.loaded);
        // Right after a failed load the buttons stand as if a picture were there, with unload
        // enabled. The next refresh sets them from the scene, where nothing is loaded, and load
        // becomes available again.
        QVERIFY(background()->unloadButton()->isEnabled());
        app::broadcastPageRefresh();
        QVERIFY(background()->loadButton()->isEnabled());
        QVERIFY(!background()->unloadButton()->isEnabled());

        // A cancelled dialog changes nothing.
        background()->loadButton()->click();
        // No answer was queued for the last click, which counts as a cancel. It is still a
        // request, so the good picture, the junk file and the cancel make three.
        QCOMPARE(m_requests.size(), size_t(3));
        QVERIFY(background()->loadButton()->isEnabled());

        // The colour, and "Default" as white.
        emit background()->colourButton()->selEndOk(colourFromRgb(255, 0, 51), background()->colourButton());
        // The signal is emitted by hand in place of a choice in the popup. Each colour byte
        // becomes a fraction of 255, so blue 51 is stored as 0.2.
        QCOMPARE(scene().backgroundColour[0], 1.0f);
        QCOMPARE(scene().backgroundColour[1], 0.0f);
        QCOMPARE(scene().backgroundColour[2], 51 * 0.003921569f);
        emit background()->colourButton()->selEndOk(COLOUR_AUTOMATIC, background()->colourButton());
        // The automatic colour must be resolved to this button's default, white, before it is
        // stored. Blue is checked because it was 0.2 a moment ago and so has to change.
        QCOMPARE(scene().backgroundColour[2], 255 * 0.003921569f);
    }

    // ---- Lighting ------------------------------------------------------

    void lightingSwitchedOffAndOn()
    {
        freshScene();
        child()->showPage(lighting());
        saveShot("page-lighting.png");
        Tab_Lighting* page = lighting();
        // Moves diffuse away from its end so that the later checks can tell whether switching
        // lighting off and on restores 100 or sets a fixed value.
        page->diffusePair()->slider()->setValue(100);
        QCOMPARE(scene().lightDiffuse[0], 100 * 0.003921569f);

        page->lightingBox()->click();
        // Lighting off means full brightness: ambient goes to its end, diffuse and specular to 0,
        // and these three pairs are locked.
        QVERIFY(scene().fullBright);
        QCOMPARE(page->ambientPair()->position(), 255);
        QCOMPARE(page->diffusePair()->position(), 0);
        QCOMPARE(page->specularPair()->position(), 0);
        for (app::SliderBoxPair* pair : {page->ambientPair(), page->diffusePair(), page->specularPair()}) {
            QVERIFY(!pair->slider()->isEnabled());
            QVERIFY(!pair->box()->isEnabled());
        }
        // The light's direction stays editable while lighting is off.
        QVERIFY(page->horizontalPair()->slider()->isEnabled());

        page->lightingBox()->click();
        QVERIFY(!scene().fullBright);
        // Switching back on sets all three to 255. The diffuse value of 100 from before is not
        // restored.
        QCOMPARE(page->ambientPair()->position(), 255);
        QCOMPARE(page->diffusePair()->position(), 255);
        QCOMPARE(page->specularPair()->position(), 255);
        QCOMPARE(page->diffusePair()->boxText(), QStringLiteral("255"));
        QCOMPARE(scene().lightDiffuse[0], 1.0f);
        QVERIFY(page->diffusePair()->slider()->isEnabled());

        // A preset with lighting off shows unticked.
        scene().setFullBright(true);
        // setFullBright() changes only the scene here, so the box follows after the broadcast.
        app::broadcastPageRefresh();
        QVERIFY(!page->lightingBox()->isChecked());
    }

    // Each row gives what is typed, where the slider must end and what the scene must hold. The
    // last two can differ, because the pairs do not treat values out of range alike.
    void lightingTypedValues_data()
    {
        QTest::addColumn<int>("pair");   // 0 ambient, 1 horizontal, 2 vertical
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("position");
        QTest::addColumn<float>("stored");
        // Ambient is not limited in the scene: 300 is stored as about 1.18 while the slider stops
        // at 255. The direction angles below are limited in both places, so 100 becomes 90 and 400
        // becomes 360.
        QTest::newRow("ambient above its slider") << 0 << "300" << 255 << 300 * 0.003921569f;
        QTest::newRow("ambient") << 0 << "128" << 128 << 128 * 0.003921569f;
        QTest::newRow("vertical above 90") << 2 << "100" << 90 << 90.0f;
        QTest::newRow("vertical below the floor") << 2 << "-45" << -45 << -45.0f;
        QTest::newRow("horizontal beyond a turn") << 1 << "400" << 360 << 360.0f;
        // An empty text marks the row that writes letters instead of typing; letters must count as
        // 0.
        QTest::newRow("horizontal letters") << 1 << "" << 0 << 0.0f;
    }

    void lightingTypedValues()
    {
        QFETCH(int, pair);
        QFETCH(QString, typed);
        QFETCH(int, position);
        QFETCH(float, stored);
        freshScene();
        app::SliderBoxPair* target = pair == 0   ? lighting()->ambientPair()
                                     : pair == 1 ? lighting()->horizontalPair()
                                                 : lighting()->verticalPair();
        // The letters are put in through writeBox() and not by key presses, so this row tests how
        // the page reads such text, whatever the box accepts from the keyboard.
        if (typed.isEmpty())
            target->writeBox(QStringLiteral("abc"));
        else
            typeInto(target->box(), typed);
        QCOMPARE(target->position(), position);
        // The pair number picks the scene field as it picked the widget above, so both choices
        // must stay in step. For ambient the red channel stands for the colour.
        const float value = pair == 0 ? scene().lightAmbient[0] : pair == 1 ? scene().lightAround : scene().lightUpDown;
        QCOMPARE(value, stored);
        if (!typed.isEmpty())
            QCOMPARE(target->boxText(), typed);   // until the next refresh
    }

    // Turning the light a full circle must bring it back to the same place without disturbing its
    // height.
    void lightingDirectionSliders()
    {
        freshScene();
        lighting()->verticalPair()->slider()->setValue(30);
        QCOMPARE(scene().lightUpDown, 30.0f);
        QCOMPARE(lighting()->verticalPair()->boxText(), QStringLiteral("30"));
        lighting()->horizontalPair()->slider()->setValue(0);
        float atZero[3];
        // Copies the three numbers, because the next slider move overwrites the scene's array.
        std::copy(scene().lightPosition, scene().lightPosition + 3, atZero);
        lighting()->horizontalPair()->slider()->setValue(360);
        QCOMPARE(scene().lightUpDown, 30.0f);
        QCOMPARE(lighting()->horizontalPair()->boxText(), QStringLiteral("360"));
        // The sine and cosine of a full turn are not exactly those of 0 in floating point, so the
        // positions are compared with a small tolerance.
        for (int i = 0; i < 3; ++i)
            QVERIFY(std::fabs(scene().lightPosition[i] - atZero[i]) < 1e-5f);
    }

    // ---- Shadows -------------------------------------------------------

    void shadowsFollowTheScene()
    {
        freshScene();
        child()->showPage(shadows());
        saveShot("page-shadows.png");
        QCOMPARE(shadows()->lengthPair()->boxText(), QStringLiteral("1.00"));
        QCOMPARE(shadows()->blurPair()->boxText(), QStringLiteral("10"));
        // The automatic colour is black here, unlike the Background page, where it is white.
        QCOMPARE(shadows()->colourButton()->automaticColour(), colourFromRgb(0, 0, 0));

        // A preset length beyond the box's range is clamped by the refresh.
        scene().shadowLength = 12.5f;
        scene().shadowsEnabled = false;
        app::broadcastPageRefresh();
        // The refresh limits the scene's length to 10 and puts the slider at its end, 100, while
        // the box still shows the preset's 12.50. As on the Background page, a refresh can write
        // to the scene.
        QCOMPARE(scene().shadowLength, 10.0f);
        QCOMPARE(shadows()->lengthPair()->position(), 100);
        QCOMPARE(shadows()->lengthPair()->boxText(), QStringLiteral("12.50"));
        QVERIFY(!shadows()->enabledBox()->isChecked());
        shadows()->enabledBox()->click();
        QVERIFY(scene().shadowsEnabled);

        shadows()->lengthPair()->slider()->setValue(35);
        // One slider step is a tenth, so 35 is 3.5, and the box shows two decimals.
        QCOMPARE(scene().shadowLength, 3.5f);
        QCOMPARE(shadows()->lengthPair()->boxText(), QStringLiteral("3.50"));
        typeInto(shadows()->lengthPair()->box(), QStringLiteral("2.26"));
        // 2.26 is 22.6 steps and the slider rounds to 23, but the scene keeps the typed 2.26. The
        // slider's rounding must not flow back into the stored length.
        QCOMPARE(shadows()->lengthPair()->position(), 23);
        QCOMPARE(scene().shadowLength, 2.26f);
        typeInto(shadows()->blurPair()->box(), QStringLiteral("150"));
        // The blur count is limited in the scene too: 150 ends as 100.
        QCOMPARE(scene().shadowBlurCount, 100);
        shadows()->opacityPair()->slider()->setValue(255);
        QCOMPARE(scene().shadowOpacity, 1.0f);

        // "Default" is black.
        scene().shadowColour[0] = 0.5f;
        // Red was just set to 0.5, so the zero checked next can only come from this signal.
        emit shadows()->colourButton()->selEndOk(COLOUR_AUTOMATIC, shadows()->colourButton());
        QCOMPARE(scene().shadowColour[0], 0.0f);
        QCOMPARE(scene().shadowColour[1], 0.0f);
        QCOMPARE(scene().shadowColour[2], 0.0f);
    }

    // ---- Surface -------------------------------------------------------

    void surfaceWithoutMaterialIsDisabled_data()
    {
        // The rows cover no selection, half a selection and indices past either list, all of which
        // must count as no material.
        QTest::addColumn<int>("selectedModel");
        QTest::addColumn<int>("selectedMaterial");
        QTest::newRow("nothing selected") << -1 << -1;
        QTest::newRow("a model, no part") << 0 << -1;
        QTest::newRow("a part past the model's last") << 0 << 99;
        QTest::newRow("a model slot past the last") << 5 << 0;
    }

    void surfaceWithoutMaterialIsDisabled()
    {
        QFETCH(int, selectedModel);
        QFETCH(int, selectedMaterial);
        freshScene();
        // Loads a model and selects a valid part first, so that the scene does hold parts and only
        // the indices set next make the selection invalid.
        selectFirstPart();
        scene().selectedModel = selectedModel;
        scene().selectedMaterial = selectedMaterial;
        child()->showPage(surface());
        app::refreshSelectionPages();
        // Searches all the descendants, so a control added to the page later is covered without a
        // change here. Only buttons, sliders and edit boxes are tested; labels are passed over.
        for (QWidget* control : surface()->findChildren<QWidget*>()) {
            if (qobject_cast<QPushButton*>(control) || qobject_cast<QSlider*>(control) ||
                qobject_cast<QLineEdit*>(control))
                QVERIFY2(!control->isEnabled(), qPrintable(control->objectName() + control->metaObject()->className()));
        }
        QCOMPARE(surface()->nameText()->text(), QString());
        // With no material the reflection picture's name reads "default", while the other two
        // names are empty.
        QCOMPARE(surface()->envNameText()->text(), QStringLiteral("default"));
        QCOMPARE(surface()->depthNameText()->text(), QString());
        // Nothing happens without a material.
        surface()->shininessPair()->slider()->setValue(5);
        // setValue() moves a disabled slider too and still sends its signals, so the page has to
        // cope with a change when there is no material to store it in. No file dialog may have
        // been asked for either.
        QCOMPARE(m_requests.size(), size_t(0));
    }

    void aspectRatios_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("text");
        // As the library's table of artwork sizes writes them.
        QTest::newRow("4:3") << 1024 << 768 << "4:3";
        // The first rows reduce to small whole-number ratios: 1024 by 768 is exactly 4 to 3.
        QTest::newRow("square") << 512 << 512 << "1:1";
        QTest::newRow("16:9") << 1920 << 1080 << "16:9";
        // 1430/2000 is 0.715, about 0.1 % from 5/7, so it counts as 5:7. In the next row 727/1024
        // is 0.70996, about 0.605 % away and just outside the limit, so it falls back to 1024/727,
        // written 1.41.
        QTest::newRow("a table size, rounded to tens") << 1430 << 2000 << "5:7";
        QTest::newRow("near 5:7 but not within 0.6 %") << 727 << 1024 << "1:1.41";
        QTest::newRow("A paper") << 1000 << 1414 << "1:1.41";
        QTest::newRow("wide") << 3000 << 1000 << "3:1";
        QTest::newRow("very wide") << 2500 << 100 << "25:1";
        // A zero width gives an empty text instead of a ratio.
        QTest::newRow("no width") << 0 << 5 << "";
    }

    void aspectRatios()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, text);
        // The function is static and takes only the two sizes, so no scene or selected part is
        // needed.
        QCOMPARE(Tab_Surface::aspectRatioText(width, height), text);
    }

    void surfaceShininessAndColours()
    {
        freshScene();
        selectFirstPart();
        child()->showPage(surface());
        saveShot("page-surface.png");
        // A reference into the scene's own list: it shows what the page writes, but holds only as
        // long as the models and materials are not reloaded or moved.
        model::Material& m = scene().models[0]->materials[0];
        QVERIFY(surface()->shininessPair()->slider()->isEnabled());

        typeInto(surface()->shininessPair()->box(), QStringLiteral("0"));
        // The slider runs against the stored value, which is 129 minus the position: 1 gives 128,
        // 128 gives 1 and 29 gives 100. A typed 0 is first raised to the lowest position, 1.
        QCOMPARE(surface()->shininessPair()->position(), 1);
        QCOMPARE(m.shininess, 128.0f);
        typeInto(surface()->shininessPair()->box(), QStringLiteral("128"));
        QCOMPARE(m.shininess, 1.0f);
        surface()->shininessPair()->slider()->setValue(29);
        QCOMPARE(m.shininess, 100.0f);
        QCOMPARE(surface()->shininessPair()->boxText(), QStringLiteral("29"));

        typeInto(surface()->opacityPair()->box(), QStringLiteral("1.7"));
        // This pair edits envStrength in hundredths. A typed 1.7 is limited to 1.0, unlike the
        // ambient light, which keeps values above 1.
        QCOMPARE(m.envStrength, 1.0f);
        QCOMPARE(surface()->opacityPair()->position(), 100);
        surface()->opacityPair()->slider()->setValue(25);
        QCOMPARE(m.envStrength, 0.25f);
        QCOMPARE(surface()->opacityPair()->boxText(), QStringLiteral("0.25"));

        // "Default" for ambient keeps the alpha.
        m.ambient[3] = 0.5f;
        emit surface()->ambientButton()->selEndOk(COLOUR_AUTOMATIC, surface()->ambientButton());
        // The default ambient is a grey of 150 in each channel checked, neither white nor black.
        // Alpha was set to 0.5 beforehand to show that choosing a colour leaves it alone.
        QCOMPARE(m.ambient[0], 150 * 0.003921569f);
        QCOMPARE(m.ambient[2], 150 * 0.003921569f);
        QCOMPARE(m.ambient[3], 0.5f);
        emit surface()->generalButton()->selEndOk(colourFromRgb(0, 255, 0), surface()->generalButton());
        QCOMPARE(m.colour[0], 0.0f);
        QCOMPARE(m.colour[1], 1.0f);

        // Without lighting only the general colour is left to edit.
        scene().setFullBright(true);
        // The Surface page takes the lighting state from the scene at the refresh, so a broadcast
        // follows each change of it.
        app::broadcastPageRefresh();
        QVERIFY(!surface()->ambientButton()->isEnabled());
        QVERIFY(!surface()->diffuseButton()->isEnabled());
        QVERIFY(!surface()->specularButton()->isEnabled());
        QVERIFY(surface()->generalButton()->isEnabled());
        scene().setFullBright(false);
        app::broadcastPageRefresh();
        QVERIFY(surface()->ambientButton()->isEnabled());
    }

    void surfaceTextures()
    {
        freshScene();
        selectFirstPart();
        child()->showPage(surface());
        model::Material& m = scene().models[0]->materials[0];
        // The model's first part may come with a texture of its own. It is unloaded through the
        // button so that the checks start from a bare part whichever way the model was made.
        if (m.texture.loaded)
            surface()->baseUnloadButton()->click();
        QVERIFY(!m.texture.loaded);
        QCOMPARE(surface()->dimensionsText()->text(), QString());

        m_answers.push_back(writeImage(QStringLiteral("cover.png"), 1024, 768));
        surface()->baseLoadButton()->click();
        QVERIFY(m.texture.loaded);
        // The size and ratio come from the loaded picture, and the name shown is the file name
        // without its folder.
        QCOMPARE(surface()->dimensionsText()->text(), QStringLiteral("1024x768"));
        QCOMPARE(surface()->aspectText()->text(), QStringLiteral("4:3"));
        QCOMPARE(surface()->nameText()->text(), QStringLiteral("cover.png"));
        QVERIFY(!surface()->baseLoadButton()->isEnabled());
        QVERIFY(surface()->baseUnloadButton()->isEnabled());
        surface()->baseUnloadButton()->click();
        // Unloading must clear the path too, since the name shown above came from the loaded file.
        QVERIFY(m.texture.path.empty());
        QCOMPARE(surface()->nameText()->text(), QString());

        // An unreadable file: nothing loaded, nothing recorded.
        const QString junk = writeJunk(QStringLiteral("broken.png"));
        m_answers.push_back(junk);
        surface()->baseLoadButton()->click();
        QVERIFY(!m.texture.loaded);
        // After a failed load this page leaves the load button enabled at once, whereas the
        // Background page needs a refresh to reach that state.
        QVERIFY(surface()->baseLoadButton()->isEnabled());
        QVERIFY(m.texture.path.empty());

        m_answers.push_back(writeImage(QStringLiteral("shine.png"), 64, 64));
        surface()->envLoadButton()->click();
        QCOMPARE(surface()->envNameText()->text(), QStringLiteral("shine.png"));
        surface()->envUnloadButton()->click();
        // Unloading the reflection picture returns the name to "default", where the base and depth
        // names become empty.
        QCOMPARE(surface()->envNameText()->text(), QStringLiteral("default"));

        // A depth texture brings its normal map and the Strength slider.
        QVERIFY(!surface()->strengthPair()->slider()->isEnabled());
        m_answers.push_back(writeImage(QStringLiteral("bumps.png"), 64, 64));
        surface()->depthLoadButton()->click();
        QVERIFY(m.depthTexture.loaded);
        // Loading the depth picture must also create the normal map; a framebuffer number other
        // than 0 shows that it exists.
        QVERIFY(m.normalMap.framebuffer != 0);
        QCOMPARE(surface()->depthNameText()->text(), QStringLiteral("bumps.png"));
        QVERIFY(surface()->strengthPair()->slider()->isEnabled());
        QVERIFY(!surface()->depthLoadButton()->isEnabled());
        surface()->depthUnloadButton()->click();
        QVERIFY(!m.depthTexture.loaded);
        // The normal map goes with its depth texture: its framebuffer is back at 0, and Strength
        // is locked again because there is nothing left for it to act on.
        QCOMPARE(m.normalMap.framebuffer, GLuint(0));
        QVERIFY(!surface()->strengthPair()->slider()->isEnabled());
        QCOMPARE(surface()->depthNameText()->text(), QString());
    }
};

// The class is declared with Q_OBJECT in a .cpp file, so the moc output has to be included below,
// after the full class definition.
QUILLON_WINDOW_TEST_MAIN(PagesLookTest)

#include "PagesLookTest.moc"
