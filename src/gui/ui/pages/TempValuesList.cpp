/*
 * A fixed table of kRows rows and three columns: a checkable name, a read-only read value and an
 * editable write value. The public accessors take rows counted from 1 and subtract one to reach
 * the items. Where no item exists they return false or an empty string, or do nothing.
 * ShowReadValue compares only the first 256 characters before writing. sizeHint adds up the column
 * widths so a layout can show every column without horizontal scrolling.
 */
#include "ui/pages/TempValuesList.h"

#include <QHeaderView>
#include <QScrollBar>

namespace kestrova::gui {
namespace {

// Longer texts are compared over this many characters only, as the cell shows no more.
constexpr int kComparedCharacters = 256;

QTableWidgetItem* FixedItem(const QString& text, Qt::Alignment alignment) {
    auto* item = new QTableWidgetItem(text);
    // Enabled and selectable but not editable, so the name and read cells never open an editor,
    // whatever the edit triggers below allow.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    return item;
}

} // namespace

CTempValuesList::CTempValuesList(QWidget* parent) : QTableWidget(kRows, 3, parent) {
    setHorizontalHeaderLabels(
        {QStringLiteral("Temp Values"), QStringLiteral("Read"), QStringLiteral("Write")});
    horizontalHeaderItem(NameColumn)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeaderItem(ReadColumn)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    horizontalHeaderItem(WriteColumn)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets the user start typing in a write cell without double-clicking first.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setAlternatingRowColors(true);
    setWordWrap(false);

    for (int row = 0; row < kRows; ++row) {
        QTableWidgetItem* name =
            FixedItem(QStringLiteral("Temp Value %1").arg(row + 1), Qt::AlignLeft);
        // The name cell also carries a check box, which starts unchecked.
        name->setFlags(name->flags() | Qt::ItemIsUserCheckable);
        name->setCheckState(Qt::Unchecked);
        setItem(row, NameColumn, name);
        setItem(row, ReadColumn, FixedItem(QString(), Qt::AlignRight));
        auto* write = new QTableWidgetItem;
        // The write cell is the only one in each row with ItemIsEditable.
        write->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        write->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setItem(row, WriteColumn, write);
    }

    // At least the classic widths, more when the font needs it.
    resizeColumnToContents(NameColumn);
    // The column takes its content width plus 8 pixels, but never less than 150.
    setColumnWidth(NameColumn, qMax(150, columnWidth(NameColumn) + 8));
    const int numberWidth =
        qMax(80, fontMetrics().horizontalAdvance(QStringLiteral("-2147483648")) + 12);
    setColumnWidth(ReadColumn, numberWidth);
    setColumnWidth(WriteColumn, numberWidth);
    // Any spare width goes to the last column, the write column.
    horizontalHeader()->setStretchLastSection(true);
}

bool CTempValuesList::IsTicked(int row) const {
    // Row 1 is item row 0. Row 0, or a row above kRows, finds no item and reads as not ticked.
    const QTableWidgetItem* name = item(row - 1, NameColumn);
    return name != nullptr && name->checkState() == Qt::Checked;
}

void CTempValuesList::SetTicked(int row, bool ticked) {
    if (QTableWidgetItem* name = item(row - 1, NameColumn)) {
        name->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
}

QString CTempValuesList::WriteText(int row) const {
    const QTableWidgetItem* cell = item(row - 1, WriteColumn);
    return cell != nullptr ? cell->text() : QString();
}

void CTempValuesList::SetWriteText(int row, const QString& text) {
    if (QTableWidgetItem* cell = item(row - 1, WriteColumn)) {
        cell->setText(text);
    }
}

QString CTempValuesList::ReadText(int row) const {
    const QTableWidgetItem* cell = item(row - 1, ReadColumn);
    return cell != nullptr ? cell->text() : QString();
}

void CTempValuesList::ShowReadValue(int row, const QString& text) {
    QTableWidgetItem* cell = item(row - 1, ReadColumn);
    if (cell == nullptr) {
        return;
    }
    // A new text that differs only after the first 256 characters is not written, so the cell
    // keeps its old text.
    if (cell->text().left(kComparedCharacters) != text.left(kComparedCharacters)) {
        cell->setText(text);
    }
}

QSize CTempValuesList::sizeHint() const {
    // Leaves room for the frame on both sides and for a vertical scroll bar, even when none is
    // shown. The height is the base class's.
    int width = frameWidth() * 2 + verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < columnCount(); ++column) {
        width += columnWidth(column);
    }
    return {width, QTableWidget::sizeHint().height()};
}

} // namespace kestrova::gui
