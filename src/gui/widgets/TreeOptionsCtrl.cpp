/*
 * A two-column property tree. Each item's kind lives in a data role on the label column, along
 * with a choice list and drop-down width for options, and values go in the value column. The
 * Insert functions build items through NewItem, which sets the flags from the kind. Changes made
 * by the program go through setters that hold a QuietScope, so OnItemChanged reports only user
 * changes as ValueEdited: number or option values, and check-box flips. The mouse and edit
 * overrides send an edit on a label to its value. FitLabelColumn measures labels recursively and
 * never narrows the label column below the width set by ReserveRoom.
 */
#include "widgets/TreeOptionsCtrl.h"

#include "widgets/TreeOptionsBrowseButton.h"
#include "widgets/TreeOptionsDelegate.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>

#include <algorithm>

namespace kestrova::gui {
namespace {

// Holds back ValueEdited while the program itself changes items.
class QuietScope {
public:
    // A counter rather than a flag, so scopes may nest and signals come back only when the
    // outermost one ends.
    explicit QuietScope(int& counter) : m_counter(counter) { ++m_counter; }
    ~QuietScope() { --m_counter; }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

private:
    int& m_counter;
};

bool HasValueEditor(TreeOptionKind kind) {
    // Only number and option items get an editor. This test decides their flags, EditValue, the
    // label-to-value redirect and which value changes are reported.
    return kind == TreeOptionKind::Number || kind == TreeOptionKind::Option;
}

} // namespace

CTreeOptionsCtrl::CTreeOptionsCtrl(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(2);
    setHeaderHidden(true);
    header()->setStretchLastSection(true);
    header()->setSectionResizeMode(kLabelColumn, QHeaderView::Interactive);
    setItemDelegate(new CTreeOptionsDelegate(this));
    setIconSize(QSize(16, 16));
    // Deep trees: a compact indent leaves the values their room.
    setIndentation(16);
    setUniformRowHeights(true);
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    connect(this, &QTreeWidget::itemChanged, this, &CTreeOptionsCtrl::OnItemChanged);
}

QTreeWidgetItem* CTreeOptionsCtrl::NewItem(QTreeWidgetItem* parent, TreeOptionKind kind,
                                           const QString& label, const QIcon& icon) {
    QuietScope quiet(m_quiet);
    auto* item = new QTreeWidgetItem;
    item->setText(kLabelColumn, label);
    item->setIcon(kLabelColumn, icon);
    // KindOf reads this role back to tell the kinds apart.
    item->setData(kLabelColumn, kKindRole, static_cast<int>(kind));
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (HasValueEditor(kind)) {
        flags |= Qt::ItemIsEditable;
    }
    if (kind == TreeOptionKind::CheckBox) {
        flags |= Qt::ItemIsUserCheckable;
    }
    item->setFlags(flags);
    // A null parent makes the item top-level.
    if (parent != nullptr) {
        parent->addChild(item);
    } else {
        addTopLevelItem(item);
    }
    return item;
}

QTreeWidgetItem* CTreeOptionsCtrl::InsertGroup(QTreeWidgetItem* parent, const QString& text,
                                               const QIcon& icon) {
    QTreeWidgetItem* item = NewItem(parent, TreeOptionKind::Group, text, icon);
    // A group has no value: its text may use the whole row.
    item->setFirstColumnSpanned(true);
    return item;
}

QTreeWidgetItem* CTreeOptionsCtrl::InsertText(QTreeWidgetItem* parent, const QString& text,
                                              const QIcon& icon) {
    QTreeWidgetItem* item = NewItem(parent, TreeOptionKind::Text, text, icon);
    item->setFirstColumnSpanned(true);
    return item;
}

QTreeWidgetItem* CTreeOptionsCtrl::InsertNumber(QTreeWidgetItem* parent, const QString& label,
                                                const QIcon& icon, const QString& value) {
    QTreeWidgetItem* item = NewItem(parent, TreeOptionKind::Number, label, icon);
    SetValueText(item, value);
    return item;
}

QTreeWidgetItem* CTreeOptionsCtrl::InsertOption(QTreeWidgetItem* parent, const QString& label,
                                                const QIcon& icon, const QStringList& choices,
                                                int dropDownWidth, const QString& shown) {
    QTreeWidgetItem* item = NewItem(parent, TreeOptionKind::Option, label, icon);
    // NewItem's scope has already ended, so storing the option's data needs a scope of its own.
    QuietScope quiet(m_quiet);
    item->setData(kLabelColumn, kChoicesRole, choices);
    item->setData(kLabelColumn, kDropDownWidthRole, dropDownWidth);
    item->setText(kValueColumn, shown);
    return item;
}

QTreeWidgetItem* CTreeOptionsCtrl::InsertCheckBox(QTreeWidgetItem* parent, const QString& label,
                                                  bool checked) {
    QTreeWidgetItem* item = NewItem(parent, TreeOptionKind::CheckBox, label, QIcon());
    SetChecked(item, checked);
    return item;
}

QTreeWidgetItem* CTreeOptionsCtrl::InsertButtonGroup(QTreeWidgetItem* parent, const QString& text,
                                                     const QIcon& icon, int code,
                                                     const QString& buttonToolTip) {
    QTreeWidgetItem* item = NewItem(parent, TreeOptionKind::ButtonGroup, text, icon);
    // The code is kept on the item as well as on the button.
    SetItemData(item, kButtonCodeRole, code);
    // The button keeps its own width at the start of the value column.
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* button = new CTreeOptionsBrowseButton(code, holder);
    button->setToolTip(buttonToolTip);
    button->setAccessibleName(buttonToolTip);
    layout->addWidget(button, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    // The tree takes ownership of the holder and shows it in the value cell.
    setItemWidget(item, kValueColumn, holder);
    // A click reaches the owner as ButtonPressed with the group's code.
    connect(button, &CTreeOptionsBrowseButton::Pressed, this, &CTreeOptionsCtrl::ButtonPressed);
    return item;
}

TreeOptionKind CTreeOptionsCtrl::KindOf(const QTreeWidgetItem* item) {
    return static_cast<TreeOptionKind>(item->data(kLabelColumn, kKindRole).toInt());
}

QString CTreeOptionsCtrl::ValueText(const QTreeWidgetItem* item) const {
    return item->text(kValueColumn);
}

void CTreeOptionsCtrl::SetValueText(QTreeWidgetItem* item, const QString& text) {
    QuietScope quiet(m_quiet);
    item->setText(kValueColumn, text);
}

void CTreeOptionsCtrl::SetLabelText(QTreeWidgetItem* item, const QString& text) {
    QuietScope quiet(m_quiet);
    item->setText(kLabelColumn, text);
}

bool CTreeOptionsCtrl::IsChecked(const QTreeWidgetItem* item) const {
    return item->checkState(kLabelColumn) == Qt::Checked;
}

void CTreeOptionsCtrl::SetChecked(QTreeWidgetItem* item, bool checked) {
    QuietScope quiet(m_quiet);
    item->setCheckState(kLabelColumn, checked ? Qt::Checked : Qt::Unchecked);
    // Remembers the state the program last set or reported, so OnItemChanged can tell a real check
    // change from other label-column changes.
    item->setData(kLabelColumn, kShownCheckRole, checked);
}

void CTreeOptionsCtrl::SetItemData(QTreeWidgetItem* item, int role, const QVariant& value) {
    QuietScope quiet(m_quiet);
    item->setData(kLabelColumn, role, value);
}

void CTreeOptionsCtrl::SetToolTip(QTreeWidgetItem* item, const QString& text) {
    QuietScope quiet(m_quiet);
    item->setToolTip(kLabelColumn, text);
}

bool CTreeOptionsCtrl::EditValue(QTreeWidgetItem* item) {
    // Returns false for a null item or a kind without an editor. Otherwise it makes the value cell
    // current and opens its editor.
    if (item == nullptr || !HasValueEditor(KindOf(item))) {
        return false;
    }
    setCurrentItem(item, kValueColumn);
    editItem(item, kValueColumn);
    return true;
}

void CTreeOptionsCtrl::CommitEdit() {
    // Does nothing unless an editor is open.
    if (state() != QAbstractItemView::EditingState) {
        return;
    }
    QWidget* editor = indexWidget(currentIndex().siblingAtColumn(kValueColumn));
    if (editor != nullptr) {
        // commitData writes the editor's content to the item before closeEditor removes it, so a
        // value still being typed is kept, not dropped.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void CTreeOptionsCtrl::mousePressEvent(QMouseEvent* event) {
    // The base class runs first so selection and the current item are up to date before an editor
    // opens.
    QTreeWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // One click on a value opens its editor, and a choice's list at once.
    const QModelIndex index = indexAt(event->position().toPoint());
    QTreeWidgetItem* item = itemFromIndex(index);
    // A click outside the value column, or on a kind without an editor, stops here.
    if (index.column() != kValueColumn || item == nullptr || !EditValue(item)) {
        return;
    }
    // The open editor is found as the index widget, and only a combo box editor has its list
    // opened.
    if (auto* combo = qobject_cast<QComboBox*>(indexWidget(index))) {
        combo->showPopup();
    }
}

bool CTreeOptionsCtrl::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Editing a label edits its value.
    if (index.column() == kLabelColumn && index.isValid() &&
        HasValueEditor(KindOf(itemFromIndex(index))) &&
        trigger != QAbstractItemView::NoEditTriggers) {
        // The same trigger and event are passed on, so a double-click or a keypress on a label
        // opens the value's editor.
        return QTreeWidget::edit(index.siblingAtColumn(kValueColumn), trigger, event);
    }
    // Value cells, kinds without an editor and NoEditTriggers calls go to the base class
    // unchanged.
    return QTreeWidget::edit(index, trigger, event);
}

void CTreeOptionsCtrl::SetExpandedBelowTopLevel(bool expanded) {
    // Repaints are held back while the whole tree is walked, so the view updates once instead of
    // once per item.
    setUpdatesEnabled(false);
    // The lambda receives itself in order to recurse. Every descendant is changed, but top-level
    // items keep their own state.
    const auto visit = [expanded](auto& self, QTreeWidgetItem* item) -> void {
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* child = item->child(i);
            self(self, child);
            child->setExpanded(expanded);
        }
    };
    for (int i = 0; i < topLevelItemCount(); ++i) {
        visit(visit, topLevelItem(i));
    }
    setUpdatesEnabled(true);
}

void CTreeOptionsCtrl::ExpandBelowTopLevel() {
    SetExpandedBelowTopLevel(true);
}

void CTreeOptionsCtrl::CollapseBelowTopLevel() {
    SetExpandedBelowTopLevel(false);
}

int CTreeOptionsCtrl::LabelWidth(QTreeWidgetItem* item, int depth) {
    int widest = 0;
    // Groups and texts span both columns; only labels beside a value count.
    if (!item->isFirstColumnSpanned()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QModelIndex index = indexFromItem(item, kLabelColumn);
        const int indent = indentation() * (depth + (rootIsDecorated() ? 1 : 0));
        widest = indent + itemDelegate()->sizeHint(option, index).width();
    }
    // Children are always searched, even below a spanned group, because their labels sit beside
    // values.
    for (int i = 0; i < item->childCount(); ++i) {
        widest = std::max(widest, LabelWidth(item->child(i), depth + 1));
    }
    return widest;
}

int CTreeOptionsCtrl::LabelGap() const {
    // A little air between the longest label and its value.
    return fontMetrics().horizontalAdvance(QLatin1Char('M'));
}

void CTreeOptionsCtrl::FitLabelColumn() {
    int widest = 0;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        widest = std::max(widest, LabelWidth(topLevelItem(i), 0));
    }
    // The column never becomes narrower than the floor set by ReserveRoom.
    header()->resizeSection(kLabelColumn, std::max(widest + LabelGap(), m_reservedLabelWidth));
}

