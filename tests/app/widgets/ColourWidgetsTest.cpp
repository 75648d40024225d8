// The colour button and its popup, driven through real mouse and key events
// on Qt's offscreen platform.

#include "widgets/CColorButton.h"
#include "widgets/CColourPopup.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <memory>
#include <utility>

namespace {

// The cell numbers noted here are relied on by openingMarksChosenEntry, whose rows expect Red at
// 16 and White at 39. Reordering the colour table means changing those rows too.
constexpr ColourRef Red = colourFromRgb(255, 0, 0);           // cell 16
constexpr ColourRef Black = colourFromRgb(0, 0, 0);           // cell 0
constexpr ColourRef White = colourFromRgb(255, 255, 255);     // cell 39
// Must match no cell of the table: rows that open on it expect the more-colours entry to be
// marked, or nothing at all when that entry is off.
constexpr ColourRef OffTable = colourFromRgb(0x12, 0x34, 0x56);
// What DialogAnswer enters into the dialog. It differs from Red, the opening colour of the dialog
// rows, so the log shows whether the dialog's answer really arrived.
constexpr ColourRef DialogPick = colourFromRgb(0x33, 0x66, 0x99);

ColourRef cellColour(int index)
{
    return CColourPopup::tableColour(index).colour;
}

// Gives one log line, the signal's name and the colour as eight hex digits. Red is 0x0000FF, so
// note("closeUp", Red) yields "closeUp 000000ff". The expected lists and the recorded log are both
// built here and compare as plain strings.
QString note(const char* name, ColourRef colour)
{
    return QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(colour, 8, 16, QLatin1Char('0'));
}

// Anything but the two named words goes through toInt, which yields 0 for text that is no number.
// Words such as "none" and "outside" therefore have to be handled by the caller first.
int entryNamed(const QString& word)
{
    if (word == QLatin1String("auto"))
        return CColourPopup::AutomaticEntry;
    if (word == QLatin1String("more"))
        return CColourPopup::MoreColoursEntry;
    return word.toInt();
}

// The result is in the popup's own coordinates, as the QTest mouse calls want it. The entry must
// be on display, because a switched-off text entry has an empty rectangle.
QPoint entryCentre(const CColourPopup& popup, int entry)
{
    if (entry == CColourPopup::AutomaticEntry)
        return popup.automaticRect().center();
    if (entry == CColourPopup::MoreColoursEntry)
        return popup.moreColoursRect().center();
    return popup.cellRect(entry).center();
}

int keyNamed(const QString& name)
{
    // A key used in a test row has to be listed here; an unlisted name comes back as 0 and raises
    // no error by itself.
    static const std::pair<const char*, Qt::Key> keys[] = {
        {"Left", Qt::Key_Left},     {"Right", Qt::Key_Right}, {"Up", Qt::Key_Up},         {"Down", Qt::Key_Down},
        {"Return", Qt::Key_Return}, {"Space", Qt::Key_Space}, {"Escape", Qt::Key_Escape},
    };
    for (const auto& [keyName, key] : keys) {
        if (name == QLatin1String(keyName))
            return key;
    }
    return 0;
}

// Answers the next modal colour dialog, whenever it comes up.
class DialogAnswer : public QObject {
public:
    // A modal dialog runs its own event loop inside the key press or click that opens it, so the
    // test cannot answer after that call. A timer started beforehand keeps ticking in that loop
    // and answers from there. Create this object before the step that opens the dialog.
    DialogAnswer(bool accept, ColourRef colour)
    {
        connect(&m_timer, &QTimer::timeout, this, [this, accept, colour] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            // The cast gives null both when no modal widget is up and when it is of another kind;
            // the next tick, 5 ms later, looks again.
            if (!dialog)
                return;
            // Stopped before answering, so that one object answers one dialog and no later tick
            // goes looking for another.
            m_timer.stop();
            if (accept) {
                dialog->setCurrentColor(colourToQColor(colour));
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
        m_timer.start(5);
    }

private:
    QTimer m_timer;
};

// A top-level window holding one colour button.
struct Host {
    // Must stay declared before the button: members are initialised in this order, and the button
    // takes the window as its parent. The window also deletes the button, so Host needs no
    // destructor.
    QWidget window;
    CColorButton* button = new CColorButton(&window);

    explicit Host(QPoint windowPos = QPoint(40, 40))
    {
        window.resize(140, 60);
        button->setGeometry(10, 10, 100, 28);
        // The position decides on which side of the button the popup has room, which popupGeometry
        // uses to force each placement.
        window.move(windowPos);
        window.show();
    }

    // Opens the popup on `colour`, with or without each text entry.
    CColourPopup* open(ColourRef colour, bool withAutomatic = true, bool withMore = true)
    {
        button->setColour(colour);
        // An empty text removes the entry from the popup. The texts are not put back here, so a
        // test that wants them again needs a fresh Host.
        if (!withAutomatic)
            button->setAutomaticText({});
        if (!withMore)
            button->setMoreColoursText({});
        // The click returns while the popup is still open, which lets the test go on to drive it.
        // Callers must check for null, which stands for no popup or for one not exposed in time.
        QTest::mouseClick(button, Qt::LeftButton);
        CColourPopup* popup = button->popup();
        if (!popup || !QTest::qWaitForWindowExposed(popup))
            return nullptr;
        // Qt drops a move to where the cursor already is, and the last row
        // may have left it on the very entry this one hovers first.
        QTest::mouseMove(popup, QPoint(-5, -5));
        return popup;
    }
};

// Counts exact matches with alpha ignored. QRect's right() and bottom() are the last pixels
// inside, hence the <= in both loops: a strip 12 wide starting at x 88 ends at 99. The area must
// lie within the image.
int countPixels(const QImage& image, const QColor& colour, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                ++count;
        }
    }
    return count;
}

}  // namespace

