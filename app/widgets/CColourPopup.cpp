/*
 * Runs one colour choice from opening to at most one final report. The constructor fixes the
 * layout and finds the entry that matches the opening colour; mouse moves and arrow keys then go
 * through changeSelection(), which records the highlight. A release, a key or a hide from
 * elsewhere leads to endSelection(), where m_ended lets only the first one through and the colour
 * dialog runs if it was asked for. Painting and hit-testing both rely on the rectangles set by
 * layOut(), so that has to run first.
 */
#include "widgets/CColourPopup.h"

#include "widgets/Edges.h"

#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QToolTip>

#include <algorithm>
#include <array>

using namespace widgets;

namespace {

// Listed in grid order, eight to a row, so moving a line moves its cell. The names are only marked
// for translation here; the tool tip looks them up by this exact text.
const std::array<CColourPopup::NamedColour, CColourPopup::ColourCount> colourTable = {{
    {colourFromRgb(0, 0, 0), QT_TRANSLATE_NOOP("CColourPopup", "Black")},
    {colourFromRgb(165, 42, 0), QT_TRANSLATE_NOOP("CColourPopup", "Brown")},
    {colourFromRgb(0, 64, 64), QT_TRANSLATE_NOOP("CColourPopup", "Dark Olive Green")},
    {colourFromRgb(0, 85, 0), QT_TRANSLATE_NOOP("CColourPopup", "Dark Green")},
    {colourFromRgb(0, 0, 94), QT_TRANSLATE_NOOP("CColourPopup", "Dark Teal")},
    {colourFromRgb(0, 0, 139), QT_TRANSLATE_NOOP("CColourPopup", "Dark blue")},
    {colourFromRgb(75, 0, 130), QT_TRANSLATE_NOOP("CColourPopup", "Indigo")},
    {colourFromRgb(40, 40, 40), QT_TRANSLATE_NOOP("CColourPopup", "Dark grey")},
    {colourFromRgb(139, 0, 0), QT_TRANSLATE_NOOP("CColourPopup", "Dark red")},
    {colourFromRgb(255, 104, 32), QT_TRANSLATE_NOOP("CColourPopup", "Orange")},
    {colourFromRgb(139, 139, 0), QT_TRANSLATE_NOOP("CColourPopup", "Dark yellow")},
    {colourFromRgb(0, 147, 0), QT_TRANSLATE_NOOP("CColourPopup", "Green")},
    {colourFromRgb(56, 142, 142), QT_TRANSLATE_NOOP("CColourPopup", "Teal")},
    {colourFromRgb(0, 0, 255), QT_TRANSLATE_NOOP("CColourPopup", "Blue")},
    {colourFromRgb(123, 123, 192), QT_TRANSLATE_NOOP("CColourPopup", "Blue-grey")},
    {colourFromRgb(102, 102, 102), QT_TRANSLATE_NOOP("CColourPopup", "Grey - 40")},
    {colourFromRgb(255, 0, 0), QT_TRANSLATE_NOOP("CColourPopup", "Red")},
    {colourFromRgb(255, 173, 91), QT_TRANSLATE_NOOP("CColourPopup", "Light orange")},
    {colourFromRgb(50, 205, 50), QT_TRANSLATE_NOOP("CColourPopup", "Lime")},
    {colourFromRgb(60, 179, 113), QT_TRANSLATE_NOOP("CColourPopup", "Sea green")},
    {colourFromRgb(127, 255, 212), QT_TRANSLATE_NOOP("CColourPopup", "Aqua")},
    {colourFromRgb(125, 158, 192), QT_TRANSLATE_NOOP("CColourPopup", "Light blue")},
    {colourFromRgb(128, 0, 128), QT_TRANSLATE_NOOP("CColourPopup", "Violet")},
    {colourFromRgb(127, 127, 127), QT_TRANSLATE_NOOP("CColourPopup", "Grey - 50")},
    {colourFromRgb(255, 192, 203), QT_TRANSLATE_NOOP("CColourPopup", "Pink")},
    {colourFromRgb(255, 215, 0), QT_TRANSLATE_NOOP("CColourPopup", "Gold")},
    {colourFromRgb(255, 255, 0), QT_TRANSLATE_NOOP("CColourPopup", "Yellow")},
    {colourFromRgb(0, 255, 0), QT_TRANSLATE_NOOP("CColourPopup", "Bright green")},
    {colourFromRgb(64, 224, 208), QT_TRANSLATE_NOOP("CColourPopup", "Turquoise")},
    {colourFromRgb(192, 255, 255), QT_TRANSLATE_NOOP("CColourPopup", "Skyblue")},
    {colourFromRgb(72, 0, 72), QT_TRANSLATE_NOOP("CColourPopup", "Plum")},
    {colourFromRgb(192, 192, 192), QT_TRANSLATE_NOOP("CColourPopup", "Light grey")},
    {colourFromRgb(255, 228, 225), QT_TRANSLATE_NOOP("CColourPopup", "Rose")},
    {colourFromRgb(210, 180, 140), QT_TRANSLATE_NOOP("CColourPopup", "Tan")},
    {colourFromRgb(255, 255, 224), QT_TRANSLATE_NOOP("CColourPopup", "Light yellow")},
    {colourFromRgb(152, 251, 152), QT_TRANSLATE_NOOP("CColourPopup", "Pale green ")},
    {colourFromRgb(175, 238, 238), QT_TRANSLATE_NOOP("CColourPopup", "Pale turquoise")},
    {colourFromRgb(104, 131, 139), QT_TRANSLATE_NOOP("CColourPopup", "Pale blue")},
    {colourFromRgb(230, 230, 250), QT_TRANSLATE_NOOP("CColourPopup", "Lavender")},
    {colourFromRgb(255, 255, 255), QT_TRANSLATE_NOOP("CColourPopup", "White")},
}};

constexpr int LastCell = CColourPopup::ColourCount - 1;
// Where the mouse is over no entry at all; unlike NoEntry it leaves the
// highlight where it is.
constexpr int OutsideEntries = -4;

}  // namespace

