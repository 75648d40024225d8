/*
 * Checks presets from both ends: scenes are saved and their text compared, and small hand-written
 * files are loaded to see which settings change. Most comparisons go through savedText, which
 * saves a scene again and so covers whatever a preset holds without listing fields. makeUnusual
 * supplies a scene whose values differ from the defaults, so a setting that was left alone can be
 * told from one that was reset. Each test works in a temporary folder of its own. Two tests also
 * compare with a reference file in the source tree, which has to change together with the format.
 */
#include "scene/Preset.h"

#include "support/GlTest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

using testing_support::makeTempDir;
using testing_support::readTextFile;
using testing_support::sourceDir;
using testing_support::writeFile;

namespace {

// Puts the version element that loading demands in front of the body, directly under the root.
// Without it the load would be refused before any setting is read.
std::string presetWith(const std::string& body, const std::string& root = "Scene")
{
    return "<" + root + ">\n    <Quillon v=\"3\"/>\n" + body + "\n</" + root + ">\n";
}

// The settings as the file would hold them: a compact way to compare scenes.
std::string savedText(const scene::Scene& s, const std::string& dir)
{
    // The file is overwritten on each call and stays in the folder, so a test that counts files
    // there must not use this helper on the same folder. Only what a preset stores is compared; a
    // field that is not saved can differ unnoticed.
    const std::string path = dir + "/compare.preset";
    EXPECT_TRUE(scene::savePreset(s, path));
    return readTextFile(path);
}

// A scene far from the defaults, so that a load that changes nothing shows.
void makeUnusual(scene::Scene& s)
{
    // The rule cases further down expect these very numbers where a value must stay as it was,
    // such as -20 and 33 for the light or 60 for the field of view. A change here has to be
    // repeated there.
    s.setLightDirection(-20, 33);
    s.setLightDiffuse(0.4f);
    s.shadowsEnabled = false;
    s.shadowLength = 3;
    s.setShadowBlur(4);
    s.shadowColour[2] = 1;
    s.reflectionEnabled = false;
    s.setReflectionLength(0.25f);
    s.transparentBackground = true;
    s.backgroundColour[1] = 0;
    s.setFieldOfView(60);
    s.perspective = 9;
    s.cameraDistance = 12;
    s.cameraRotateX = 30;
    s.renderWidth = 800;
    s.renderHeight = 600;
    // Width and height are set directly, so the aspect has to be set with them to keep the three
    // in step.
    s.renderAspect = 800.0f / 600.0f;
}

}  // namespace

TEST(PresetSave, FileAfterResetWithModelsMatchesTheReferenceByteForByte)
{
    const std::string dir = makeTempDir("preset-golden");
    scene::Scene s;
    makeUnusual(s);
    // Starting from unusual values, the reset must bring back each setting that makeUnusual
    // changed, or the text differs from the reference.
    scene::resetSceneWithModels(s);
    const std::string path = dir + "/reset.preset";
    ASSERT_TRUE(scene::savePreset(s, path));
    EXPECT_EQ(readTextFile(path), readTextFile(sourceDir() + "/scene/reset_scene.preset"));
}

