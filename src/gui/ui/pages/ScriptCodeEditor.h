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
    // Puts the caret, with an empty selection, on a line and column counted from 1 (the column in
    // bytes of the line's UTF-8 text, as the compiler counts), scrolls there and takes the focus.
    void GoToLineColumn(int line, int column);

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