class ColourWidgetsTest : public QObject {
    Q_OBJECT

private slots:
    void colourConversions();
    // Qt Test pairs a slot with its _data slot by name and runs it once per row, so the two must
    // be renamed together.
    void openingMarksChosenEntry_data();
    void openingMarksChosenEntry();
    void notificationOrder_data();
    void notificationOrder();
    void keyNavigation_data();
    void keyNavigation();
    void popupGeometry_data();
    void popupGeometry();
    void buttonPainting_data();
    void buttonPainting();
    void cellToolTips();
    void screenshots();
};

void ColourWidgetsTest::colourConversions()
{
    // Red sits in the lowest byte and blue in the highest of the three, so (1, 2, 3) becomes
    // 0x030201 in the next check, which also shows that alpha is dropped.
    QCOMPARE(colourFromQColor(QColor(255, 0, 0)), ColourRef(0x0000FF));
    QCOMPARE(colourFromQColor(QColor(1, 2, 3, 4)), ColourRef(0x030201));
    QCOMPARE(colourToQColor(0x030201), QColor(1, 2, 3));
    // The automatic value is a marker and not a colour. It maps to an invalid QColor and back, so
    // it has to be replaced by a real colour before painting.
    QVERIFY(!colourToQColor(COLOUR_AUTOMATIC).isValid());
    QCOMPARE(colourFromQColor(QColor()), COLOUR_AUTOMATIC);
    QCOMPARE(cellColour(16), Red);
    // The trailing blank belongs to the name in the table and is compared too.
    QCOMPARE(QString::fromLatin1(CColourPopup::tableColour(35).name), QStringLiteral("Pale green "));
}

void ColourWidgetsTest::openingMarksChosenEntry_data()
{
    QTest::addColumn<ColourRef>("colour");
    QTest::addColumn<bool>("withAutomatic");
    QTest::addColumn<bool>("withMore");
    QTest::addColumn<int>("chosen");

    QTest::newRow("table colour") << Red << true << true << 16;
    QTest::newRow("last cell") << White << true << true << 39;
    // The cast matters: the column is declared as int, and Qt Test does not accept a row value of
    // another type, such as the bare enumerator.
    QTest::newRow("colour outside the table") << OffTable << true << true << int(CColourPopup::MoreColoursEntry);
    QTest::newRow("outside the table, no more colours") << OffTable << true << false << int(CColourPopup::NoEntry);
    QTest::newRow("automatic") << COLOUR_AUTOMATIC << true << true << int(CColourPopup::AutomaticEntry);
    // With its own entry gone, the automatic value matches none of the cells and is treated like a
    // colour outside the table.
    QTest::newRow("automatic without its entry") << COLOUR_AUTOMATIC << false << true
                                                 << int(CColourPopup::MoreColoursEntry);
}

