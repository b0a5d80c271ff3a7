/*
 * Mirrors one ConfigTree in a property tree. Rebuild creates one widget item per model item in id
 * order, records it in m_items by id, and stores the id on the item under kIdRole so that edits
 * can be traced back. An edit arrives through ValueEdited, goes to the model as text, a choice
 * position or a check state, and the item is then shown again from the model. ShowValues updates
 * the existing items in place and only works on the items made by the last Rebuild; column room is
 * reserved once, at construction, from the row table.
 */
#include "config/TreeOptionsCtrlEx.h"

#include "config/ConfigTreeIcons.h"

#include <algorithm>

namespace kestrova::gui {
namespace {

QString FromStd(const std::string& text) {
    return QString::fromStdString(text);
}

// Keeps the order of the option list.
QStringList ChoicesOf(const OptionList& list) {
    QStringList choices;
    for (std::string_view choice : list.choices) {
        choices << QString::fromUtf8(choice.data(), static_cast<qsizetype>(choice.size()));
    }
    return choices;
}

} // namespace

// The icon strip is built once, and the rows are used only to size the columns. ButtonPressed is
// passed on unchanged as CalibrationRequested.
CTreeOptionsCtrlEx::CTreeOptionsCtrlEx(ConfigTree& tree, std::span<const ConfigItemRow> rows,
                                       QWidget* parent)
    : CTreeOptionsCtrl(parent), m_tree(tree), m_icons(ConfigTreeIconStrip()) {
    ReserveRoomFor(rows);
    connect(this, &CTreeOptionsCtrl::ValueEdited, this, &CTreeOptionsCtrlEx::OnValueEdited);
    connect(this, &CTreeOptionsCtrl::ButtonPressed, this,
            &CTreeOptionsCtrlEx::CalibrationRequested);
}

// Group rows are skipped. The value column starts wide enough for "-2147483648" and grows for any
// longer choice text; a label such as "Input %d" is measured as "Input 32".
void CTreeOptionsCtrlEx::ReserveRoomFor(std::span<const ConfigItemRow> rows) {
    int labels = 0;
    // Room for any 32-bit number; floats of the trees' formats are no wider in practice.
    int values = ValueWidth(QStringLiteral("-2147483648"));
    for (const ConfigItemRow& row : rows) {
        if (row.kind == ConfigItemKind::Group) {
            continue;
        }
        // Numbered labels at their widest.
        const QString label =
            QString::fromUtf8(row.text.data(), static_cast<qsizetype>(row.text.size()))
                .replace(QStringLiteral("%d"), QStringLiteral("32"));
        const bool checkBox = row.kind == ConfigItemKind::CheckBox;
        labels = std::max(labels, LabelWidthAt(label, row.depth, !checkBox, checkBox));
        // Only rows with an option list add to the value width.
        if (row.list != nullptr) {
            for (const QString& choice : ChoicesOf(*row.list)) {
                values = std::max(values, ValueWidth(choice));
            }
        }
    }
    ReserveRoom(labels, values);
}

// Updates are suspended so that the widget does not repaint after each insertion. m_items is
// refilled with nulls and then filled in id order, so ItemOf(parent) finds a parent only if its id
// is lower; a parent with a higher id would still be null, and its child would be placed at the
// top level.
void CTreeOptionsCtrlEx::Rebuild() {
    setUpdatesEnabled(false);
    clear();
    m_items.assign(static_cast<size_t>(m_tree.Size()), nullptr);
    // Items come in display order, every parent before its children.
    for (ConfigItemId id = 0; id < m_tree.Size(); ++id) {
        const ConfigItemId parent = m_tree.Item(id).parent;
        m_items[static_cast<size_t>(id)] =
            InsertItem(id, parent == kNoItem ? nullptr : ItemOf(parent));
    }
    // A root with no item, for example in an empty model, is simply not expanded.
    if (QTreeWidgetItem* top = ItemOf(m_tree.Root())) {
        top->setExpanded(true);
    }
    FitLabelColumn();
    setUpdatesEnabled(true);
}

// An icon number outside the strip gives an empty icon: with 25 icons, 25 or -1 shows nothing.
// Check boxes never get an icon, and read-only text shows the model's display text instead of the
// label.
QTreeWidgetItem* CTreeOptionsCtrlEx::InsertItem(ConfigItemId id, QTreeWidgetItem* parent) {
    const ConfigItem& item = m_tree.Item(id);
    const QIcon icon = item.icon >= 0 && item.icon < static_cast<int>(m_icons.size())
                           ? m_icons[static_cast<size_t>(item.icon)]
                           : QIcon();
    const QString label = FromStd(item.text);
    QTreeWidgetItem* inserted = nullptr;
    switch (item.kind) {
    case ConfigItemKind::Group:
        inserted = InsertGroup(parent, label, icon);
        break;
    case ConfigItemKind::ReadOnlyText:
        inserted = InsertText(parent, FromStd(m_tree.DisplayText(id)), icon);
        break;
    case ConfigItemKind::Number:
        inserted = InsertNumber(parent, label, icon, FromStd(item.value));
        break;
    case ConfigItemKind::Option:
        inserted = InsertOption(parent, label, icon, ChoicesOf(*item.list),
                                item.list->dropDownWidth, FromStd(item.value));
        break;
    case ConfigItemKind::CheckBox:
        inserted = InsertCheckBox(parent, label, item.checked);
        break;
    case ConfigItemKind::CalibrationGroup:
        inserted =
            InsertButtonGroup(parent, label, icon, item.channelCode, tr("Calibrate this input"));
        break;
    }
    // IdOf reads this id back from the label column when an edit arrives.
    SetItemData(inserted, kIdRole, id);
    // Only check boxes mark values the controller did not supply.
    if (item.kind == ConfigItemKind::CheckBox && item.unread) {
        SetToolTip(inserted, tr("Not read from the controller"));
    }
    return inserted;
}

// Any id outside m_items, whether negative or too large, gives nullptr.
QTreeWidgetItem* CTreeOptionsCtrlEx::ItemOf(ConfigItemId id) const {
    if (id < 0 || id >= static_cast<ConfigItemId>(m_items.size())) {
        return nullptr;
    }
    return m_items[static_cast<size_t>(id)];
}

// A null item, or one without stored id data, gives kNoItem.
ConfigItemId CTreeOptionsCtrlEx::IdOf(const QTreeWidgetItem* item) const {
    const QVariant id = item == nullptr ? QVariant() : item->data(kLabelColumn, kIdRole);
    return id.isValid() ? id.toInt() : kNoItem;
}

// Runs over the items that exist; ShowValue also skips ids that the model no longer has.
void CTreeOptionsCtrlEx::ShowValues() {
    for (ConfigItemId id = 0; id < static_cast<ConfigItemId>(m_items.size()); ++id) {
        ShowValue(id);
    }
}

// Read-only text is written into the label column; a check box's tooltip is cleared once the value
// has been read.
void CTreeOptionsCtrlEx::ShowValue(ConfigItemId id) {
    QTreeWidgetItem* shown = ItemOf(id);
    if (shown == nullptr || id >= m_tree.Size()) {
        return;
    }
    const ConfigItem& item = m_tree.Item(id);
    switch (item.kind) {
    case ConfigItemKind::ReadOnlyText:
        SetLabelText(shown, FromStd(m_tree.DisplayText(id)));
        break;
    case ConfigItemKind::Number:
    case ConfigItemKind::Option:
        SetValueText(shown, FromStd(item.value));
        break;
    case ConfigItemKind::CheckBox:
        SetChecked(shown, item.checked);
        SetToolTip(shown, item.unread ? tr("Not read from the controller") : QString());
        break;
    case ConfigItemKind::Group:
    case ConfigItemKind::CalibrationGroup:
        break;
    }
}

// Items without an id, or with an id beyond the model, are ignored. Option text is turned back
// into a position in the list before the model gets it.
void CTreeOptionsCtrlEx::OnValueEdited(QTreeWidgetItem* edited) {
    const ConfigItemId id = IdOf(edited);
    if (id == kNoItem || id >= m_tree.Size()) {
        return;
    }
    const ConfigItem& item = m_tree.Item(id);
    switch (item.kind) {
    case ConfigItemKind::Number:
        m_tree.SetValueText(id, ValueText(edited).toStdString());
        break;
    case ConfigItemKind::Option:
        m_tree.SetChoice(id, item.list->PositionOfText(ValueText(edited).toStdString()));
        break;
    case ConfigItemKind::CheckBox:
        m_tree.SetChecked(id, IsChecked(edited));
        break;
    default:
        break;
    }
    // The tree shows what the model made of the edit.
    ShowValue(id);
}

} // namespace kestrova::gui
