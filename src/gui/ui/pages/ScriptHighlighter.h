// Colours keywords, object names, built-in calls, numbers and comments in the script editor.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <array>

namespace kestrova::gui {

class CScriptHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit CScriptHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    std::array<QTextCharFormat, 5> m_formats; // ORDER: ScriptTextKind
};

} // namespace kestrova::gui