// The chosen entry is found and drawn sunken on its light fill; the others
// keep the plain button face.
void ColourWidgetsTest::openingMarksChosenEntry()
{
    QFETCH(ColourRef, colour);
    QFETCH(bool, withAutomatic);
    QFETCH(bool, withMore);
    QFETCH(int, chosen);

    Host host;
    CColourPopup* popup = host.open(colour, withAutomatic, withMore);
    QVERIFY(popup);
    QCOMPARE(popup->chosen(), chosen);
    // current() is the highlight moved by mouse and keys, while chosen() is the entry matching the
    // button's colour. Nothing is highlighted yet, because open() left the cursor outside the
    // popup.
    QCOMPARE(popup->current(), int(CColourPopup::NoEntry));

    const QImage image = popup->grab().toImage();
    const QPalette& pal = popup->palette();
    const int m = popup->margin();
    const QColor face = pal.color(QPalette::Button);
    // The checks below tell the states apart by colour alone, so a palette in which these coincide
    // would let them pass without proving anything.
    QVERIFY(pal.color(QPalette::Light) != face && pal.color(QPalette::Midlight) != face);
    // Just inside each entry's edge.
    auto fillOf = [&](int entry) {
        // Widget coordinates serve as image coordinates, which needs a device pixel ratio of 1. Do
        // not pass NoEntry, which would be taken for the more-colours entry.
        QPoint p;
        if (entry >= 0)
            p = popup->cellRect(entry).topLeft() + QPoint(1, 1);
        else if (entry == CColourPopup::AutomaticEntry)
            p = popup->automaticRect().topLeft() + QPoint(2, 2);
        else
            p = popup->moreColoursRect().topLeft() + QPoint(2, 2 * m + 2);
        return image.pixelColor(p);
    };
    // A marked cell is filled with Light, a marked text entry with Midlight. For NoEntry there is
    // no fill to look for, and the loop below carries the check alone.
    if (chosen >= 0)
        QCOMPARE(fillOf(chosen).rgb(), pal.color(QPalette::Light).rgb());
    else if (chosen != CColourPopup::NoEntry)
        QCOMPARE(fillOf(chosen).rgb(), pal.color(QPalette::Midlight).rgb());
    // No data row chooses cell 1 or 20, so these plain cells are checked each time. A text entry
    // is left out when it is switched off or is the chosen one.
    for (int entry : {1, 20, int(CColourPopup::AutomaticEntry), int(CColourPopup::MoreColoursEntry)}) {
        const bool exists = (entry != CColourPopup::AutomaticEntry || withAutomatic) &&
                            (entry != CColourPopup::MoreColoursEntry || withMore);
        if (exists && entry != chosen)
            QCOMPARE(fillOf(entry).rgb(), face.rgb());
    }
    popup->close();
}

