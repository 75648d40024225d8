#pragma once
// The drop-down of a colour button: an undecorated popup window with an
// optional "Automatic" entry on top, a grid of 40 named colours and an
// optional "More Colors..." entry at the bottom that opens the system colour
// dialog.
//
// The popup is normally created by CColorButton, which connects its three
// signals and shows it; it can also serve any other widget as its owner.
// While shown it holds the mouse and keyboard (it is a Qt::Popup). It reports
// through its signals only and deletes itself once the choice has ended.
//
// Mouse: moving over an entry highlights it and emits selChange; releasing a
// button inside the popup ends the choice (selEndOk), outside cancels it
// (selEndCancel). Keys: Return, Enter or Space end the choice, Escape cancels,
// the arrow keys move the highlight, wrapping through the two text entries.
// If the popup is hidden by anyone else (the application losing activation,
// for instance), that counts as a cancel.
//
// Sizes are in device-independent pixels: the colour boxes are 18 pixels
// square, every gap is one 3-D edge width (margin()), and the text entries
// are measured with the popup's font.

#include "widgets/ColourRef.h"

#include <QRect>
#include <QString>
#include <QWidget>

class CColourPopup : public QWidget {
    Q_OBJECT

public:
    // Entries other than the colour cells 0..ColourCount-1.
    enum Entry { NoEntry = -1, MoreColoursEntry = -2, AutomaticEntry = -3 };

    static constexpr int ColourCount = 40;
    static constexpr int Columns = 8;
    static constexpr int Rows = (ColourCount + Columns - 1) / Columns;

    struct NamedColour {
        ColourRef colour;
        const char* name;  // the cell's tool tip
    };
    // The 40 colours in grid order, left to right, then top to bottom.
    static const NamedColour& tableColour(int index);

    // Lays the popup out under `owner` (above it when there is no room below
    // on the owner's screen). `colour` is the colour it opens with; an empty
    // text leaves its entry out. The popup is a child of `owner` and is not
    // shown yet: connect the signals, then call show().
    CColourPopup(QWidget* owner, ColourRef colour, const QString& automaticText, const QString& moreColoursText);
    ~CColourPopup() override;

    bool hasAutomaticEntry() const { return !m_automaticText.isEmpty(); }
    bool hasMoreColoursEntry() const { return !m_moreColoursText.isEmpty(); }

    // The highlighted entry: a cell index or an Entry value.
    int current() const { return m_current; }
    // The entry matching the colour the popup opened with (shown sunken).
    int chosen() const { return m_chosen; }
    ColourRef initialColour() const { return m_initialColour; }
    // What selEndOk will report unless the choice is cancelled.
    ColourRef selectedColour() const { return m_selectedColour; }

    // Layout, in the popup's own coordinates.
    int margin() const { return m_margin; }
    int boxSize() const { return m_boxSize; }
    QRect cellRect(int index) const;
    QRect automaticRect() const { return m_automaticRect; }      // empty without the entry
    QRect moreColoursRect() const { return m_moreColoursRect; }  // empty without the entry

signals:
    // The highlight moved to another entry: a cell's colour, COLOUR_AUTOMATIC
    // for the automatic entry, the opening colour for "More Colors...".
    void selChange(ColourRef colour);
    // The choice ended with this colour (possibly COLOUR_AUTOMATIC).
    void selEndOk(ColourRef colour);
    // The choice was abandoned; the colour is the one the popup opened with.
    void selEndCancel(ColourRef colour);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void layOut(QWidget* owner);
    int findChosen() const;
    int entryAt(QPoint pos) const;
    int entryAfterKey(int key) const;
    QRect entryRect(int entry) const;
    void changeSelection(int entry);
    void endSelection(bool ok);
    void cancel();
    void paintCell(QPainter& painter, int index) const;
    void paintTextEntry(QPainter& painter, int entry) const;

    int m_current = NoEntry;
    int m_chosen = NoEntry;
    int m_boxSize = 18;
    int m_margin = 2;
    QString m_automaticText;
    QString m_moreColoursText;
    QRect m_moreColoursRect;
    QRect m_automaticRect;
    ColourRef m_initialColour;
    ColourRef m_selectedColour;
    bool m_childDialogOpen = false;
    bool m_ended = false;
};