TEST(PresetSave, NumbersIgnoreTheLocale)
{
    // A locale with a decimal comma; made on the spot where the system has
    // none installed but can build one.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    const std::string dir = makeTempDir("preset-locale");
    // Builds the locale inside the temporary folder, so nothing is installed on the system. The
    // command's output is thrown away, and its exit status alone decides whether the second
    // attempt is made.
    if (!german && std::system(("localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1").c_str()) == 0) {
        // LOCPATH tells the C library where to look for locales. It is needed only during the
        // setlocale call and is removed at once, so later lookups use the usual place.
        setenv("LOCPATH", dir.c_str(), 1);
        german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        unsetenv("LOCPATH");
    }
    // A setlocale call that fails leaves the locale as it was, so there is nothing to restore
    // before skipping.
    if (!german)
        GTEST_SKIP() << "no German locale available";
    char probe[32];
    std::snprintf(probe, sizeof probe, "%f", 0.5);
    // Proves that the comma is really in force. Otherwise the test could pass without having
    // tested anything.
    ASSERT_STREQ(probe, "0,500000") << "the locale under test must use a decimal comma";

    scene::Scene s;
    s.setLightDirection(12.5f, 0.75f);
    s.shadowOpacity = 0.25f;
    const std::string path = dir + "/locale.preset";
    // The results of saving and loading are only stored here and asserted after the locale is
    // back. An assertion that failed in between would leave the test early and the decimal comma
    // in force for the tests that follow.
    const bool saveOk = scene::savePreset(s, path);
    scene::Scene loaded;
    const bool loadOk = scene::loadSceneBasic(loaded, path);
    // The name was copied into a string at the start because a later setlocale call may overwrite
    // the text its pointer refers to.
    std::setlocale(LC_NUMERIC, saved.c_str());

    ASSERT_TRUE(saveOk);
    const std::string text = readTextFile(path);
    EXPECT_NE(text.find("updown=\"12.500000\" around=\"0.750000\""), std::string::npos) << text;
    // No comma may occur anywhere, which extends the check from the two light angles to every
    // number in the file.
    EXPECT_EQ(text.find(','), std::string::npos) << text;
    ASSERT_TRUE(loadOk);
    EXPECT_FLOAT_EQ(loaded.lightUpDown, 12.5f);
    EXPECT_FLOAT_EQ(loaded.lightAround, 0.75f);
    EXPECT_FLOAT_EQ(loaded.shadowOpacity, 0.25f);
}

TEST(PresetSave, FailedSaveReturnsFalseAndKeepsTheOldFile)
{
    const std::string dir = makeTempDir("preset-failed-save");
    scene::Scene s;
    const std::string existing = dir + "/old.preset";
    writeFile(existing, std::string("old contents"));
    const std::string plainFile = dir + "/plain";
    writeFile(plainFile, std::string("x"));
    std::filesystem::create_directory(dir + "/folder.preset");

    // None of these paths can be written as a file, each for a different reason. The two folder
    // cases differ only in the final slash.
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"empty path", ""},
        {"parent is a regular file", plainFile + "/scene.preset"},
        {"parent does not exist", dir + "/missing/scene.preset"},
        {"target is a folder", dir + "/folder.preset"},
        {"target is a folder given with a slash", dir + "/folder.preset/"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(scene::savePreset(s, c.path)) << c.what;

    // The things that stood in the way must survive the failed saves: the folder is still a folder
    // and the plain file keeps its contents.
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/folder.preset"));
    EXPECT_EQ(readTextFile(plainFile), "x");

    // A successful save replaces the old file and leaves nothing else behind.
    chmod(existing.c_str(), 0640);
    ASSERT_TRUE(scene::savePreset(s, existing));
    // This scene was never touched, so the comparison also shows that a new scene saves the same
    // bytes as a reset one.
    EXPECT_EQ(readTextFile(existing), readTextFile(sourceDir() + "/scene/reset_scene.preset"));
    struct stat st {};
    ASSERT_EQ(stat(existing.c_str(), &st), 0);
    // The mask drops the file type bits from the mode. 0640 differs from the 0644 that a new file
    // commonly gets, so a replacement that forgot the permissions would show.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the old file's permissions are kept";
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        entries += entry.is_regular_file() ? 1 : 0;
    // A temporary file left over from saving would make this three. Folders are not counted, so
    // folder.preset does not matter.
    EXPECT_EQ(entries, 2) << "old.preset and plain only";
}