void ColourWidgetsTest::notificationOrder_data()
{
    // Each step is a verb with an optional argument, played by notificationOrder. The expected
    // order is dropDown, a selChange per new highlight, closeUp with the final colour, then
    // selEndOk or selEndCancel. One more selChange follows when accepting gives the button a
    // colour it does not hold yet.
    QTest::addColumn<ColourRef>("opening");
    QTest::addColumn<bool>("trackHover");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<ColourRef>("finalColour");

    // The four mouse moves give two selChange notes: the nudge stays in cell 3, and the second
    // move to 12 changes nothing. Putting the button back to OffTable sends no selChange either;
    // closeUp and selEndCancel carry the restored colour.
    QTest::newRow("hover then click outside restores the opening colour")
        << OffTable << true
        << QStringList{"hover 3", "nudge 3", "colour 3", "hover 12", "hover 12", "click outside"}
        << QStringList{note("dropDown", OffTable), note("selChange", cellColour(3)),
                       note("selChange", cellColour(12)), note("closeUp", OffTable),
                       note("selEndCancel", OffTable)}
        << OffTable;
    // The button still holds OffTable after the hover, so accepting Red changes it and adds the
    // second selChange. In the next row tracking has already made it Red, and that last note is
    // absent.
    QTest::newRow("hover off leaves the button alone until the end")
        << OffTable << false << QStringList{"hover 16", "colour opening", "click 16"}
        << QStringList{note("dropDown", OffTable), note("selChange", Red), note("closeUp", Red),
                       note("selEndOk", Red), note("selChange", Red)}
        << Red;
    QTest::newRow("tracked hover already shows the final colour")
        << OffTable << true << QStringList{"hover 16", "key Return"}
        << QStringList{note("dropDown", OffTable), note("selChange", Red), note("closeUp", Red),
                       note("selEndOk", Red)}
        << Red;
    // closeUp carries Red, the opening colour, and not the Black last hovered, because a cancel
    // discards the highlight.
    QTest::newRow("escape cancels")
        << Red << false << QStringList{"hover 0", "key Escape"}
        << QStringList{note("dropDown", Red), note("selChange", Black), note("closeUp", Red),
                       note("selEndCancel", Red)}
        << Red;
    // Without a highlight there is no selChange, and accepting falls back to the opening colour;
    // selEndOk is sent all the same.
    QTest::newRow("space with nothing highlighted keeps the colour")
        << Red << false << QStringList{"key Space"}
        << QStringList{note("dropDown", Red), note("closeUp", Red), note("selEndOk", Red)} << Red;
    // The signals pass on the marker value itself, not the colour that the button paints for it.
    QTest::newRow("automatic entry")
        << Red << false << QStringList{"hover auto", "click auto"}
        << QStringList{note("dropDown", Red), note("selChange", COLOUR_AUTOMATIC),
                       note("closeUp", COLOUR_AUTOMATIC), note("selEndOk", COLOUR_AUTOMATIC),
                       note("selChange", COLOUR_AUTOMATIC)}
        << COLOUR_AUTOMATIC;
    // The more-colours entry has no colour of its own to preview, so hovering it reports the
    // opening colour and a tracking button returns to that. The "dialog" step stands before the
    // key press, because the press does not return until the dialog is answered.
    QTest::newRow("more colours, dialog accepted")
        << Red << true << QStringList{"hover 5", "hover more", "colour opening", "dialog accept", "key Return"}
        << QStringList{note("dropDown", Red), note("selChange", cellColour(5)), note("selChange", Red),
                       note("closeUp", DialogPick), note("selEndOk", DialogPick),
                       note("selChange", DialogPick)}
        << DialogPick;
    // Cancelling the dialog cancels the popup with it; the user is not taken back to the grid.
    QTest::newRow("more colours, dialog cancelled")
        << Red << false << QStringList{"hover 5", "hover more", "dialog reject", "click more"}
        << QStringList{note("dropDown", Red), note("selChange", cellColour(5)), note("selChange", Red),
                       note("closeUp", Red), note("selEndCancel", Red)}
        << Red;
    // Closing from outside counts as a cancel, so the previewed colour of cell 7 is undone.
    QTest::newRow("closed by someone else")
        << Red << true << QStringList{"hover 7", "close"}
        << QStringList{note("dropDown", Red), note("selChange", cellColour(7)), note("closeUp", Red),
                       note("selEndCancel", Red)}
        << Red;
}

