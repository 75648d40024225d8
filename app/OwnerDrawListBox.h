#pragma once
// A list of named thumbnails, one 74-pixel row each: the thumbnail (64 x 64
// with alpha) at the left, the name 70 pixels in. Rows carry their name and
// picture as item data; the entry's own text stays empty so the view never
// draws it a second time.

#include <QImage>
#include <QListWidget>
#include <QStyledItemDelegate>

class OwnerDrawListBox : public QListWidget {
    Q_OBJECT

public:
    static constexpr int RowHeight = 74;
    static constexpr int NameIndent = 70;
    static constexpr int NameRole = Qt::UserRole;
    static constexpr int ThumbnailRole = Qt::UserRole + 1;

    explicit OwnerDrawListBox(QWidget* parent = nullptr);

    // Appends a row; a null image shows the name only. Returns its index.
    int addItem(const QString& name, const QImage& thumbnail);
    QString itemName(int index) const;
};

// Draws one row as the list box shows it; public so the layout can be
// checked on its own.
class OwnerDrawItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
