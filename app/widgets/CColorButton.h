#pragma once
// The colour picker of the control pages: a push button that shows its colour
// as a swatch beside a small drop-down arrow. A click opens a CColourPopup
// under the button; the popup's reports come back here and are passed on as
// the button's five signals, each carrying a colour and the button itself.
//
// A page typically keeps the button's colour in step with the scene through
// setColour() (which emits nothing) and acts on selEndOk only:
//
//     connect(button, &CColorButton::selEndOk, this, [this](ColourRef colour, CColorButton* b) {
//         if (colour == COLOUR_AUTOMATIC)
//             colour = b->automaticColour();
//         ...store colour, repaint...
//     });
//
// Signals, in the order they come for one opening of the popup:
//   dropDown(button colour)   the popup has opened;
//   selChange(colour)*        each time the highlight in the popup moves
//                             (COLOUR_AUTOMATIC for the automatic entry, the
//                             opening colour for "More Colors...");
//   closeUp(final colour)     the popup has closed;
//   then either selEndOk(chosen colour, possibly COLOUR_AUTOMATIC) followed,
//   if that differs from the colour before, by selChange(chosen colour);
//   or selEndCancel(opening colour).
//
// A disabled button shows only its frame and a grey arrow.

#include "widgets/ColourRef.h"

#include <QPointer>
#include <QPushButton>
#include <QString>

class CColourPopup;

class CColorButton : public QPushButton {
    Q_OBJECT

public:
    explicit CColorButton(QWidget* parent = nullptr);
    ~CColorButton() override;

    // The colour shown and reported; COLOUR_AUTOMATIC (the initial value)
    // shows the automatic colour.
    ColourRef colour() const { return m_colour; }
    // Stores and repaints; emits nothing.
    void setColour(ColourRef colour);

    // What the swatch shows while the colour is COLOUR_AUTOMATIC; initially
    // the palette's dark shade, the workspace grey behind documents.
    ColourRef automaticColour() const { return m_automaticColour; }
    void setAutomaticColour(ColourRef colour);

    // Texts of the popup's top ("Automatic") and bottom ("More Colors...")
    // entries; an empty text leaves that entry out.
    QString automaticText() const { return m_automaticText; }
    void setAutomaticText(const QString& text) { m_automaticText = text; }
    QString moreColoursText() const { return m_moreColoursText; }
    void setMoreColoursText(const QString& text) { m_moreColoursText = text; }

    // When on, each colour highlighted in the popup shows on the button at
    // once (and stays if the choice ends with it); off by default.
    bool trackHover() const { return m_trackHover; }
    void setTrackHover(bool on) { m_trackHover = on; }

    // A number of the page's choosing that tells its buttons apart in shared
    // handlers; -1 unless set.
    int controlId() const { return m_controlId; }
    void setControlId(int id) { m_controlId = id; }

    // True from the click that opens the popup until the popup reports the
    // end of the choice.
    bool isPopupOpen() const { return m_popupOpen; }
    // The open popup, or null.
    CColourPopup* popup() const { return m_popup; }

    QSize sizeHint() const override;

signals:
    void selChange(ColourRef colour, CColorButton* button);
    void dropDown(ColourRef colour, CColorButton* button);
    void closeUp(ColourRef colour, CColorButton* button);
    void selEndOk(ColourRef colour, CColorButton* button);
    void selEndCancel(ColourRef colour, CColorButton* button);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openPopup();
    void popupSelChange(ColourRef colour);
    void popupSelEndOk(ColourRef colour);
    void popupSelEndCancel(ColourRef colour);

    ColourRef m_colour = COLOUR_AUTOMATIC;
    ColourRef m_automaticColour;
    QString m_automaticText;
    QString m_moreColoursText;
    bool m_popupOpen = false;
    bool m_trackHover = false;
    int m_controlId = -1;
    QPointer<CColourPopup> m_popup;
};