void ColourWidgetsTest::notificationOrder()
{
    QFETCH(ColourRef, opening);
    QFETCH(bool, trackHover);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    QFETCH(ColourRef, finalColour);

    Host host;
    CColorButton* button = host.button;
    button->setTrackHover(trackHover);
    button->setControlId(1017);

    // The spies check the arguments signal by signal; the log keeps the
    // order across the five signals, which separate spies cannot.
    QStringList log;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    auto watch = [&](auto signal, const char* name) {
        spies.push_back(std::make_unique<QSignalSpy>(button, signal));
        connect(button, signal, button, [&log, name](ColourRef colour, CColorButton*) { log << note(name, colour); });
    };
    // Connected before the popup opens, because dropDown is sent during the opening click and
    // would otherwise go unrecorded.
    watch(&CColorButton::dropDown, "dropDown");
    watch(&CColorButton::selChange, "selChange");
    watch(&CColorButton::closeUp, "closeUp");
    watch(&CColorButton::selEndOk, "selEndOk");
    watch(&CColorButton::selEndCancel, "selEndCancel");

    CColourPopup* popup = host.open(opening);
    QVERIFY(popup);
    QVERIFY(button->isPopupOpen());
    // Tells at the end whether the popup object still exists, when the plain pointer may already
    // dangle.
    const QPointer<CColourPopup> watched(popup);
    // Declared outside the loop, since the object made by a "dialog" step has to live through the
    // next step, in which the dialog comes up.
    std::unique_ptr<DialogAnswer> answer;

    for (const QString& step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString& verb = words[0];
        // value(1) gives an empty string for a verb without an argument, such as "close", where
        // words[1] would be out of range.
        const QString arg = words.value(1);
        if (verb == QLatin1String("hover")) {
            QTest::mouseMove(popup, entryCentre(*popup, entryNamed(arg)));
        } else if (verb == QLatin1String("nudge")) {
            // One pixel off the centre is still the same cell, so the popup gets a genuine move
            // event without a change of entry.
            QTest::mouseMove(popup, entryCentre(*popup, entryNamed(arg)) + QPoint(1, 1));
        } else if (verb == QLatin1String("click")) {
            // The click goes to the popup itself but at a point 20 pixels left of it, the way an
            // open popup that grabs the mouse receives clicks made elsewhere.
            const QPoint at = arg == QLatin1String("outside") ? QPoint(-20, popup->height() / 2)
                                                              : entryCentre(*popup, entryNamed(arg));
            QTest::mouseClick(popup, Qt::LeftButton, {}, at);
        } else if (verb == QLatin1String("key")) {
            QTest::keyClick(popup, Qt::Key(keyNamed(arg)));
        } else if (verb == QLatin1String("dialog")) {
            answer = std::make_unique<DialogAnswer>(arg == QLatin1String("accept"), DialogPick);
        } else if (verb == QLatin1String("close")) {
            popup->close();
        } else if (verb == QLatin1String("colour")) {
            // Looks at the button in mid-sequence, which the signals do not reveal: with tracking
            // it follows the highlight, without it it keeps the opening colour.
            const ColourRef shown = arg == QLatin1String("opening") ? opening : cellColour(arg.toInt());
            QCOMPARE(button->colour(), shown);
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }

    // Comparing whole lists after the last step makes an extra signal fail just as an absent one
    // does.
    QCOMPARE(log, expected);
    for (const auto& spy : spies) {
        for (const QList<QVariant>& arguments : *spy)
            QCOMPARE(arguments.at(1).value<CColorButton*>(), button);
    }
    QCOMPARE(button->colour(), finalColour);
    QVERIFY(!button->isPopupOpen());
    // The button lets go of its pointer at once, while the object itself may be destroyed a little
    // later by the event loop. QTRY_VERIFY keeps that loop running while it waits.
    QVERIFY(!button->popup());
    QTRY_VERIFY(watched.isNull());
}

void ColourWidgetsTest::keyNavigation_data()
{
    // The entries form a ring: automatic, cells 0 to 39, more colours, then automatic again. Left
    // and Right step along it by one; Up and Down move by a row of 8 cells and leave the grid at
    // its edges. A switched-off text entry drops out of the ring.
    QTest::addColumn<bool>("withAutomatic");
    QTest::addColumn<bool>("withMore");
    QTest::addColumn<QString>("start");  // an entry to hover first, or "none"
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("expected");

    constexpr int Auto = CColourPopup::AutomaticEntry;
    constexpr int More = CColourPopup::MoreColoursEntry;

    // Both text entries.
    QTest::newRow("left within a row") << true << true << "5" << "Left" << 4;
    // Cell 8 is column 0 of the second row, so one step back is cell 7, the end of the first.
    QTest::newRow("left from column 0 to the row above") << true << true << "8" << "Left" << 7;
    QTest::newRow("left from cell 0") << true << true << "0" << "Left" << Auto;
    // With nothing highlighted, Left starts at the automatic entry and Right at more colours. With
    // cells only, the same keys start at 39 and 0.
    QTest::newRow("left from nothing") << true << true << "none" << "Left" << Auto;
    QTest::newRow("left from automatic") << true << true << "auto" << "Left" << More;
    QTest::newRow("left from more") << true << true << "more" << "Left" << 39;
    QTest::newRow("up from a lower row") << true << true << "12" << "Up" << 4;
    QTest::newRow("up from the first row") << true << true << "3" << "Up" << Auto;
    QTest::newRow("up from automatic") << true << true << "auto" << "Up" << More;
    QTest::newRow("up from more") << true << true << "more" << "Up" << 39;
    QTest::newRow("right from the end of a row") << true << true << "7" << "Right" << 8;
    QTest::newRow("right from cell 39") << true << true << "39" << "Right" << More;
    QTest::newRow("right from nothing") << true << true << "none" << "Right" << More;
    QTest::newRow("right from automatic") << true << true << "auto" << "Right" << 0;
    QTest::newRow("right from more") << true << true << "more" << "Right" << Auto;
    QTest::newRow("down") << true << true << "3" << "Down" << 11;
    // 35 + 8 = 43 lies past the last cell, 39, so the highlight leaves the grid.
    QTest::newRow("down from the last row") << true << true << "35" << "Down" << More;
    QTest::newRow("down from more") << true << true << "more" << "Down" << Auto;
    QTest::newRow("down from automatic") << true << true << "auto" << "Down" << 0;
    // One text entry missing.
    QTest::newRow("no more: left from automatic") << true << false << "auto" << "Left" << 39;
    QTest::newRow("no more: right from cell 39") << true << false << "39" << "Right" << Auto;
    QTest::newRow("no more: down from nothing") << true << false << "none" << "Down" << Auto;
    QTest::newRow("no automatic: up from the first row") << false << true << "2" << "Up" << More;
    QTest::newRow("no automatic: right from more") << false << true << "more" << "Right" << 0;
    QTest::newRow("no automatic: down from more") << false << true << "more" << "Down" << 0;
    // No text entries: the arrows wrap between cells only.
    QTest::newRow("cells only: left from cell 0") << false << false << "0" << "Left" << 39;
    // Wrapping does not keep the column: Up from cell 2 goes to 39 and not to 34, the bottom of
    // its own column. Likewise Down from 37 goes to 0 and not to 5.
    QTest::newRow("cells only: up from the first row") << false << false << "2" << "Up" << 39;
    QTest::newRow("cells only: right from cell 39") << false << false << "39" << "Right" << 0;
    QTest::newRow("cells only: down from the last row") << false << false << "37" << "Down" << 0;
    QTest::newRow("cells only: left from nothing") << false << false << "none" << "Left" << 39;
    QTest::newRow("cells only: right from nothing") << false << false << "none" << "Right" << 0;
}

void ColourWidgetsTest::keyNavigation()
{
    QFETCH(bool, withAutomatic);
    QFETCH(bool, withMore);
    QFETCH(QString, start);
    QFETCH(QString, key);
    QFETCH(int, expected);

    Host host;
    CColourPopup* popup = host.open(OffTable, withAutomatic, withMore);
    QVERIFY(popup);
    QSignalSpy changes(popup, &CColourPopup::selChange);
    if (start != QLatin1String("none")) {
        const int entry = entryNamed(start);
        QTest::mouseMove(popup, entryCentre(*popup, entry));
        // Makes sure the hover landed, or the key would be tried from the wrong entry.
        QCOMPARE(popup->current(), entry);
    }
    // The hover has sent a selChange of its own, so the key is judged by the difference, which
    // must be exactly one.
    const qsizetype before = changes.count();

    QTest::keyClick(popup, Qt::Key(keyNamed(key)));
    QCOMPARE(popup->current(), expected);
    QCOMPARE(changes.count(), before + 1);
    QVERIFY(popup->isVisible());
    popup->close();
}

void ColourWidgetsTest::popupGeometry_data()
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QTest::addColumn<bool>("withTexts");
    QTest::addColumn<QPoint>("windowPos");
    QTest::addColumn<QString>("placement");

    QTest::newRow("grid only") << false << QPoint(40, 40) << "below";
    QTest::newRow("with both texts") << true << QPoint(40, 40) << "below";
    // The button starts 10 pixels down and is 28 high, which leaves about 12 below it. The popup
    // needs more than 90 and has to go above.
    QTest::newRow("near the bottom of the screen") << true << QPoint(40, screen.bottom() - 50) << "above";
    // About 110 pixels remain to the right of the button's left edge, but the grid alone is 8 * 18
    // = 144 wide. The popup is therefore moved left until its right edge meets the screen's.
    QTest::newRow("near the right of the screen") << true << QPoint(screen.right() - 120, 40) << "right";
}

