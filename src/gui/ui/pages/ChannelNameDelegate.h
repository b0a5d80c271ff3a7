// The first column of the Controller List: when a row name is wider than its cell, the link path
// gives way (in its middle) so the device id, model and channel stay readable. The full name is
// the cell's tooltip.
#pragma once

#include <QStyledItemDelegate>

class QFontMetrics;

namespace kestrova::gui {

class CChannelNameDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The text the cell shows at the view's present column width.
    QString ShownText(const QModelIndex& index) const;

    // The name shortened to `width` pixels: the link path first, the rest only when even that
    // does not fit.
    static QString Shortened(const QString& name, const QFontMetrics& metrics, int width);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace kestrova::gui