TEST(PresetLoad, SettingRulesPerAttribute)
{
    struct Case {
        const char* what;
        const char* body;
        std::function<void(const scene::Scene&)> check;
    };
    // Limits do not all work alike. A reflection length of 0.005 is under 0.01 and becomes 0.001,
    // not 0.01, while a blur count of 250 simply stops at 100 and a field of view of 0 rises to 1.
    const Case cases[] = {
        {"reflection length below 0.01", R"(<Reflection length="0.005"/>)",
         [](const scene::Scene& s) { EXPECT_FLOAT_EQ(s.reflectionLength, 0.001f); }},
        {"reflection opacity above 1", R"(<Reflection opacity="1.5"/>)",
         [](const scene::Scene& s) { EXPECT_FLOAT_EQ(s.reflectionOpacity, 1); }},
        {"fov 0", R"(<Camera fov="0"/>)", [](const scene::Scene& s) { EXPECT_FLOAT_EQ(s.fov, 1); }},
        {"negative perspective", R"(<Camera perspective="-3"/>)",
         [](const scene::Scene& s) { EXPECT_FLOAT_EQ(s.perspective, 0); }},
        {"numberblur 250", R"(<Shadows numberblur="250"/>)",
         [](const scene::Scene& s) { EXPECT_EQ(s.shadowBlurCount, 100); }},
        {"negative shadow length", R"(<Shadows length="-0.5"/>)",
         [](const scene::Scene& s) { EXPECT_FLOAT_EQ(s.shadowLength, 0); }},
        {"shadow opacity below 0", R"(<Shadows opacity="-2"/>)",
         [](const scene::Scene& s) { EXPECT_FLOAT_EQ(s.shadowOpacity, 0); }},
        {"a lone updown", R"(<Lighting updown="10"/>)",
         [](const scene::Scene& s) {
             // The two light angles count only as a pair. With around missing, the readable updown
             // of 10 is dropped too and both old values stay.
             EXPECT_FLOAT_EQ(s.lightUpDown, -20);
             EXPECT_FLOAT_EQ(s.lightAround, 33);
         }},
        {"updown above 90", R"(<Lighting updown="120" around="30"/>)",
         [](const scene::Scene& s) {
             EXPECT_FLOAT_EQ(s.lightUpDown, 90);
             EXPECT_FLOAT_EQ(s.lightAround, 30);
             // At 90 degrees the light is straight overhead, so y is sin 90 = 1 whatever the angle
             // around.
             EXPECT_NEAR(s.lightPosition[1], 1, 1e-6);
         }},
        {"a lone width", R"(<Render width="640"/>)",
         [](const scene::Scene& s) {
             // Width and height are a pair in the same way: one alone changes neither.
             EXPECT_EQ(s.renderWidth, 800);
             EXPECT_EQ(s.renderHeight, 600);
         }},
        {"render size within range", R"(<Render width="300" height="200"/>)",
         [](const scene::Scene& s) {
             EXPECT_EQ(s.renderWidth, 300);
             EXPECT_EQ(s.renderHeight, 200);
             EXPECT_FLOAT_EQ(s.renderAspect, 1.5f);
         }},
        {"render size outside 16..8192", R"(<Render width="0" height="100000"/>)",
         [](const scene::Scene& s) {
             EXPECT_EQ(s.renderWidth, 16);
             EXPECT_EQ(s.renderHeight, 8192);
             // The aspect comes from the limited sizes, not from those in the file. A width of 0
             // is first raised to 16, giving 16 / 8192.
             EXPECT_FLOAT_EQ(s.renderAspect, 16.0f / 8192.0f);
         }},
        {"full-bright before the levels", R"(<Lighting a="0.3" d="0.2" s="0.1" fullbright="1"/>)",
         [](const scene::Scene& s) {
             // The flag stands last in the element yet overrides the levels before it, so the
             // outcome does not hang on the order of the attributes.
             EXPECT_TRUE(s.fullBright);
             EXPECT_FLOAT_EQ(s.lightAmbient[0], 1);
             EXPECT_FLOAT_EQ(s.lightDiffuse[0], 0);
             EXPECT_FLOAT_EQ(s.lightSpecular[0], 0);
         }},
        {"levels with lighting on", R"(<Lighting fullbright="0" a="-1" d="0.2" s="0.1"/>)",
         [](const scene::Scene& s) {
             EXPECT_FLOAT_EQ(s.lightAmbient[0], 0);
             EXPECT_FLOAT_EQ(s.lightDiffuse[1], 0.2f);
             EXPECT_FLOAT_EQ(s.lightSpecular[2], 0.1f);
         }},
        {"background colour 255 keeps the alpha", R"(<Background colour="255"/>)",
         [](const scene::Scene& s) {
             // Red is the lowest byte of the number, so 255 is pure red. A preset colour has no
             // alpha, and the 0.5 set in the loop below must remain.
             EXPECT_FLOAT_EQ(s.backgroundColour[0], 1);
             EXPECT_FLOAT_EQ(s.backgroundColour[1], 0);
             EXPECT_FLOAT_EQ(s.backgroundColour[2], 0);
             EXPECT_FLOAT_EQ(s.backgroundColour[3], 0.5f);
         }},
        {"shadow colour ignores the top byte", R"(<Shadows colour="4278255360"/>)",
         [](const scene::Scene& s) {
             // 4278255360 is FF00FF00 in hexadecimal: the second byte gives full green and the top
             // one is dropped. The number is too large for a signed 32-bit integer, so it must not
             // be read as one.
             EXPECT_FLOAT_EQ(s.shadowColour[0], 0);
             EXPECT_FLOAT_EQ(s.shadowColour[1], 1);
             EXPECT_FLOAT_EQ(s.shadowColour[2], 0);
         }},
        {"flags as numbers and words",
         R"(<Shadows enabled="true"/><Reflection enabled="7"/><Background transparent="false"/>)",
         [](const scene::Scene& s) {
             // makeUnusual sets these three flags the other way round, so each check needs a real
             // change. Any number other than zero, such as 7, counts as true.
             EXPECT_TRUE(s.shadowsEnabled);
             EXPECT_TRUE(s.reflectionEnabled);
             EXPECT_FALSE(s.transparentBackground);
         }},
        {"values that are not finite numbers are unreadable",
         R"(<Camera fov="nan" cameraDistance="inf" rotateX="-nan" rotateY="1e99"/><Lighting updown="nan" around="1"/>)",
         [](const scene::Scene& s) {
             EXPECT_FLOAT_EQ(s.fov, 60);
             EXPECT_FLOAT_EQ(s.cameraDistance, 12);
             EXPECT_FLOAT_EQ(s.cameraRotateX, 30);
             // 1e99 is too large for a float and is treated like infinity, so the angle keeps the
             // 0 it had.
             EXPECT_FLOAT_EQ(s.cameraRotateY, 0);
             // An unreadable half spoils the pair, just as a missing one does.
             EXPECT_FLOAT_EQ(s.lightUpDown, -20);
         }},
        {"unreadable text and trailing text",
         R"(<Camera cameraDistance="far" translateX=" 1.5cm"/><Shadows numberblur="many"/>)",
         [](const scene::Scene& s) {
             EXPECT_FLOAT_EQ(s.cameraDistance, 12);
             // A number at the start is enough: leading space and the letters after 1.5 are passed
             // over. Text with no number at the start leaves the old value.
             EXPECT_FLOAT_EQ(s.cameraTranslateX, 1.5f);
             EXPECT_EQ(s.shadowBlurCount, 4);
         }},
        {"elements in any order, only the first of a name counts",
         R"(<Render width="20" height="20"/><Camera rotateY="5"/><Camera rotateY="6"/><Lighting updown="0" around="0"/>)",
         [](const scene::Scene& s) {
             EXPECT_EQ(s.renderWidth, 20);
             // The second Camera element is ignored completely; it does not override the first.
             EXPECT_FLOAT_EQ(s.cameraRotateY, 5);
             EXPECT_FLOAT_EQ(s.lightUpDown, 0);
         }},
    };
    const std::string dir = makeTempDir("preset-settings");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own scene, so no setting carries over to the next.
        scene::Scene s;
        makeUnusual(s);
        s.backgroundColour[3] = 0.5f;
        const std::string path = dir + "/case.preset";
        writeFile(path, presetWith(c.body));
        // Loading succeeds even where a value is unreadable or out of range. Such a value affects
        // its own setting, not the whole file.
        ASSERT_TRUE(scene::loadSceneBasic(s, path));
        c.check(s);
    }
}