const CColourPopup::NamedColour& CColourPopup::tableColour(int index)
{
    return colourTable.at(std::size_t(index));
}

CColourPopup::CColourPopup(QWidget* owner, ColourRef colour, const QString& automaticText,
                           const QString& moreColoursText)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint)
    , m_automaticText(automaticText)
    , m_moreColoursText(moreColoursText)
    , m_initialColour(colour)
    , m_selectedColour(colour)
{
    m_margin = EdgeWidth;
    // A cell spends m_margin + 1 on each side of its swatch, so the floor of 2 * m_margin + 7
    // leaves at least 5 pixels of colour. With a margin of 2 the floor is 11, 18 wins, and the
    // swatch is 12 wide.
    m_boxSize = std::max(18, 2 * m_margin + 7);
    // Has to precede layOut(), which measures the texts with this font.
    setFont(QApplication::font("QMessageBox"));
    // Without tracking, Qt sends move events only while a button is held, and the highlight would
    // not follow the mouse.
    setMouseTracking(true);
    layOut(owner);
    m_chosen = findChosen();
}

CColourPopup::~CColourPopup()
{
    // Destruction is never a choice: nothing is reported from here on.
    m_ended = true;
}

// Example with a margin of 2, 18-pixel boxes, a font height of 15 and two short texts: the bare
// grid needs 148 by 94. textHeight is 15 + 8 + 2 = 25, so each text entry adds 31. The automatic
// entry covers y 2 to 29, the cells 31 to 121, the bottom entry 125 to 152, and the popup is 156
// high.
void CColourPopup::layOut(QWidget* owner)
{
    const int m = m_margin;
    const int box = m_boxSize;

    int textWidth = 0;
    int textHeight = 0;
    const QFontMetrics metrics(font());
    // Both texts feed one width and one height, so the two entries come out equal in size and the
    // width no longer changes once m_automaticRect has been set from it.
    for (const QString* text : {&m_automaticText, &m_moreColoursText}) {
        if (text->isEmpty())
            continue;
        textWidth = std::max(textWidth, metrics.horizontalAdvance(*text) + 2 * m);
        textHeight = std::max(textHeight, metrics.height() + 4 * m + 2);
    }

    int width = Columns * box + 2 * m;
    int height = Rows * box + 2 * m;
    if (hasAutomaticEntry()) {
        width = std::max(width, textWidth);
        m_automaticRect = rectFromEdges(m, m, width - m, 2 * m + textHeight);
        height += textHeight + 3 * m;
    }
    if (hasMoreColoursEntry()) {
        width = std::max(width, textWidth);
        m_moreColoursRect = rectFromEdges(m, height, width - m, height + m + textHeight);
        height += textHeight + 3 * m;
    }
    setFixedSize(width, height);

    // Under the owner's bottom-left corner, kept on its screen; with no room
    // below, it flips to sit just above the owner.
    const int ownerHeight = owner ? owner->height() : 0;
    QPoint pos = owner ? owner->mapToGlobal(QPoint(0, ownerHeight)) : QPoint();
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        if (pos.x() + width > rightOf(area))
            pos.rx() -= pos.x() + width - rightOf(area);
        // Tested after the right edge, so a popup wider than the screen keeps its left side
        // visible.
        if (pos.x() < area.x())
            pos.setX(area.x());
        // pos.y() is the owner's bottom edge, so going above it takes both heights. With the
        // bottom at 1000, an owner 24 high and a popup 156 high, the popup moves to 820 and ends
        // at 976, the owner's top.
        if (pos.y() + height > bottomOf(area))
            pos.ry() -= height + ownerHeight;
    }
    move(pos);
}

