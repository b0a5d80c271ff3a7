/*
 * A frameless line edit that reselects all its text whenever it gains focus, so typing replaces
 * the value.
 */
#include "widgets/TreeOptionsEdit.h"

#include <QFocusEvent>

namespace kestrova::gui {

CTreeOptionsEdit::CTreeOptionsEdit(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
}

void CTreeOptionsEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    selectAll();
}

} // namespace kestrova::gui
