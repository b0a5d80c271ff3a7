/*
 * Builds a titled box of lamps, one lamp and label per entry. Entries fill the columns top to
 * bottom, and each column pair is a lamp and its label. The lamps are kept in label order for
 * LampAt.
 */
#include "widgets/LampGroup.h"

#include "widgets/LampIndicator.h"

#include <QGridLayout>
#include <QLabel>

namespace kestrova::gui {

CLampGroup::CLampGroup(const QString& title, std::span<const std::string_view> labels, int columns,
                       const QString& objectPrefix, QWidget* parent)
    : QGroupBox(title, parent) {
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    const int count = static_cast<int>(labels.size());
    // Rounds up. For example, 10 labels in 3 columns give 4 rows, and label 5 lands in row 5 % 4 =
    // 1 at grid column (5 / 4) * 2 = 2. With no labels the loop never runs.
    const int rows = (count + columns - 1) / columns;
    for (int i = 0; i < count; ++i) {
        const int row = i % rows;
        const int column = (i / rows) * 2;
        const QString text = QString::fromUtf8(labels[static_cast<std::size_t>(i)].data(),
                                               static_cast<qsizetype>(labels[i].size()));
        auto* lamp = new CLampIndicator(this);
        lamp->setObjectName(objectPrefix + QString::number(i));
        lamp->setAccessibleName(text);
        auto* label = new QLabel(text, this);
        grid->addWidget(lamp, row, column, Qt::AlignVCenter);
        grid->addWidget(label, row, column + 1);
        m_lamps.push_back(lamp);
    }
    // Spare width goes after each label, which keeps the columns apart.
    for (int c = 0; c < columns; ++c) {
        grid->setColumnStretch(c * 2 + 1, 1);
    }
    // An empty stretching row below the last lamp keeps the lamps packed at the top.
    grid->setRowStretch(rows, 1);
}

} // namespace kestrova::gui