TEST(PresetLoad, SettingsRoundTripAndWindowsForm)
{
    const std::string dir = makeTempDir("preset-roundtrip-settings");
    scene::Scene original;
    makeUnusual(original);
    original.setFullBright(true);
    original.shadowOpacity = 0.3f;
    original.shadowColour[0] = 0.2f;
    original.cameraTranslateY = -1.25f;
    const std::string path = dir + "/settings.preset";
    ASSERT_TRUE(scene::savePreset(original, path));

    scene::Scene loaded;
    ASSERT_TRUE(scene::loadSceneBasic(loaded, path));
    // The loaded scene began with the defaults, so equal text means that each saved setting
    // travelled through the file.
    EXPECT_EQ(savedText(loaded, dir), readTextFile(path));
    EXPECT_FLOAT_EQ(loaded.renderAspect, 800.0f / 600.0f);

    // The same file as the Windows program writes it: CR LF line ends, and a
    // root element of any name.
    std::string windows;
    for (char ch : readTextFile(path)) {
        if (ch == '\n')
            windows += '\r';
        windows += ch;
    }
    // 7 and 8 are the lengths of the two tags. The slash keeps the first search from matching the
    // closing tag, and both must be renamed or the XML would no longer be well formed.
    windows.replace(windows.find("<Scene>"), 7, "<Settings>");
    windows.replace(windows.find("</Scene>"), 8, "</Settings>");
    const std::string windowsPath = dir + "/windows.preset";
    writeFile(windowsPath, windows);
    scene::Scene fromWindows;
    ASSERT_TRUE(scene::loadSceneBasic(fromWindows, windowsPath));
    // Saving again gives plain line feeds and the Scene root, so neither the line ends nor the
    // root's name is remembered from the file.
    EXPECT_EQ(savedText(fromWindows, dir), readTextFile(path));
}