// Decides only which entry is drawn as chosen; m_current stays NoEntry until the first move or
// key. A colour that is not in the table counts as the bottom entry's, if there is one.
int CColourPopup::findChosen() const
{
    if (m_initialColour == COLOUR_AUTOMATIC && hasAutomaticEntry())
        return AutomaticEntry;
    for (int i = 0; i < ColourCount; ++i) {
        if (colourTable[std::size_t(i)].colour == m_initialColour)
            return i;
    }
    return hasMoreColoursEntry() ? MoreColoursEntry : NoEntry;
}

// With a margin of 2 and 18-pixel boxes, cell 10 is column 2, row 1, at (38, 20); an automatic
// entry 27 high pushes it down by 29 to y 49.
QRect CColourPopup::cellRect(int index) const
{
    const int column = index % Columns;
    const int row = index / Columns;
    int top = row * m_boxSize + m_margin;
    if (hasAutomaticEntry())
        top += m_automaticRect.height() + m_margin;
    return QRect(column * m_boxSize + m_margin, top, m_boxSize, m_boxSize);
}

QRect CColourPopup::entryRect(int entry) const
{
    if (entry >= 0 && entry < ColourCount)
        return cellRect(entry);
    if (entry == AutomaticEntry)
        return m_automaticRect;
    if (entry == MoreColoursEntry)
        return m_moreColoursRect;
    return {};
}

// The hit areas of the text entries and the top of each cell's area sit one
// margin up and left of what is drawn; the layout has always measured them
// so, and a margin is a small fraction of every target.
int CColourPopup::entryAt(QPoint pos) const
{
    const QPoint shifted(pos.x() - m_margin, pos.y() - m_margin);
    if (hasMoreColoursEntry() && m_moreColoursRect.contains(shifted))
        return MoreColoursEntry;
    if (hasAutomaticEntry() && m_automaticRect.contains(shifted))
        return AutomaticEntry;

    int x = shifted.x();
    int y = shifted.y();
    if (hasAutomaticEntry())
        y -= m_automaticRect.height();
    // Division truncates towards zero: without this a strip left of and above
    // the grid would count as column or row 0.
    if (x < 0 || y < 0)
        return OutsideEntries;
    const int row = y / m_boxSize;
    const int column = x / m_boxSize;
    // With that same layout and the automatic entry present, the point (40, 50) becomes x = 38 and
    // y = 48 - 27 = 21, so column 2, row 1 and index 10.
    const int index = row * Columns + column;
    // The column needs its own test: a point right of the grid gives column 8, which in row 0
    // would otherwise read as cell 8, the first of row 1.
    if (row < Rows && column < Columns && index < ColourCount)
        return index;
    return OutsideEntries;
}

