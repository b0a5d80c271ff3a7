// A property tree: groups, read-only texts, number and choice values edited in place, check boxes
// and groups that carry a button. Labels sit in the first column, values in the second.
#pragma once

#include <QStringList>
#include <QTreeWidget>

namespace kestrova::gui {

enum class TreeOptionKind { Group, Text, Number, Option, CheckBox, ButtonGroup };

class CTreeOptionsCtrl : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kItemHeight = 21;
    static constexpr int kLabelColumn = 0;
    static constexpr int kValueColumn = 1;
    // Item data of the label column; roles from kFirstFreeRole on are the owner's.
    static constexpr int kKindRole = Qt::UserRole + 1;
    static constexpr int kChoicesRole = Qt::UserRole + 2;
    static constexpr int kDropDownWidthRole = Qt::UserRole + 3;
    static constexpr int kButtonCodeRole = Qt::UserRole + 4;
    static constexpr int kShownCheckRole = Qt::UserRole + 5; // the state last set or seen
    static constexpr int kFirstFreeRole = Qt::UserRole + 16;

    explicit CTreeOptionsCtrl(QWidget* parent = nullptr);

    // Each appends to the children of parent, or to the top level when parent is null.
    QTreeWidgetItem* InsertGroup(QTreeWidgetItem* parent, const QString& text, const QIcon& icon);
    // One text across both columns.
    QTreeWidgetItem* InsertText(QTreeWidgetItem* parent, const QString& text, const QIcon& icon);
    QTreeWidgetItem* InsertNumber(QTreeWidgetItem* parent, const QString& label, const QIcon& icon,
                                  const QString& value);
    // shown: the text in the value column, one of the choices or not.
    QTreeWidgetItem* InsertOption(QTreeWidgetItem* parent, const QString& label, const QIcon& icon,
                                  const QStringList& choices, int dropDownWidth,
                                  const QString& shown);
    QTreeWidgetItem* InsertCheckBox(QTreeWidgetItem* parent, const QString& label, bool checked);
    // A group whose value column holds a button; pressing it emits ButtonPressed(code).
    QTreeWidgetItem* InsertButtonGroup(QTreeWidgetItem* parent, const QString& text,
                                       const QIcon& icon, int code, const QString& buttonToolTip);

    static TreeOptionKind KindOf(const QTreeWidgetItem* item);

    // Number and option items. Setting a value is not an edit: ValueEdited stays quiet.
    QString ValueText(const QTreeWidgetItem* item) const;
    void SetValueText(QTreeWidgetItem* item, const QString& text);
    void SetLabelText(QTreeWidgetItem* item, const QString& text);
    bool IsChecked(const QTreeWidgetItem* item) const;
    void SetChecked(QTreeWidgetItem* item, bool checked);
    // Data and tips of the owner's own; neither is an edit.
    void SetItemData(QTreeWidgetItem* item, int role, const QVariant& value);
    void SetToolTip(QTreeWidgetItem* item, const QString& text);

    // Opens the in-place editor of a number or option item; false for other items.
    bool EditValue(QTreeWidgetItem* item);
    // An open editor hands its text to the item and closes, as when it loses the focus.
    void CommitEdit();
    // Every item below the top-level items, children before their parents; the top-level items
    // keep their state.
    void ExpandBelowTopLevel();
    void CollapseBelowTopLevel();
    // Makes the label column as wide as its widest label, collapsed items included, so opening
    // a group never moves the values; never narrower than reserved.
    void FitLabelColumn();
    // The width of a label at this depth (0: top level), with an icon or a check box.
    int LabelWidthAt(const QString& label, int depth, bool withIcon, bool withCheckBox);
    // The width of a value text in the value column.
    int ValueWidth(const QString& value) const;
    // Room that every possible item gets whatever the tree holds now: the tree stays at least
    // wide enough for both columns.
    void ReserveRoom(int labelWidth, int valueWidth);

signals:
    // The user changed a value text, picked a choice or toggled a check box.
    void ValueEdited(QTreeWidgetItem* item);
    void ButtonPressed(int code);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    QTreeWidgetItem* NewItem(QTreeWidgetItem* parent, TreeOptionKind kind, const QString& label,
                             const QIcon& icon);
    void SetExpandedBelowTopLevel(bool expanded);
    void OnItemChanged(QTreeWidgetItem* item, int column);
    int LabelWidth(QTreeWidgetItem* item, int depth);
    int LabelGap() const;

    // Changes made by the program, not the user, while above zero.
    int m_quiet = 0;
    int m_reservedLabelWidth = 0;
};

} // namespace kestrova::gui
