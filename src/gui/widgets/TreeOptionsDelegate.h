// Draws the property tree's rows at their fixed height and makes its in-place editors: a text
// edit for numbers and a drop-down list for choices, both in the value column.
#pragma once

#include <QStyledItemDelegate>

namespace kestrova::gui {

class CTreeOptionsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CTreeOptionsDelegate(QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    void OnChoicePicked();
};

} // namespace kestrova::gui