// `key` is one of the four arrow keys.
int CColourPopup::entryAfterKey(int key) const
{
    // Forwards the ring is cells 0 to 39, the bottom entry, the automatic entry, then 0 again;
    // Left runs it backwards, and an entry that is left out is skipped. Up and Down move eight
    // cells and leave the grid when that would pass an end: Up from 3 goes to the automatic entry,
    // Down from 35 to the bottom one. With no highlight yet, a key acts as if at the edge of the
    // grid.
    const bool hasAutomatic = hasAutomaticEntry();
    const bool hasMore = hasMoreColoursEntry();
    int current = m_current;
    if ((current == AutomaticEntry && !hasAutomatic) || (current == MoreColoursEntry && !hasMore))
        current = NoEntry;
    const bool onCell = current >= 0;

    // Left and Up step backwards through the grid, Right and Down forwards;
    // past either end, and from the text entries, the highlight goes round
    // through the text entries that exist.
    const int step = (key == Qt::Key_Left || key == Qt::Key_Right) ? 1 : Columns;
    if (key == Qt::Key_Left || key == Qt::Key_Up) {
        if (onCell && current - step >= 0)
            return current - step;
        if (current == AutomaticEntry)
            return hasMore ? MoreColoursEntry : LastCell;
        if (current == MoreColoursEntry)
            return LastCell;
        return hasAutomatic ? AutomaticEntry : hasMore ? MoreColoursEntry : LastCell;
    }
    if (onCell && current + step < ColourCount)
        return current + step;
    if (current == AutomaticEntry)
        return 0;
    if (current == MoreColoursEntry)
        return hasAutomatic ? AutomaticEntry : 0;
    return hasMore ? MoreColoursEntry : hasAutomatic ? AutomaticEntry : 0;
}

// The entry has to be a cell or one of the two text entries, since anything else would index
// outside the table; both callers see to that. The highlight is stored before selChange goes out,
// so a slot reading current() gets the new entry.
void CColourPopup::changeSelection(int entry)
{
    if (m_current != NoEntry)
        update(entryRect(m_current));
    m_current = entry;
    update(entryRect(m_current));

    // m_selectedColour stays as it was until the dialog is accepted.
    if (entry == MoreColoursEntry) {
        // The dialog decides the colour; until then the opening colour stands.
        emit selChange(m_initialColour);
        return;
    }
    m_selectedColour = entry == AutomaticEntry ? COLOUR_AUTOMATIC : colourTable[std::size_t(entry)].colour;
    emit selChange(m_selectedColour);
}

// Mouse, keyboard and hideEvent() all end the choice here. Accepting with nothing highlighted
// reports the opening colour, since m_selectedColour starts out as that.
void CColourPopup::endSelection(bool ok)
{
    if (m_ended)
        return;
    // Set before hide(), which leads straight into hideEvent(); that would otherwise cancel a
    // choice being accepted.
    m_ended = true;
    // Hiding gives up the popup's hold on mouse and keyboard, which the
    // colour dialog needs.
    hide();

    if (ok && m_current == MoreColoursEntry) {
        m_childDialogOpen = true;
        const QPointer<CColourPopup> self(this);
        QWidget* dialogParent = parentWidget() ? parentWidget()->window() : nullptr;
        const QPointer<QColorDialog> dialog = new QColorDialog(colourToQColor(m_initialColour), dialogParent);
        const int result = dialog->exec();
        // The owner, and with it this popup and the dialog, may have gone
        // while the dialog was up.
        if (!self)
            return;
        // The dialog can also go alone, together with the window it belongs to; that counts as a
        // cancel, and deleting the null pointer does nothing.
        ok = dialog && result == QDialog::Accepted;
        if (ok)
            m_selectedColour = colourFromQColor(dialog->selectedColor());
        delete dialog.data();
        m_childDialogOpen = false;
    }
    if (!ok)
        m_selectedColour = m_initialColour;

    if (ok)
        emit selEndOk(m_selectedColour);
    else
        emit selEndCancel(m_selectedColour);
    // Deferred because the caller is normally one of this popup's own event handlers, which still
    // has to return.
    deleteLater();
}

void CColourPopup::cancel()
{
    endSelection(false);
}