void ColourWidgetsTest::popupGeometry()
{
    QFETCH(bool, withTexts);
    QFETCH(QPoint, windowPos);
    QFETCH(QString, placement);

    Host host(windowPos);
    CColourPopup* popup = host.open(OffTable, withTexts, withTexts);
    QVERIFY(popup);
    const int B = popup->boxSize();
    const int m = popup->margin();
    QCOMPARE(B, 18);

    // Eight columns and five rows of 18-pixel boxes inside a margin: 144 by 90, plus 2 * m each
    // way.
    QSize expected(8 * B + 2 * m, 5 * B + 2 * m);
    if (withTexts) {
        const QFontMetrics metrics(popup->font());
        const int textWidth = qMax(metrics.horizontalAdvance(host.button->automaticText()),
                                   metrics.horizontalAdvance(host.button->moreColoursText())) + 2 * m;
        const int T = metrics.height() + 4 * m + 2;
        // Each text entry adds T + 3 * m to the height. The width grows when the longer text needs
        // more room than the grid.
        expected = QSize(qMax(expected.width(), textWidth), expected.height() + 2 * (T + 3 * m));
        QCOMPARE(popup->automaticRect(), QRect(m, m, expected.width() - 2 * m, m + T));
        // The automatic entry starts at m and is m + T high, so it ends at 2 * m + T; one more
        // margin puts the grid at 3 * m + T.
        QCOMPARE(popup->cellRect(0).topLeft(), QPoint(m, 3 * m + T));
        QCOMPARE(popup->moreColoursRect(), QRect(m, 5 * B + 2 * m + T + 3 * m, expected.width() - 2 * m, m + T));
    } else {
        QVERIFY(popup->automaticRect().isEmpty() && popup->moreColoursRect().isEmpty());
        QCOMPARE(popup->cellRect(0).topLeft(), QPoint(m, m));
    }
    QCOMPARE(popup->size(), expected);
    // Cell 39 is column 7 of row 4, as 4 * 8 + 7 = 39.
    QCOMPARE(popup->cellRect(39), QRect(7 * B + m, popup->cellRect(0).top() + 4 * B, B, B));

    const QRect button(host.button->mapToGlobal(QPoint(0, 0)), host.button->size());
    const QRect screen = host.button->screen()->availableGeometry();
    const QRect placed = popup->geometry();
    if (placement == QLatin1String("above")) {
        // Written as y + height because QRect::bottom() is one pixel less; the two must touch
        // without gap or overlap.
        QCOMPARE(placed.y() + placed.height(), button.y());
        QCOMPARE(placed.x(), button.x());
    } else if (placement == QLatin1String("right")) {
        QCOMPARE(placed.y(), button.y() + button.height());
        QCOMPARE(placed.x() + placed.width(), screen.x() + screen.width());
    } else {
        QCOMPARE(placed.topLeft(), QPoint(button.x(), button.y() + button.height()));
    }
    QVERIFY(screen.contains(placed));
    popup->close();
}

