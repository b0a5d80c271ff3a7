/*
 * A plain-text code editor with a line-number margin. The constructor sets a fixed-width font, no
 * wrapping and tab stops, then connects block-count changes and the viewport's update requests so
 * the margin's width and painting keep up with the text. The margin widget sits over the left
 * viewport margin that UpdateMarginWidth reserves; resizeEvent keeps its geometry, and
 * PaintLineNumbers draws the visible block numbers into it. The Tab key inserts a tab character,
 * and GoToLineColumn turns a byte column, counted in UTF-8 or Latin-1, into a caret position.
 */
#include "ui/pages/ScriptCodeEditor.h"

#include "ui/pages/LineNumberArea.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>

#include <algorithm>

namespace kestrova::gui {
namespace {

// Tab stops are four space widths of the current font.
constexpr int kTabStopCharacters = 4;
constexpr int kMarginPadding = 6;

} // namespace

CScriptCodeEditor::CScriptCodeEditor(QWidget* parent)
    : QPlainTextEdit(parent), m_lineNumbers(new CLineNumberArea(*this)) {
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setFont(fixed);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(false);
    ApplyTabStops();
    // Each new line can add a digit, so the margin width is recomputed whenever the block count
    // changes.
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateMarginWidth(); });
    connect(this, &QPlainTextEdit::updateRequest, this, &CScriptCodeEditor::UpdateLineNumberArea);
    UpdateMarginWidth();
}

void CScriptCodeEditor::ApplyTabStops() {
    setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * kTabStopCharacters);
}

// Counts the digits of the highest line number, with at least three, each as wide as a '9', plus
// padding on both sides. For example, 1234 blocks need 4 digits, giving 12 pixels plus 4 digit
// widths, while 5 blocks still reserve 3 digits.
int CScriptCodeEditor::LineNumberAreaWidth() const {
    int digits = 1;
    for (int lines = std::max(1, blockCount()); lines >= 10; lines /= 10) {
        ++digits;
    }
    digits = std::max(digits, 3);
    return 2 * kMarginPadding + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void CScriptCodeEditor::UpdateMarginWidth() {
    setViewportMargins(LineNumberAreaWidth(), 0, 0, 0);
}

// A scroll (dy not zero) shifts the margin's pixels by the same amount; any other request repaints
// only the requested stripe of the margin. A request covering the whole viewport also refreshes
// the reserved width.
void CScriptCodeEditor::UpdateLineNumberArea(const QRect& rect, int dy) {
    if (dy != 0) {
        m_lineNumbers->scroll(0, dy);
    } else {
        m_lineNumbers->update(0, rect.y(), m_lineNumbers->width(), rect.height());
    }
    if (rect.contains(viewport()->rect())) {
        UpdateMarginWidth();
    }
}

// The margin covers the left edge of the contents rect, over the space reserved by
// setViewportMargins; without this it would not follow resizes.
void CScriptCodeEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    m_lineNumbers->setGeometry(
        QRect(area.left(), area.top(), LineNumberAreaWidth(), area.height()));
}

// Tab stops and digit widths are measured in the font, so both are recomputed after a font change.
void CScriptCodeEditor::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        ApplyTabStops();
        UpdateMarginWidth();
    }
}

void CScriptCodeEditor::PaintLineNumbers(QPaintEvent* event) {
    QPainter painter(m_lineNumbers);
    painter.fillRect(event->rect(), palette().color(QPalette::AlternateBase));
    painter.setPen(palette().color(QPalette::PlaceholderText));
    QTextBlock block = firstVisibleBlock();
    // Walks the blocks from the first visible one, tracking each block's top in viewport
    // coordinates, and stops past the bottom of the damaged rect. Only visible blocks that overlap
    // that rect get a number.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    const int width = m_lineNumbers->width() - kMarginPadding;
    const int lineHeight = fontMetrics().height();
    while (block.isValid() && top <= event->rect().bottom()) {
        const int bottom = top + qRound(blockBoundingRect(block).height());
        if (block.isVisible() && bottom >= event->rect().top()) {
            painter.drawText(0, top, width, lineHeight, Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(block.blockNumber() + 1));
        }
        block = block.next();
        top = bottom;
    }
}

void CScriptCodeEditor::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier) {
        // A tab replaces nothing: the selection collapses to the caret first.
        QTextCursor cursor = textCursor();
        cursor.clearSelection();
        cursor.insertText(QStringLiteral("\t"));
        setTextCursor(cursor);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool CScriptCodeEditor::focusNextPrevChild(bool next) {
    Q_UNUSED(next);
    return false;
}

void CScriptCodeEditor::GoToLineColumn(int line, int column, bool latin1) {
    // Line numbers below 1 go to the first block; numbers past the end go to the last block.
    QTextBlock block = document()->findBlockByNumber(std::max(line, 1) - 1);
    if (!block.isValid()) {
        block = document()->lastBlock();
    }
    const QByteArray bytes = latin1 ? block.text().toLatin1() : block.text().toUtf8();
    // The 1-based byte column is clamped to the line's length. For UTF-8, the bytes before it are
    // decoded to count characters: in "é=1", where é takes two bytes, column 3 gives byteColumn 2
    // and one character.
    const int byteColumn = std::clamp(column - 1, 0, static_cast<int>(bytes.size()));
    const int characters =
        latin1 ? byteColumn : static_cast<int>(QString::fromUtf8(bytes.left(byteColumn)).size());
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + characters);
    setTextCursor(cursor);
    ensureCursorVisible();
    setFocus(Qt::OtherFocusReason);
}

} // namespace kestrova::gui