TEST(PresetLoad, FilesThatAreNoVersion3PresetChangeNothing)
{
    const std::string dir = makeTempDir("preset-rejected");
    // These differ from the 60 and 800 x 600 of the unusual scene, so a rejected file that was
    // applied after all would show in the comparison.
    const std::string settings = R"(<Camera fov="10"/><Render width="20" height="20"/>)";
    const struct {
        const char* what;
        std::string path;
        std::string contents;   // not written when empty
    } cases[] = {
        {"version 2", dir + "/v2.preset", "<Scene><Quillon v=\"2\"/>" + settings + "</Scene>"},
        {"version not a number", dir + "/vx.preset", "<Scene><Quillon v=\"three\"/>" + settings + "</Scene>"},
        {"no v attribute", dir + "/nov.preset", "<Scene><Quillon/>" + settings + "</Scene>"},
        {"no version element", dir + "/none.preset", "<Scene>" + settings + "</Scene>"},
        {"version element not under the root", dir + "/deep.preset",
         "<Scene><Camera><Quillon v=\"3\"/></Camera>" + settings + "</Scene>"},
        {"not XML", dir + "/text.preset", "Scene: fov=10\n"},
        {"broken XML", dir + "/broken.preset", "<Scene><Quillon v=\"3\"/>" + settings},
        {"missing file", dir + "/missing.preset", ""},
        {"a folder", dir, ""},
        {"empty path", "", ""},
    };
    // One scene serves all the cases, which works because each must leave it exactly as it was.
    scene::Scene s;
    makeUnusual(s);
    const std::string before = savedText(s, dir);
    for (const auto& c : cases) {
        // The last three cases have nothing to write: their path is missing, a folder or empty,
        // and that is what they test.
        if (!c.contents.empty())
            writeFile(c.path, c.contents);
        EXPECT_FALSE(scene::loadSceneBasic(s, c.path)) << c.what;
        EXPECT_FALSE(scene::loadSceneWithModels(s, c.path)) << c.what;
        EXPECT_FALSE(scene::importOnlyModels(s, c.path)) << c.what;
        // The broken file matters most here. Its version and settings are readable and only the
        // closing tag is absent, so nothing may be applied before the whole text has been parsed.
        EXPECT_EQ(savedText(s, dir), before) << c.what;
    }
}