bool CColourPopup::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        for (int i = 0; i < ColourCount; ++i) {
            const QRect cell = cellRect(i);
            if (cell.contains(help->pos())) {
                QToolTip::showText(help->globalPos(),
                                   QCoreApplication::translate("CColourPopup", colourTable[std::size_t(i)].name),
                                   this, cell);
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void CColourPopup::mouseMoveEvent(QMouseEvent* event)
{
    const int entry = entryAt(event->position().toPoint());
    // Moves within one entry stop here, so selChange comes once per change and not for each pixel.
    // Over a gap the last highlight stays and can still be chosen.
    if (entry != OutsideEntries && entry != m_current)
        changeSelection(entry);
}

void CColourPopup::mousePressEvent(QMouseEvent* event)
{
    // The release decides; Qt's default would close the popup on a press
    // outside it without a word to the owner.
    event->accept();
}

void CColourPopup::mouseReleaseEvent(QMouseEvent* event)
{
    // Compared in screen coordinates. A point in a gap counts as inside too: what is accepted is
    // the entry highlighted last.
    if (frameGeometry().contains(event->globalPosition().toPoint()))
        endSelection(true);
    else
        cancel();
}

void CColourPopup::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        endSelection(true);
        return;
    case Qt::Key_Escape:
        cancel();
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        changeSelection(entryAfterKey(event->key()));
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CColourPopup::hideEvent(QHideEvent* event)
{
    // Whoever closes the popup (the application losing activation, a parent
    // window going away) abandons the choice; while the colour dialog is up
    // the popup is hidden on purpose.
    if (!m_ended && !m_childDialogOpen)
        cancel();
    QWidget::hideEvent(event);
}

void CColourPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    if (hasAutomaticEntry())
        paintTextEntry(painter, AutomaticEntry);
    for (int i = 0; i < ColourCount; ++i)
        paintCell(painter, i);
    if (hasMoreColoursEntry())
        paintTextEntry(painter, MoreColoursEntry);
    // Drawn last so that no entry's background can cover the frame.
    drawEdge(painter, rect(), Raised, AllSides, palette());
}

void CColourPopup::paintCell(QPainter& painter, int index) const
{
    const QPalette& pal = palette();
    const QRect cell = cellRect(index);
    const bool isCurrent = index == m_current;
    const bool isChosen = index == m_chosen;

    // The highlight wins over the chosen mark: a highlighted cell is raised on the plain button
    // colour even if it is also the chosen one, which otherwise looks sunken on a light ground.
    painter.fillRect(cell, pal.color(isChosen && !isCurrent ? QPalette::Light : QPalette::Button));
    if (isCurrent)
        drawEdge(painter, cell, RaisedInner, AllSides, pal);
    else if (isChosen)
        drawEdge(painter, cell, SunkenOuter, AllSides, pal);

    const int inset = m_margin + 1;
    const QRect swatch = cell.adjusted(inset, inset, -inset, -inset);
    painter.fillRect(swatch, colourToQColor(colourTable[std::size_t(index)].colour));
    painter.setPen(pal.color(QPalette::Dark));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}

void CColourPopup::paintTextEntry(QPainter& painter, int entry) const
{
    const QPalette& pal = palette();
    const bool isCurrent = entry == m_current;
    const bool isChosen = entry == m_chosen;
    const int m = m_margin;

    QRect area;
    const QString* text = nullptr;
    if (entry == AutomaticEntry) {
        area = m_automaticRect;
        text = &m_automaticText;
        painter.fillRect(area, pal.color(QPalette::Button));
    } else {
        const QRect& full = m_moreColoursRect;
        // The top 2 * m of the rectangle belongs to the separator. For y 125 to 152 and a margin
        // of 2, the dark line is at 125, the light one at 126, and the text area runs from 129 to
        // 152.
        area = rectFromEdges(full.x(), full.y() + 2 * m, rightOf(full), bottomOf(full));
        text = &m_moreColoursText;
        painter.fillRect(area, pal.color(QPalette::Button));
        const int lineLeft = full.x() + 2 * m;
        const int lineWidth = full.width() - 4 * m;
        painter.fillRect(lineLeft, full.y(), lineWidth, 1, pal.color(QPalette::Dark));
        painter.fillRect(lineLeft, full.y() + 1, lineWidth, 1, pal.color(QPalette::Light));
    }

    const QRect inner = area.adjusted(1, 1, -1, -1);
    painter.fillRect(inner, pal.color(isChosen && !isCurrent ? QPalette::Midlight : QPalette::Button));
    if (entry == AutomaticEntry) {
        painter.setPen(pal.color(QPalette::Dark));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(inner.adjusted(2 * m, 2 * m, -2 * m - 1, -2 * m - 1));
    }
    if (isCurrent)
        drawEdge(painter, inner, RaisedInner, AllSides, pal);
    else if (isChosen)
        drawEdge(painter, inner, SunkenOuter, AllSides, pal);

    painter.setPen(pal.color(QPalette::ButtonText));
    painter.setFont(font());
    // The text goes on after the fills, which would cover it, and in the font layOut() measured,
    // so it fits the width reserved for it.
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, *text);
}