void ColourWidgetsTest::buttonPainting_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<ColourRef>("colour");
    QTest::addColumn<bool>("swatch");
    QTest::newRow("enabled") << true << Red << true;
    QTest::newRow("automatic shows the automatic colour") << true << COLOUR_AUTOMATIC << true;
    QTest::newRow("disabled: frame and grey arrow only") << false << Red << false;
}

void ColourWidgetsTest::buttonPainting()
{
    QFETCH(bool, enabled);
    QFETCH(ColourRef, colour);
    QFETCH(bool, swatch);

    // Unlike Red, so the painted swatch tells which of the two colours was used.
    constexpr ColourRef automatic = colourFromRgb(0, 200, 0);
    CColorButton button;
    button.resize(100, 28);
    button.setAutomaticColour(automatic);
    button.setColour(colour);
    button.setEnabled(enabled);
    // grab() renders the button without its being shown, so no Host or exposed window is needed.
    const QImage image = button.grab().toImage();

    const QColor shown = colourToQColor(colour == COLOUR_AUTOMATIC ? automatic : colour);
    // On the 100-pixel button, left covers x 0 to 87 and right covers 88 to 99. Black is counted
    // in the left part alone, since the arrow may be black as well.
    const QRect left(0, 0, image.width() - 12, image.height());
    // The arrow sits within a few pixels of the right edge, the swatch well left of it.
    const QRect right(image.width() - 12, 0, 12, image.height());
    const int swatchPixels = countPixels(image, shown, image.rect());
    if (swatch)
        QVERIFY2(swatchPixels > 40 * 10, qPrintable(QString::number(swatchPixels)));
    else
        QCOMPARE(swatchPixels, 0);
    QCOMPARE(countPixels(image, shown, right), 0);
    QCOMPARE(countPixels(image, Qt::black, left) > 0, swatch);  // the swatch's border

    const QColor arrow = button.palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    QVERIFY(countPixels(image, arrow, right) >= 5);
}

