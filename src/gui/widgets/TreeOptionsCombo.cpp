/*
 * A frameless combo box. Each time the list opens, it is made as wide as the largest of three
 * widths: the asked width, the widest choice plus frames and scroll bar, and the box itself.
 */
#include "widgets/TreeOptionsCombo.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace kestrova::gui {

CTreeOptionsCombo::CTreeOptionsCombo(const QStringList& choices, int dropDownWidth, QWidget* parent)
    : QComboBox(parent), m_dropDownWidth(dropDownWidth) {
    setFrame(false);
    addItems(choices);
    // At least 10 rows are visible, and every choice when there are more, so the list never
    // scrolls.
    setMaxVisibleItems(std::max(10, static_cast<int>(choices.size())));
}

void CTreeOptionsCombo::showPopup() {
    const int margins = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) +
                        style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) + 8;
    const int widest = view()->sizeHintForColumn(0) + margins;
    view()->setMinimumWidth(std::max({m_dropDownWidth, widest, width()}));
    QComboBox::showPopup();
}

} // namespace kestrova::gui
