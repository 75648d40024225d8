#pragma once
// A text that is a web link: drawn blue and underlined in its parent's font,
// a hand cursor over the text, and a left click on the text opens the link
// through the desktop's URL handler (platform::openUrl). Only the text
// itself is live, not the rest of the control, and nothing is live before
// the control has been painted once (the text's extent is measured in the
// font made at the first paint).

#include <QCursor>
#include <QFont>
#include <QString>
#include <QWidget>

class CHyperlinkStatic : public QWidget {
    Q_OBJECT

public:
    explicit CHyperlinkStatic(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    QString link() const { return m_link; }
    void setLink(const QString& link) { m_link = link; }

    // Whether a point of the control lies on the text (false before the
    // first paint).
    bool hitsText(const QPoint& point);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QFont underlinedParentFont() const;
    void measure();

    QString m_text;
    QString m_link;
    QFont m_linkFont;
    int m_textWidth = 0;
    int m_textHeight = 0;
    bool m_fontMade = false;
    bool m_trackingLeave = false;
    bool m_extentMeasured = false;
};
