/*
 * Keeps a list of names with optional pictures and paints the rows itself. addItem stores both as
 * item data under the roles in OwnerDrawListBox, and the delegate set in the constructor reads
 * them back through the model index, so the two sides share nothing but the roles and the layout
 * constants.
 */
#include "OwnerDrawListBox.h"

#include <QPainter>

OwnerDrawListBox::OwnerDrawListBox(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new OwnerDrawItemDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lets the view take one row's size for the rest, which holds because sizeHint gives each row
    // the same RowHeight.
    setUniformItemSizes(true);
}

int OwnerDrawListBox::addItem(const QString& name, const QImage& thumbnail)
{
    auto* item = new QListWidgetItem(this);
    item->setData(NameRole, name);
    // The role stays unset for a null image, which is how paint knows to skip the picture.
    if (!thumbnail.isNull())
        item->setData(ThumbnailRole, thumbnail);
    return row(item);
}

QString OwnerDrawListBox::itemName(int index) const
{
    const QListWidgetItem* entry = item(index);
    return entry ? entry->data(NameRole).toString() : QString();
}

void OwnerDrawItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    painter->save();
    const QRect rect = option.rect;
    const QPalette& palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(rect, selected ? palette.highlight() : palette.base());
    painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());

    const QRect nameRect(rect.left() + OwnerDrawListBox::NameIndent, rect.top(),
                         std::max(0, rect.width() - OwnerDrawListBox::NameIndent), rect.height());
    painter->setFont(option.font);
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(OwnerDrawListBox::NameRole).toString());

    const QVariant thumbnail = index.data(OwnerDrawListBox::ThumbnailRole);
    if (thumbnail.isValid()) {
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        // A 64-pixel thumbnail leaves 5 pixels above and 5 below in the 74-pixel row.
        painter->drawImage(QPoint(rect.left() + 1, rect.top() + 5), thumbnail.value<QImage>());
    }

    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(QColor(255, 0, 0), 1));
        painter->setBrush(Qt::NoBrush);
        // A one-pixel outline covers one pixel more than its rectangle each way, so it is shrunk
        // to stay inside the row.
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

QSize OwnerDrawItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), OwnerDrawListBox::RowHeight};
}
