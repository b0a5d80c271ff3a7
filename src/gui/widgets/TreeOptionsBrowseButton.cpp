/*
 * A "..." tool button one row high that re-emits each click as Pressed carrying its code.
 */
#include "widgets/TreeOptionsBrowseButton.h"

#include "widgets/TreeOptionsCtrl.h"

namespace kestrova::gui {

CTreeOptionsBrowseButton::CTreeOptionsBrowseButton(int code, QWidget* parent)
    : QToolButton(parent), m_code(code) {
    setText(QStringLiteral("..."));
    setFixedHeight(CTreeOptionsCtrl::kItemHeight - 2);
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
    // Clicking it leaves focus with the tree.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] { emit Pressed(m_code); });
}

} // namespace kestrova::gui