// Estimates a label's width before its item exists. The style measures it with the icon and check
// box asked for, and the same indent rule as LabelWidth is added.
int CTreeOptionsCtrl::LabelWidthAt(const QString& label, int depth, bool withIcon,
                                   bool withCheckBox) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.text = label;
    option.features |= QStyleOptionViewItem::HasDisplay;
    if (withIcon) {
        option.features |= QStyleOptionViewItem::HasDecoration;
        option.decorationSize = iconSize();
    }
    if (withCheckBox) {
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
    }
    const QSize size = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
    return indentation() * (depth + (rootIsDecorated() ? 1 : 0)) + size.width();
}

int CTreeOptionsCtrl::ValueWidth(const QString& value) const {
    // The focus frame's horizontal margin plus one pixel is added on each side.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return fontMetrics().horizontalAdvance(value) + 2 * margin;
}

void CTreeOptionsCtrl::ReserveRoom(int labelWidth, int valueWidth) {
    // This width becomes the floor that FitLabelColumn keeps.
    m_reservedLabelWidth = labelWidth + LabelGap();
    header()->resizeSection(kLabelColumn, m_reservedLabelWidth);
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // The minimum width keeps the label, the value, a scroll bar and both frames visible.
    setMinimumWidth(m_reservedLabelWidth + valueWidth + scrollBar + 2 * frameWidth());
}

void CTreeOptionsCtrl::OnItemChanged(QTreeWidgetItem* item, int column) {
    // Changes the program made inside a QuietScope are not reported.
    if (m_quiet > 0) {
        return;
    }
    const TreeOptionKind kind = KindOf(item);
    // A value-column change is reported only for number and option items.
    if (HasValueEditor(kind) && column == kValueColumn) {
        emit ValueEdited(item);
    }
    // Any change of the label column's data says "changed"; only a new check state is an edit.
    if (kind == TreeOptionKind::CheckBox && column == kLabelColumn &&
        IsChecked(item) != item->data(kLabelColumn, kShownCheckRole).toBool()) {
        // SetItemData's scope stops this update from re-entering the report. Recording the state
        // also means a later label change with the same check state is not reported again.
        SetItemData(item, kShownCheckRole, IsChecked(item));
        emit ValueEdited(item);
    }
}

} // namespace kestrova::gui
