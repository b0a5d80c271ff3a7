/*
 * Colours script text one block at a time. Each line's UTF-8 bytes go to HighlightScriptLine,
 * which returns spans as byte offsets. Those offsets become character positions, used as they are
 * when the line is plain ASCII and through a byte-to-character table otherwise. Each span is then
 * painted with the format kept for its kind. The block-comment flag is passed between blocks as
 * the block state, so a comment left open on one line colours the lines after it.
 */
#include "ui/pages/ScriptHighlighter.h"

#include "script/ScriptHighlight.h"

#include <vector>

namespace kestrova::gui {
namespace {

// Block state meaning the line ended inside an open block comment. Every other state counts as
// outside, including -1, which Qt gives a block not yet highlighted.
constexpr int kInsideBlockComment = 1;

QTextCharFormat Format(const QColor& colour, bool bold = false, bool italic = false) {
    QTextCharFormat format;
    format.setForeground(colour);
    if (bold) {
        format.setFontWeight(QFont::Bold);
    }
    format.setFontItalic(italic);
    return format;
}

// Character index of every byte offset of the line's UTF-8 text (plus its end).
std::vector<int> CharacterIndexes(const QString& text, const QByteArray& bytes) {
    // One entry per byte plus one for the end offset. For "aéb" (bytes a, é, é, b) the table is
    // [0, 1, 1, 2, 3].
    std::vector<int> indexes(static_cast<size_t>(bytes.size()) + 1, 0);
    int byte = 0;
    for (int i = 0; i < text.size(); ++i) {
        const int width = static_cast<int>(text.mid(i, 1).toUtf8().size());
        // The byte bound keeps the writes inside the table even if the per-character widths add up
        // to more than the line's bytes.
        for (int k = 0; k < width && byte < bytes.size(); ++k) {
            indexes[static_cast<size_t>(byte++)] = i;
        }
    }
    indexes[static_cast<size_t>(bytes.size())] = static_cast<int>(text.size());
    return indexes;
}

} // namespace

CScriptHighlighter::CScriptHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    // The array is indexed by ScriptTextKind, so each slot must match that enum's order.
    m_formats[static_cast<int>(ScriptTextKind::Keyword)] = Format(QColor(0, 0, 160), true);
    m_formats[static_cast<int>(ScriptTextKind::ObjectName)] = Format(QColor(128, 0, 128));
    m_formats[static_cast<int>(ScriptTextKind::BuiltIn)] = Format(QColor(0, 110, 140));
    m_formats[static_cast<int>(ScriptTextKind::Number)] = Format(QColor(170, 90, 0));
    m_formats[static_cast<int>(ScriptTextKind::Comment)] = Format(QColor(0, 128, 0), false, true);
}

void CScriptHighlighter::highlightBlock(const QString& text) {
    bool inComment = previousBlockState() == kInsideBlockComment;
    const QByteArray bytes = text.toUtf8();
    const std::vector<ScriptTextSpan> spans =
        HighlightScriptLine(std::string_view(bytes.constData(), bytes.size()), inComment);
    // Equal byte and UTF-16 counts mean every character is one byte, so span offsets are already
    // character positions and no table is needed.
    const bool ascii = bytes.size() == text.size();
    const std::vector<int> indexes = ascii ? std::vector<int>() : CharacterIndexes(text, bytes);
    for (const ScriptTextSpan& span : spans) {
        const int start = ascii ? static_cast<int>(span.start) : indexes[span.start];
        const int end =
            ascii ? static_cast<int>(span.start + span.length) : indexes[span.start + span.length];
        // The span's end is mapped separately, not its length, because a multi-byte character
        // makes the byte and character lengths differ.
        setFormat(start, end - start, m_formats[static_cast<int>(span.kind)]);
    }
    // inComment, as it stands after the call above, becomes this block's state. When the state
    // changes, QSyntaxHighlighter highlights the next block again, so opening or closing a comment
    // recolours the lines below.
    setCurrentBlockState(inComment ? kInsideBlockComment : 0);
}

} // namespace kestrova::gui
