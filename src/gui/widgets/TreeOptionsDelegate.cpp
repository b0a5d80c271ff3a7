/*
 * Builds the tree's in-place editors and moves text between them and the value column.
 * createEditor makes a CTreeOptionsEdit for number rows and a CTreeOptionsCombo for option rows,
 * reading the kind, choices and drop-down width from the label column's item data. setEditorData
 * fills the editor from the value cell's display text, and setModelData writes it back. A picked
 * choice is committed and closed at once through OnChoicePicked. Rows are never shorter than
 * kItemHeight.
 */
#include "widgets/TreeOptionsDelegate.h"

#include "widgets/TreeOptionsCombo.h"
#include "widgets/TreeOptionsCtrl.h"
#include "widgets/TreeOptionsEdit.h"

#include <algorithm>

namespace kestrova::gui {
namespace {

// The kind is stored only on the label column, so an index from either column is moved there
// first; an item without kind data reads as 0, which is Group.
TreeOptionKind KindAt(const QModelIndex& index) {
    return static_cast<TreeOptionKind>(index.siblingAtColumn(CTreeOptionsCtrl::kLabelColumn)
                                           .data(CTreeOptionsCtrl::kKindRole)
                                           .toInt());
}

} // namespace

CTreeOptionsDelegate::CTreeOptionsDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QSize CTreeOptionsDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Taller only when the desktop font needs it.
    size.setHeight(std::max(CTreeOptionsCtrl::kItemHeight, size.height()));
    return size;
}

QWidget* CTreeOptionsDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                            const QModelIndex& index) const {
    // Only the value column is edited; returning nullptr for a label click means no editor opens.
    if (index.column() != CTreeOptionsCtrl::kValueColumn) {
        return nullptr;
    }
    const QModelIndex label = index.siblingAtColumn(CTreeOptionsCtrl::kLabelColumn);
    // Group, Text, CheckBox and ButtonGroup rows reach the default case and get no editor.
    switch (KindAt(index)) {
    case TreeOptionKind::Number:
        return new CTreeOptionsEdit(parent);
    case TreeOptionKind::Option: {
        auto* combo =
            new CTreeOptionsCombo(label.data(CTreeOptionsCtrl::kChoicesRole).toStringList(),
                                  label.data(CTreeOptionsCtrl::kDropDownWidthRole).toInt(), parent);
        // A choice counts as soon as it is picked, like a click on a check box.
        connect(combo, &QComboBox::activated, this, &CTreeOptionsDelegate::OnChoicePicked);
        return combo;
    }
    default:
        return nullptr;
    }
}

void CTreeOptionsDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QString value = index.data(Qt::DisplayRole).toString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // "---" and an empty value match no choice: the list then opens with none chosen.
        QStringList choices;
        // The choices are gathered into a list so that indexOf finds an exact match; for example,
        // value "7" with choices {"5", "7"} gives index 1.
        for (int i = 0; i < combo->count(); ++i) {
            choices << combo->itemText(i);
        }
        combo->setCurrentIndex(static_cast<int>(choices.indexOf(value)));
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(value);
        // The text starts selected so that typing replaces the value.
        edit->selectAll();
    }
}

void CTreeOptionsDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                        const QModelIndex& index) const {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // Closing the list without a choice keeps what the item showed.
        if (combo->currentIndex() >= 0) {
            model->setData(index, combo->currentText(), Qt::DisplayRole);
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        // The typed text is stored as it stands, with no check that it is a number.
        model->setData(index, edit->text(), Qt::DisplayRole);
    }
}

// commitData runs setModelData while the combo still holds the picked choice; only then does
// closeEditor let the view remove the editor.
void CTreeOptionsDelegate::OnChoicePicked() {
    if (auto* combo = qobject_cast<QWidget*>(sender())) {
        emit commitData(combo);
        emit closeEditor(combo);
    }
}

void CTreeOptionsDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                const QModelIndex&) const {
    // The editor covers exactly the value cell.
    editor->setGeometry(option.rect);
}

} // namespace kestrova::gui
