// The script editor: fixed-width text with tab stops, line numbers in its margin, and the Tab key
// inserting a tab instead of moving the focus.
#pragma once

#include <QPlainTextEdit>

namespace kestrova::gui {

class CLineNumberArea;

class CScriptCodeEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CScriptCodeEditor(QWidget* parent = nullptr);

    int LineNumberAreaWidth() const;
    void PaintLineNumbers(QPaintEvent* event);
    // Puts the caret, with an empty selection, on a line and column counted from 1, scrolls there
    // and takes the focus. The column counts bytes of the line as the compiler was given it:
    // UTF-8, or Latin-1 (one byte a character) for a file that is no UTF-8.
    void GoToLineColumn(int line, int column, bool latin1 = false);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateMarginWidth();
    void UpdateLineNumberArea(const QRect& rect, int dy);
    void ApplyTabStops();

    CLineNumberArea* m_lineNumbers;
};

} // namespace kestrova::gui
