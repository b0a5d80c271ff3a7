/*
 * Builds and keeps the table of the Controller List page. The constructor sets up selection,
 * editing and the name delegate and loads one icon per ChannelState. SetUpColumns then fixes each
 * column's heading, alignment and width, and resizeEvent later gives the name column every pixel
 * the value columns leave. Rows are added with AppendRow and dropped with RemoveAllRows, both with
 * signals blocked. m_states keeps one ChannelState per row beside the table, so ShowState swaps an
 * icon only when the state changes. Changes to the name cells, where the check boxes are, are
 * passed on as TicksChanged.
 */
#include "ui/pages/ControllerChannelList.h"

#include "app/Artwork.h"
#include "ui/pages/ChannelNameDelegate.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>

#include <array>

namespace kestrova::gui {
namespace {

// Longer texts are compared over this many characters only, as a cell shows no more.
constexpr int kComparedCharacters = 256;
// Rows the size hint leaves room for before the list has to scroll.
constexpr int kVisibleRows = 8;

// A column's heading, its minimum width, a sample of its widest value that widens the column where
// the font needs it, and whether its cells take set-points.
struct ColumnLook {
    const char* heading;
    int classicWidth; // pixels; wider where the font needs it
    const char* widestText;
    bool editable;
};

// ORDER: ChannelColumn.
constexpr std::array<ColumnLook, kChannelColumnCount> kColumns = {{
    {"Port, Device ID - Model", 110, "", false},
    {"Status(Hex)", 70, "FFFFFF", false},
    {"Fault", 70, "FFFF", false},
    {"Current", 80, "-999.9 A", false},
    {"Velocity", 80, "-99999 RPM", false},
    {"Position", 80, "-2147483648", false},
    {"Voltage", 80, "99.9 V", false},
    {"-", 5, "", false},
    {"Voltage (V)", 90, "-99.9", true},
    {"Current (A)", 90, "-999.9", true},
    {"Velocity (RPM)", 90, "-99999", true},
    {"Position (pulse)", 90, "-2147483648", true},
}};

Qt::Alignment AlignmentOf(int column) {
    if (column == kNameColumn) {
        // Beside the check box and the icon; a centred name would wander from row to row.
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
    // Set-point cells are right-aligned like typed numbers; polled values and the separator are
    // centred.
    return (kColumns[column].editable ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter;
}

// Maps each channel state to its artwork. The constructor fills m_icons by casting indexes 0 to 5
// to ChannelState, so the enumeration's values have to match those slots.
StateIcon IconOf(ChannelState state) {
    switch (state) {
    case ChannelState::NoAnswer:
        return StateIcon::NoAnswer;
    case ChannelState::Idle:
        return StateIcon::Idle;
    case ChannelState::PowerOn:
        return StateIcon::PowerOn;
    case ChannelState::Moving:
        return StateIcon::Moving;
    case ChannelState::Warning:
        return StateIcon::Warning;
    case ChannelState::Fault:
        return StateIcon::Fault;
    }
    // Reached only for a value outside the enumeration.
    return StateIcon::NoAnswer;
}

} // namespace

CControllerChannelList::CControllerChannelList(QWidget* parent)
    : QTableWidget(0, kChannelColumnCount, parent) {
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A click on a set-point cell opens its editor at once.
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setWordWrap(false);
    // A long port path gives way in the middle, so the model and channel stay in sight.
    setTextElideMode(Qt::ElideMiddle);
    // The delegate is parented to the table, so ShownText can reach the view through parent().
    setItemDelegateForColumn(kNameColumn, new CChannelNameDelegate(this));
    setAlternatingRowColors(true);
    setIconSize(QSize(16, 16));
    // Each icon is drawn once here and handed out by IconFor, so a state change only assigns a
    // stored QIcon.
    for (std::size_t state = 0; state < m_icons.size(); ++state) {
        m_icons[state] = Artwork::StateIconImage(IconOf(static_cast<ChannelState>(state)));
    }
    SetUpColumns();
    // OnItemChanged passes on changes in the name column only.
    connect(this, &QTableWidget::itemChanged, this, &CControllerChannelList::OnItemChanged);
}

void CControllerChannelList::SetUpColumns() {
    QHeaderView* header = horizontalHeader();
    header->setMinimumSectionSize(5);
    header->setHighlightSections(false);
    const QFontMetrics metrics = fontMetrics();
    // Room for the header margin on both sides plus 12 pixels: a margin of 4 gives 20.
    const int padding = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin) + 12;
    for (int column = 0; column < kChannelColumnCount; ++column) {
        const ColumnLook& look = kColumns[column];
        auto* heading = new QTableWidgetItem(QString::fromLatin1(look.heading));
        heading->setTextAlignment(AlignmentOf(column));
        setHorizontalHeaderItem(column, heading);
        int width = look.classicWidth;
        // The separator only has to fit its one-character heading, so it gets 4 pixels of slack
        // instead of the full padding.
        if (column == kSeparatorColumn) {
            width = qMax(width, header->fontMetrics().horizontalAdvance(heading->text()) + 4);
        } else {
            // Each column becomes the largest of its classic width, its heading and its widest
            // sample value in the table's font. For example, Current stays at 80 unless "-999.9 A"
            // plus padding needs more.
            width = qMax(width, header->fontMetrics().horizontalAdvance(heading->text()) + padding);
            width = qMax(width,
                         metrics.horizontalAdvance(QString::fromLatin1(look.widestText)) + padding);
        }
        setColumnWidth(column, width);
    }
    // The separator cannot be resized, and the last column does not stretch, because resizeEvent
    // gives the spare width to the name column instead.
    header->setSectionResizeMode(kSeparatorColumn, QHeaderView::Fixed);
    header->setStretchLastSection(false);
    // The classic width plus the check box and the icon beside the text.
    m_narrowestName = kColumns[kNameColumn].classicWidth +
                      style()->pixelMetric(QStyle::PM_IndicatorWidth) + iconSize().width() + 16;
    // This floor replaces the width the loop gave the name column; resizeEvent and sizeHint use it
    // too.
    setColumnWidth(kNameColumn, m_narrowestName);
}

// Sum of every column right of the names, the separator included.
int CControllerChannelList::ValueColumnsWidth() const {
    int width = 0;
    for (int column = kNameColumn + 1; column < kChannelColumnCount; ++column) {
        width += columnWidth(column);
    }
    return width;
}

void CControllerChannelList::resizeEvent(QResizeEvent* event) {
    // A 900-pixel viewport with 700 pixels of value columns gives the names 200, or
    // m_narrowestName if that is larger.
    QTableWidget::resizeEvent(event);
    // The names take whatever room the value columns leave, never less than their classic width.
    setColumnWidth(kNameColumn, qMax(m_narrowestName, viewport()->width() - ValueColumnsWidth()));
}

void CControllerChannelList::AppendRow(const QString& name) {
    // Blocked so that building the cells and setting the initial check state emit no itemChanged,
    // and so no TicksChanged for a row the user never touched.
    const QSignalBlocker quiet(this);
    const int row = rowCount();
    insertRow(row);
    for (int column = 0; column < kChannelColumnCount; ++column) {
        auto* cell = new QTableWidgetItem(column == kNameColumn ? name : QString());
        // Every cell can be selected. Only the name cell can be checked and only set-point cells
        // can be edited, so polled cells cannot be typed into.
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (column == kNameColumn) {
            flags |= Qt::ItemIsUserCheckable;
        } else if (kColumns[column].editable) {
            flags |= Qt::ItemIsEditable;
        }
        cell->setFlags(flags);
        cell->setTextAlignment(AlignmentOf(column));
        setItem(row, column, cell);
    }
    item(row, kNameColumn)->setCheckState(Qt::Unchecked);
    // m_states grows with the rows, so State and ShowState can index it by row. The icon shows
    // no-answer until a state is shown.
    m_states.push_back(ChannelState::NoAnswer);
    item(row, kNameColumn)->setIcon(IconFor(ChannelState::NoAnswer));
    item(row, kNameColumn)->setToolTip(name);
}

void CControllerChannelList::RemoveAllRows() {
    // Blocked so clearing emits no itemChanged; m_states is cleared with the rows so it stays as
    // long as the table.
    const QSignalBlocker quiet(this);
    setRowCount(0);
    m_states.clear();
}

// A row out of range has no item and counts as unticked.
bool CControllerChannelList::IsTicked(int row) const {
    const QTableWidgetItem* name = item(row, kNameColumn);
    return name != nullptr && name->checkState() == Qt::Checked;
}

void CControllerChannelList::SetTicked(int row, bool ticked) {
    if (QTableWidgetItem* name = item(row, kNameColumn)) {
        name->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
}

bool CControllerChannelList::AnyTicked() const {
    for (int row = 0; row < rowCount(); ++row) {
        if (IsTicked(row)) {
            return true;
        }
    }
    return false;
}

QString CControllerChannelList::CellText(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell != nullptr ? cell->text() : QString();
}

void CControllerChannelList::ShowCellText(int row, int column, const QString& text) {
    QTableWidgetItem* cell = item(row, column);
    // Only the first kComparedCharacters characters are compared, so two texts that differ only
    // past them leave the cell as it is.
    if (cell != nullptr &&
        cell->text().left(kComparedCharacters) != text.left(kComparedCharacters)) {
        cell->setText(text);
    }
}

QString CControllerChannelList::ShownName(int row) const {
    // Falls back to the full cell text if the name column has another delegate.
    const auto* names = qobject_cast<CChannelNameDelegate*>(itemDelegateForColumn(kNameColumn));
    return names != nullptr ? names->ShownText(model()->index(row, kNameColumn))
                            : CellText(row, kNameColumn);
}

ChannelState CControllerChannelList::State(int row) const {
    // Rows outside m_states read as NoAnswer.
    return row >= 0 && row < static_cast<int>(m_states.size()) ? m_states[row]
                                                               : ChannelState::NoAnswer;
}

void CControllerChannelList::ShowState(int row, ChannelState state) {
    // An unknown row or an unchanged state returns early, so repeated polls with the same state do
    // not touch the icon.
    if (row < 0 || row >= static_cast<int>(m_states.size()) || m_states[row] == state) {
        return;
    }
    m_states[row] = state;
    item(row, kNameColumn)->setIcon(IconFor(state));
}

const QIcon& CControllerChannelList::IconFor(ChannelState state) const {
    return m_icons[static_cast<std::size_t>(state)];
}

void CControllerChannelList::CommitPendingEdit() {
    if (state() != QAbstractItemView::EditingState) {
        return;
    }
    // Each visible line edit in the viewport is an open editor. Committing its data writes the
    // typed text into the cell before the editor closes, so CellText then reads the new set-point.
    for (QLineEdit* editor : viewport()->findChildren<QLineEdit*>()) {
        if (editor->isVisible()) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
}

void CControllerChannelList::OnItemChanged(QTableWidgetItem* changed) {
    if (changed->column() == kNameColumn) {
        emit TicksChanged();
    }
}

QSize CControllerChannelList::sizeHint() const {
    // Width fits the names at their narrowest, every value column, the scroll bar and both frame
    // edges. Height fits the header and kVisibleRows rows: 8 rows of 24 pixels, a 25-pixel header
    // and two 1-pixel frame edges give 219.
    const int width = frameWidth() * 2 + verticalScrollBar()->sizeHint().width() + m_narrowestName +
                      ValueColumnsWidth();
    const int rowHeight = verticalHeader()->defaultSectionSize();
    return {width,
            horizontalHeader()->sizeHint().height() + kVisibleRows * rowHeight + frameWidth() * 2};
}

} // namespace kestrova::gui
