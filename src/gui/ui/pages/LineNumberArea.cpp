/*
 * Forwards the margin's size hint and painting to the owning script editor, which supplies the
 * width and draws the numbers.
 */
#include "ui/pages/LineNumberArea.h"

#include "ui/pages/ScriptCodeEditor.h"

namespace kestrova::gui {

CLineNumberArea::CLineNumberArea(CScriptCodeEditor& editor) : QWidget(&editor), m_editor(editor) {}

QSize CLineNumberArea::sizeHint() const {
    return QSize(m_editor.LineNumberAreaWidth(), 0);
}

void CLineNumberArea::paintEvent(QPaintEvent* event) {
    m_editor.PaintLineNumbers(event);
}

} // namespace kestrova::gui