void ColourWidgetsTest::cellToolTips()
{
    Host host;
    CColourPopup* popup = host.open(OffTable);
    QVERIFY(popup);
    for (int index : {0, 16, 35, 39}) {
        const QPoint pos = popup->cellRect(index).center();
        // Sending the event directly spares the test the wait for Qt's hover delay.
        QHelpEvent help(QEvent::ToolTip, pos, popup->mapToGlobal(pos));
        QApplication::sendEvent(popup, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QString::fromLatin1(CColourPopup::tableColour(index).name));
    }
    // The text entry has no tip, so the one still up from cell 39 must go. Qt may hide it with a
    // delay, hence the retrying check.
    const QPoint away = popup->automaticRect().center();
    QHelpEvent help(QEvent::ToolTip, away, popup->mapToGlobal(away));
    QApplication::sendEvent(popup, &help);
    QTRY_VERIFY(!QToolTip::isVisible());
    popup->close();
}

// Pictures for a person to look at; written only when QUILLON_SHOTS_DIR names
// a folder.
void ColourWidgetsTest::screenshots()
{
    const QString folder = qEnvironmentVariable("QUILLON_SHOTS_DIR");
    if (folder.isEmpty())
        QSKIP("QUILLON_SHOTS_DIR is not set");
    QVERIFY(QDir().mkpath(folder));

    Host host;
    host.button->setColour(colourFromRgb(60, 179, 113));
    QVERIFY(host.button->grab().save(folder + QStringLiteral("/colour-button.png")));
    host.button->setEnabled(false);
    QVERIFY(host.button->grab().save(folder + QStringLiteral("/colour-button-disabled.png")));
    // Enabled again before open(), because a disabled button would not react to the click.
    host.button->setEnabled(true);

    CColourPopup* popup = host.open(host.button->colour());
    QVERIFY(popup);
    // Hovered before the pictures are taken, so that they show a highlighted cell.
    QTest::mouseMove(popup, popup->cellRect(28).center());
    QVERIFY(host.button->grab().save(folder + QStringLiteral("/colour-button-open.png")));
    QVERIFY(popup->grab().save(folder + QStringLiteral("/colour-popup.png")));
    popup->close();
}

QTEST_MAIN(ColourWidgetsTest)
#include "ColourWidgetsTest.moc"
