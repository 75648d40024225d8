/*
 * Draws a push button as a colour swatch beside an arrow and turns its popup's reports into
 * signals of its own. A click builds a popup around the current colour; until that reports an end,
 * m_popupOpen keeps the button painted held down. Both ending handlers clear the popup state and
 * store the final colour before emitting, so a slot finds the button already settled.
 */
#include "widgets/CColorButton.h"

#include "widgets/CColourPopup.h"
#include "widgets/Edges.h"

#include <QPainter>
#include <QPolygon>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

using namespace widgets;

// The automatic colour is read from the palette once, here; a later palette change does not alter
// it.
CColorButton::CColorButton(QWidget* parent)
    : QPushButton(parent)
    , m_automaticColour(colourFromQColor(palette().color(QPalette::Dark)))
    , m_automaticText(tr("Automatic"))
    , m_moreColoursText(tr("More Colors..."))
{
    connect(this, &QPushButton::clicked, this, &CColorButton::openPopup);
}

CColorButton::~CColorButton()
{
    if (m_popup) {
        // The popup may be in the middle of one of its own handlers (the
        // colour dialog runs inside one), so it must not die with its parent
        // here; it only has to stop reporting to us.
        m_popup->disconnect(this);
        // Hiding makes a popup that is still undecided report a cancel, so the disconnect has to
        // come first or the report would reach a half-destroyed button. Clearing the parent then
        // keeps ~QWidget from deleting the popup as a child.
        m_popup->hide();
        m_popup->setParent(nullptr);
        m_popup->deleteLater();
    }
}

void CColorButton::setColour(ColourRef colour)
{
    m_colour = colour;
    update();
}

void CColorButton::setAutomaticColour(ColourRef colour)
{
    m_automaticColour = colour;
    update();
}

QSize CColorButton::sizeHint() const
{
    ensurePolished();
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    // Room for a swatch three text lines wide beside the arrow.
    const int line = fontMetrics().height();
    // With a 16-pixel line and an EdgeWidth of 2 this asks for 3 * 16 + 8 + 6 = 62 by 16, before
    // the style adds its own frame.
    const QSize contents(3 * line + 4 * EdgeWidth + 6, line);
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, this);
}

void CColorButton::openPopup()
{
    m_popupOpen = true;
    auto* popup = new CColourPopup(this, m_colour, m_automaticText, m_moreColoursText);
    connect(popup, &CColourPopup::selChange, this, &CColorButton::popupSelChange);
    connect(popup, &CColourPopup::selEndOk, this, &CColorButton::popupSelEndOk);
    connect(popup, &CColourPopup::selEndCancel, this, &CColorButton::popupSelEndCancel);
    m_popup = popup;
    popup->show();
    update();
    emit dropDown(m_colour, this);
}

void CColorButton::popupSelChange(ColourRef colour)
{
    if (m_trackHover)
        setColour(colour);
    emit selChange(colour, this);
}

void CColorButton::popupSelEndOk(ColourRef colour)
{
    // Taken before setColour() overwrites it. With hover tracking on, m_colour already follows the
    // highlight, so choosing a highlighted cell gives no further selChange, while a new colour
    // from the dialog still does.
    const ColourRef old = m_colour;
    m_popupOpen = false;
    m_popup = nullptr;
    setColour(colour);
    emit closeUp(colour, this);
    emit selEndOk(colour, this);
    if (colour != old)
        emit selChange(colour, this);
}

void CColorButton::popupSelEndCancel(ColourRef colour)
{
    m_popupOpen = false;
    m_popup = nullptr;
    // Undoes what hover tracking may have stored, as a cancel reports the opening colour.
    setColour(colour);
    emit closeUp(colour, this);
    emit selEndCancel(colour, this);
}

void CColorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int e = EdgeWidth;
    // An open popup belongs to the button: show it held down and focused.
    const bool selected = m_popupOpen || isDown();
    const bool focused = m_popupOpen || hasFocus();
    const bool disabled = !isEnabled();

    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = {};
    if (selected) {
        option.state |= QStyle::State_Sunken;
        option.state &= ~QStyle::State_Raised;
    }
    if (focused)
        option.state |= QStyle::State_HasFocus;
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);

    QRect r = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    if (selected)
        r.translate(1, 1);
    if (focused) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = r.adjusted(0, 0, -1, 0);
        focus.backgroundColor = palette().color(QPalette::Button);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
    r.adjust(e, e, -e, -e);

    // With a right edge of 100 and e = 2 the arrow spans 95 to 99 with its tip at 97, the
    // separator's right edge is 94 and the swatch's is 89.
    const int arrowRight = rightOf(r) - e / 2;
    const int arrowLeft = arrowRight - 4;
    const int middle = (r.y() + bottomOf(r)) / 2;
    const QPolygon arrow({QPoint(arrowLeft, middle - 1), QPoint(arrowRight, middle - 1),
                          QPoint((arrowLeft + arrowRight) / 2, middle + 1)});
    const QColor arrowColour = palette().color(disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText);
    painter.setPen(arrowColour);
    painter.setBrush(arrowColour);
    painter.drawPolygon(arrow);

    r = rectFromEdges(r.x(), r.y(), arrowLeft - e / 2, bottomOf(r));
    drawEdge(painter, r, Etched, RightSide, palette());
    r = rectFromEdges(r.x(), r.y(), rightOf(r) - (2 * e + 1), bottomOf(r));

    if (disabled || r.isEmpty())
        return;
    painter.fillRect(r, colourToQColor(m_colour == COLOUR_AUTOMATIC ? m_automaticColour : m_colour));
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen makes drawRect() cover one pixel more than the rectangle each way, hence the
    // smaller size.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
}
