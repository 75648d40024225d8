/*
 * Paints a link and handles the mouse over it. The first paint fixes the font, the first hit test
 * after that measures the text in it, and both the cursor shape and the click depend on that hit
 * test.
 */
#include "CHyperlinkStatic.h"

#include "platform/Url.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

CHyperlinkStatic::CHyperlinkStatic(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
{
    // Without tracking, moves would arrive only while a button is held down, and the cursor could
    // not follow a plain hover.
    setMouseTracking(true);
}

QFont CHyperlinkStatic::underlinedParentFont() const
{
    QFont font = parentWidget() ? parentWidget()->font() : this->font();
    font.setUnderline(true);
    return font;
}

QSize CHyperlinkStatic::sizeHint() const
{
    const QFontMetrics metrics(underlinedParentFont());
    return {metrics.horizontalAdvance(m_text), metrics.height()};
}

void CHyperlinkStatic::paintEvent(QPaintEvent*)
{
    if (!m_fontMade) {
        m_linkFont = underlinedParentFont();
        m_fontMade = true;
    }
    QPainter painter(this);
    painter.setFont(m_linkFont);
    painter.setPen(QColor(0, 0, 255));
    const QFontMetrics metrics(m_linkFont);
    // The y given to drawText is the baseline; using the ascent puts the text's top at 0, where
    // hitsText expects it.
    painter.drawText(0, metrics.ascent(), m_text);
}

void CHyperlinkStatic::measure()
{
    if (m_extentMeasured || !m_fontMade)
        return;
    const QFontMetrics metrics(m_linkFont);
    m_textWidth = metrics.horizontalAdvance(m_text);
    m_textHeight = metrics.height();
    m_extentMeasured = true;
}

bool CHyperlinkStatic::hitsText(const QPoint& point)
{
    measure();
    // The far edges are excluded: a text 80 wide is hit from x 0 to 79, and a width still at 0
    // matches nothing.
    return point.x() >= 0 && point.x() < m_textWidth && point.y() >= 0 && point.y() < m_textHeight;
}

void CHyperlinkStatic::mouseMoveEvent(QMouseEvent* event)
{
    // The first move only starts watching for the leave; the cursor follows
    // from the next one on.
    if (!m_trackingLeave)
        m_trackingLeave = true;
    else
        setCursor(hitsText(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void CHyperlinkStatic::leaveEvent(QEvent* event)
{
    m_trackingLeave = false;
    setCursor(Qt::ArrowCursor);
    QWidget::leaveEvent(event);
}

void CHyperlinkStatic::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && hitsText(event->position().toPoint()))
        platform::openUrl(m_link.toStdString());
    QWidget::mousePressEvent(event);
}
