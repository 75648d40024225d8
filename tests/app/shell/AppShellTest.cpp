// The desktop program's pieces that need no GL: the slider-and-box pair and
// its parsing, the tab sheet's lazy pages and refresh broadcast, the link
// control, the two dialogs, the file-dialog hook and what the main window
// does when no GL context can be made.

#include "CAboutDlg.h"
#include "CChildView.h"
#include "CHyperlinkStatic.h"
#include "CMainFrame.h"
#include "D_HardwareError.h"
#include "Dialogs.h"
#include "PlatformHooks.h"
#include "SliderBoxPair.h"
#include "TabPage.h"
#include "WindowTabs.h"
#include "platform/Url.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <vector>

namespace {

// A page that logs when it is built and refreshed.
class LoggingPage : public TabPage {
public:
    // Keeps the pointer to the log without owning it, so the log must outlive the page. Pages that
    // share a log leave their entries in the order of the calls, which lets a test check order as
    // well as number.
    LoggingPage(const QString& caption, std::vector<QString>* log) : TabPage(caption), m_log(log) {}
    void refresh() override { m_log->push_back("refresh " + caption()); }

protected:
    void createControls() override { m_log->push_back("create " + caption()); }

private:
    std::vector<QString>* m_log;
};

}  // namespace

// Tests the pieces one by one on bare widgets or plain functions, with hooks in place of dialogs,
// messages and the browser. The hooks are set for the whole program and capture locals of the test
// that installs them, so they depend on cleanup() to remove them.
class AppShellTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function, also when one has failed and returned early. A hook left
    // behind would refer to locals that no longer exist.
    void cleanup()
    {
        app::setFileDialogHook({});
        app::setMessageHook({});
        app::setDialogHook({});
        platform::setUrlOpener({});
    }

    void parsesBoxTextLikeTheCLibrary_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("integer");
        QTest::addColumn<double>("real");
        // One text is given to both parsers. Reading stops at the first character that does not
        // fit and keeps what was read so far; with no digits at all the result is 0.
        QTest::newRow("trailing letters") << "12abc" << 12 << 12.0;
        QTest::newRow("letters only") << "abc" << 0 << 0.0;
        QTest::newRow("empty") << "" << 0 << 0.0;
        QTest::newRow("blanks and sign") << "  -7" << -7 << -7.0;
        QTest::newRow("plus") << "+5" << 5 << 5.0;
        QTest::newRow("decimal") << "12.5x" << 12 << 12.5;
        QTest::newRow("leading point") << ".5" << 0 << 0.5;
        // The two parsers part ways here: the integer stops at the "e" and gives -1, the real
        // takes the exponent and gives -100.
        QTest::newRow("exponent") << "-1e2" << -1 << -100.0;
        // An exponent mark without digits after it is left unread, so the number before it still
        // counts.
        QTest::newRow("bare exponent mark") << "3e" << 3 << 3.0;
        QTest::newRow("comma is no decimal point") << "1,5" << 1 << 1.0;
        QTest::newRow("sign without digits") << "-x" << 0 << 0.0;
        // An integer too large for its type stops at the nearest limit instead of wrapping round,
        // while the real keeps the full value.
        QTest::newRow("beyond int") << "99999999999" << INT_MAX << 99999999999.0;
        QTest::newRow("beyond int, negative") << "-99999999999" << INT_MIN << -99999999999.0;
    }

    void parsesBoxTextLikeTheCLibrary()
    {
        QFETCH(QString, text);
        QFETCH(int, integer);
        QFETCH(double, real);
        QCOMPARE(app::parseInteger(text), integer);
        QCOMPARE(app::parseReal(text), real);
    }

    // Reals are shown with two decimals. Rounding takes a half away from zero on both sides, so
    // 2.5 gives 3 and -2.5 gives -3, and a value beyond the range of int gives the largest int.
    void formatsAndRoundsAsTheBoxesShow()
    {
        QCOMPARE(app::formatReal(3.14159), QStringLiteral("3.14"));
        QCOMPARE(app::formatReal(0), QStringLiteral("0.00"));
        QCOMPARE(app::formatInteger(-30), QStringLiteral("-30"));
        QCOMPARE(app::roundHalfAwayFromZero(2.5), 3);
        QCOMPARE(app::roundHalfAwayFromZero(-2.5), -3);
        QCOMPARE(app::roundHalfAwayFromZero(1e12), INT_MAX);
        // A huge exponent saturates instead of failing.
        QCOMPARE(app::parseReal("1e999"), std::numeric_limits<double>::max());
        // The other end: a number too small to represent becomes 0.
        QCOMPARE(app::parseReal("1e-999"), 0.0);
    }

    // Follows a pair through program writes, quiet slider changes, typing and a user's slider
    // step, counting the calls of its two handlers. The steps share one pair, so the range and the
    // log are set back before the typing part.
    void pairRunsTheBoxHandlerOnEveryWriteAndKeepsTypedText()
    {
        QWidget page;
        auto* slider = new QSlider(&page);
        auto* box = new QLineEdit(&page);
        app::SliderBoxPair pair(slider, box, app::BoxKind::Value);
        std::vector<QString> seen;
        int moves = 0;
        pair.setRange(0, 100);
        pair.sliderMoved = [&](int) { ++moves; };
        // Clamps to 50 although the slider goes to 100, so that the handler's limit can be told
        // apart from the slider's own. Setting the position from inside the handler must not count
        // as a move.
        pair.boxChanged = [&](const QString& text) {
            seen.push_back(text);
            pair.setPosition(std::clamp(app::parseInteger(text), 0, 50));
        };

        // Program writes run the handler once each, even with unchanged text.
        pair.writeInteger(40);
        // A line edit does not signal a change when its text stays the same, so the second write
        // shows that the pair runs the handler itself.
        pair.writeInteger(40);
        QCOMPARE(seen, (std::vector<QString>{"40", "40"}));
        // Quiet slider changes never look like a user's move.
        pair.setRange(0, 30);
        pair.setPosition(10);
        QCOMPARE(moves, 0);

        // Typed text: the handler sees the whole text; the slider holds the
        // clamped value while the box keeps what was typed.
        pair.setRange(0, 100);
        // Emptying the box may itself run the handler, so the log is cleared after it and not
        // before.
        box->clear();
        seen.clear();
        // The handler gets "7" and then "75". The last call clamps 75 to 50 for the slider, and
        // the box is left as typed.
        QTest::keyClicks(box, "75");
        QCOMPARE(seen.back(), QStringLiteral("75"));
        QCOMPARE(pair.position(), 50);
        QCOMPARE(box->text(), QStringLiteral("75"));

        // A user's slider step is reported.
        slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(moves, 1);
    }

    // Types the same keys into both kinds of box. The number box drops the sign, the letter and
    // the point and keeps "125"; the value box takes everything and leaves the sorting out to the
    // parser.
    void numberBoxesTakeDigitsOnly()
    {
        QWidget page;
        auto* numberBox = new QLineEdit(&page);
        auto* valueBox = new QLineEdit(&page);
        app::SliderBoxPair number(new QSlider(&page), numberBox, app::BoxKind::Number);
        app::SliderBoxPair value(new QSlider(&page), valueBox, app::BoxKind::Value);
        QTest::keyClicks(numberBox, "-1a2.5");
        QTest::keyClicks(valueBox, "-1a2.5");
        QCOMPARE(numberBox->text(), QStringLiteral("125"));
        QCOMPARE(valueBox->text(), QStringLiteral("-1a2.5"));
        // A program write is not filtered: a refresh may show any value.
        number.writeInteger(-30);
        QCOMPARE(numberBox->text(), QStringLiteral("-30"));
    }

    // Red goes into the lowest byte, then green, then blue. 1.0 gives FF; 0.5 gives 127.5, cut
    // down to 127 or 7F; 0 gives 00: together 0x007FFF.
    void coloursPackAsThePresetFilesDo()
    {
        const float rgb[3] = {1.0f, 0.5f, 0.0f};
        QCOMPARE(app::packColour(rgb), ColourRef(0x007FFF));
        float back[3];
        app::unpackColour(colourFromRgb(255, 150, 0), back);
        // Unpacking multiplies the byte by 1/255, written as a rounded constant, so 150 comes back
        // as about 0.588.
        QCOMPARE(back[0], 255 * 0.003921569f);
        QCOMPARE(back[1], 150 * 0.003921569f);
        QCOMPARE(back[2], 0.0f);
    }

    void sheetCreatesPagesWhenFirstShownAndBroadcastsInTabOrder()
    {
        // Declared before the sheet so that it is destroyed after the pages, which keep a pointer
        // to it.
        std::vector<QString> log;
        WindowTabs sheet;
        auto* a = new LoggingPage("A", &log);
        auto* b = new LoggingPage("B", &log);
        auto* c = new LoggingPage("C", &log);
        for (TabPage* page : {static_cast<TabPage*>(a), static_cast<TabPage*>(b), static_cast<TabPage*>(c)})
            sheet.addPage(page);
        // Adding the first page makes it the current one, which builds and refreshes it. B and C
        // are merely added so far.
        QCOMPARE(log, (std::vector<QString>{"create A", "refresh A"}));
        QCOMPARE(sheet.tabText(2), QStringLiteral("C"));

        log.clear();
        // A broadcast passes over pages that have not been built. They lose nothing by it, since a
        // page is refreshed when it is first shown.
        sheet.broadcastRefresh();
        QCOMPARE(log, (std::vector<QString>{"refresh A"}));
        QVERIFY(!b->isCreated());

        log.clear();
        // C is shown twice but built and refreshed once, and going back to A logs nothing:
        // changing tabs does not refresh a page that already exists.
        sheet.setCurrentIndex(2);
        sheet.setCurrentIndex(0);
        sheet.setCurrentIndex(2);
        QCOMPARE(log, (std::vector<QString>{"create C", "refresh C"}));

        log.clear();
        sheet.broadcastRefresh();
        // B sits between the two and is still unbuilt, so it is left out while the tab order of
        // the others is kept.
        QCOMPARE(log, (std::vector<QString>{"refresh A", "refresh C"}));
    }

    void linkOpensOnlyOnItsTextAndOnlyOncePainted()
    {
        std::vector<std::string> opened;
        // Records the addresses instead of opening a browser, and reports success to the caller.
        platform::setUrlOpener([&](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        QWidget dialog;
        auto* link = new CHyperlinkStatic(QStringLiteral("short"), &dialog);
        link->setLink(QStringLiteral("http://example.invalid/page"));
        link->setGeometry(0, 0, 300, 60);   // much larger than the text

        // Not painted yet: no font, no extent, no link.
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(opened.empty());

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Painting comes through the event loop and may follow the window's exposure a little
        // later, so the check is repeated until it holds or times out.
        QTRY_VERIFY(link->hitsText(QPoint(2, 2)));
        const int textHeight = link->sizeHint().height();
        // Both points are inside the control's 300 by 60 area but off the text, so they show that
        // the text and not the control is what reacts.
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, textHeight + 4));   // below the text
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(250, 2));              // after its end
        QVERIFY(opened.empty());
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, 2));
        // One entry, from the last click, and it is the full address set with setLink() rather
        // than the text on show.
        QCOMPARE(opened, (std::vector<std::string>{"http://example.invalid/page"}));
    }

    void hardwareErrorDialogShowsTheDetailsAndTheSupportLink()
    {
        platform::HardwareErrorDetails details;
        // The "&" and the blanks test both uses of the vendor: shown unchanged in the dialog, and
        // encoded in the address, where a bare "&" would begin a new parameter.
        details.vendor = "Vendor & Co";
        details.renderer = "Renderer 9";
        details.version = "1.4 Compat";
        details.operatingSystem = "Debian GNU/Linux 12 (bookworm)";
        details.platform = "x64 (64 bit)";
        details.supportText = platform::graphicsProblemPage();
        details.supportUrl = platform::buildQuery(platform::graphicsProblemQueryBase(), {{"Vendor", details.vendor}});
        D_HardwareError dialog(details);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Error"));
        const std::pair<int, std::string> values[] = {{1031, details.vendor},
                                                      {1032, details.renderer},
                                                      {1033, details.version},
                                                      {1034, details.operatingSystem},
                                                      {1035, details.platform}};
        for (const auto& [id, text] : values) {
            // Checked before it is used below, so that a missing field fails with its number
            // instead of a crash.
            QVERIFY2(dialog.value(id), qPrintable(QString::number(id)));
            QCOMPARE(dialog.value(id)->text(), QString::fromStdString(text));
        }
        QCOMPARE(dialog.supportLink()->text(), QString::fromStdString(platform::graphicsProblemPage()));
        // The blanks arrive as %20 and the "&" as %26, so the vendor stays one value in the query.
        QVERIFY(dialog.supportLink()->link().endsWith("index.php?Vendor=Vendor%20%26%20Co"));
    }

    void aboutBoxNamesTheVersionAndLinksTheSite()
    {
        CAboutDlg about;
        QCOMPARE(about.windowTitle(), QStringLiteral("About Quillon"));
        bool versionShown = false;
        // Looks through the labels for the exact text, so the test does not depend on where the
        // version stands in the box.
        for (const QLabel* label : about.findChildren<QLabel*>())
            versionShown |= label->text() == QStringLiteral("Quillon Version 4.4");
        QVERIFY(versionShown);
        QCOMPARE(about.siteLink()->link(), QString::fromLatin1(platform::ProductSite));
        QCOMPARE(about.siteLink()->text(), QString::fromLatin1(platform::ProductSite));
    }

    void fileDialogAddsTheSuffixAndKeepsTheWorkingDirectory()
    {
        QTemporaryDir dir;
        const QString before = QDir::currentPath();
        app::FileDialogRequest seen;
        QString answer;
        // The answer is captured by reference, so changing the variable between calls changes what
        // the next dialog returns. The request is copied into `seen` for the checks on the image
        // dialog.
        app::setFileDialogHook([&](const app::FileDialogRequest& request) {
            seen = request;
            QDir::setCurrent(dir.path());   // as a dialog that moved around might
            return answer;
        });
        app::FileDialogRequest request;
        request.kind = app::FileDialogRequest::Kind::Save;
        request.filter = QStringLiteral("Preset Files (*.preset)");
        request.defaultSuffix = QStringLiteral("preset");

        answer = dir.filePath("scene");
        // The name has no suffix, so the default one is added. The hook changed the directory
        // during the call, and the next check expects it to be back.
        QCOMPARE(app::askFileName(nullptr, request), dir.filePath("scene.preset"));
        QCOMPARE(QDir::currentPath(), before);
        answer = dir.filePath("scene.old");
        // A name that already has a suffix keeps it, even one that differs from the default.
        QCOMPARE(app::askFileName(nullptr, request), dir.filePath("scene.old"));
        answer.clear();
        // An empty answer means cancelled and has to stay empty. With a suffix added it would look
        // like a file name to the caller.
        QVERIFY(app::askFileName(nullptr, request).isEmpty());

        answer = dir.filePath("cover.png");
        QCOMPARE(app::askImageFile(nullptr), dir.filePath("cover.png"));
        // The image dialog makes its own request, so its kind, filter and demand for an existing
        // file are read from what the hook saw.
        QCOMPARE(seen.kind, app::FileDialogRequest::Kind::Open);
        QVERIFY(seen.mustExist);
        for (const char* pattern : {"*.bmp", "*.jpg", "*.jpeg", "*.png", "*.psd", "*.pcx", "*.tga", "*.webp", "*.tif",
                                    "*.tiff", "*.svg", "*.pdf"})
            QVERIFY2(seen.filter.contains(pattern), pattern);
    }

    void addressesKeepTheirEncodingAndPathsBecomeFiles()
    {
        const std::string query = "http://www.example.invalid/p/index.php?Vendor=A%20B&OS=Debian%2012";
        // The encoded address must come back letter for letter. Encoding it again would turn %20
        // into %2520.
        QCOMPARE(app::urlForOpening(query).toEncoded().toStdString(), query);
        const QUrl file = app::urlForOpening("/opt/quillon/user manual/index.html");
        QVERIFY(file.isLocalFile());
        // A plain path becomes a file address, and its blank survives the way there and back.
        QCOMPARE(file.toLocalFile(), QStringLiteral("/opt/quillon/user manual/index.html"));
    }

    void mainWindowWithoutGlSaysSoAndCloses()
    {
        std::vector<std::pair<QString, QString>> messages;
        // Set before the window is constructed, because the message is raised during the
        // construction. Without the hook a message box would wait for a user.
        app::setMessageHook([&](const QString& text, const QString& caption, QMessageBox::Icon) {
            messages.emplace_back(text, caption);
        });
        CMainFrame frame;
        // The frame can still be used after the failure: it reports that there is no view, and its
        // child and sheet can be reached below.
        QVERIFY(!frame.viewCreated());
        QCOMPARE(messages.size(), size_t(1));
        QCOMPARE(messages[0].first, QStringLiteral("Window Creation Failed. Make sure the desktop is set to 32bit colour!"));
        QCOMPARE(messages[0].second, QStringLiteral("Error"));
        // The sheet is there all the same, with its seven pages.
        QCOMPARE(frame.childView()->sheet()->count(), 7);
    }
};

// Creates the application object that the widgets in these tests need, then runs the test
// functions in the order they are declared.
QTEST_MAIN(AppShellTest)
#include "AppShellTest.moc"