// The engine element appears only for a scene that leaves the defaults, so
// presets of the OpenGL engine read and write as before; what it holds comes
// back, and values out of range change nothing.
TEST(PresetLoad, EngineAndSamplesRoundTrip)
{
    const std::string dir = makeTempDir("preset-engine");
    const struct {
        scene::RenderEngine engine;
        int samples;
        // One departure from the defaults is enough for the element to appear, and it then holds
        // both values: Cycles with the default 128 samples, or OpenGL with 7.
        const char* element;   // null: no element at all
    } cases[] = {
        {scene::RenderEngine::OpenGL, scene::DefaultRenderSamples, nullptr},
        {scene::RenderEngine::Cycles, scene::DefaultRenderSamples, "<Engine name=\"cycles\" samples=\"128\"/>"},
        {scene::RenderEngine::Cycles, 65536, "<Engine name=\"cycles\" samples=\"65536\"/>"},
        {scene::RenderEngine::OpenGL, 7, "<Engine name=\"opengl\" samples=\"7\"/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        scene::Scene original;
        original.renderEngine = c.engine;
        original.renderSamples = c.samples;
        const std::string path = dir + "/engine.preset";
        ASSERT_TRUE(scene::savePreset(original, path));
        const std::string text = readTextFile(path);
        if (c.element)
            EXPECT_NE(text.find(c.element), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("<Engine"), std::string::npos) << text;

        scene::Scene loaded;
        // Begins with the other engine and a sample count that no case uses, so a match can only
        // have come from the file.
        loaded.renderEngine = c.engine == scene::RenderEngine::Cycles ? scene::RenderEngine::OpenGL
                                                                      : scene::RenderEngine::Cycles;
        loaded.renderSamples = 99;
        ASSERT_TRUE(scene::loadSceneBasic(loaded, path));
        if (c.element) {
            EXPECT_EQ(loaded.renderEngine, c.engine);
            EXPECT_EQ(loaded.renderSamples, c.samples);
            EXPECT_EQ(savedText(loaded, dir), text);
        }
        // A scene with default values gives the same text in all four cases, including the one
        // without an element, where the defaults stand for what was left out.
        scene::Scene again;
        ASSERT_TRUE(scene::loadSceneBasic(again, path));
        EXPECT_EQ(savedText(again, dir), text);
    }

    const std::string bad = dir + "/bad.preset";
    // Both values are unusable, an unknown name and a count below the range, yet the load succeeds
    // and the scene keeps Cycles and 64.
    writeFile(bad, presetWith("    <Engine name=\"vulkan\" samples=\"0\"/>"));
    scene::Scene s;
    s.renderEngine = scene::RenderEngine::Cycles;
    s.renderSamples = 64;
    ASSERT_TRUE(scene::loadSceneBasic(s, bad));
    EXPECT_EQ(s.renderEngine, scene::RenderEngine::Cycles);
    EXPECT_EQ(s.renderSamples, 64);
    // 65537 is one more than the largest count accepted above. The valid name beside it still
    // takes effect, so unlike the light angles these two are judged separately.
    writeFile(bad, presetWith("    <Engine name=\"opengl\" samples=\"65537\"/>"));
    ASSERT_TRUE(scene::loadSceneBasic(s, bad));
    EXPECT_EQ(s.renderEngine, scene::RenderEngine::OpenGL);
    EXPECT_EQ(s.renderSamples, 64);
}
