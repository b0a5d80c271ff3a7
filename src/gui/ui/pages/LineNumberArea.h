// The margin of the script editor that shows line numbers; the editor paints it.
#pragma once

#include <QWidget>

namespace kestrova::gui {

class CScriptCodeEditor;

class CLineNumberArea : public QWidget {
    Q_OBJECT
public:
    explicit CLineNumberArea(CScriptCodeEditor& editor);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CScriptCodeEditor& m_editor;
};

} // namespace kestrova::gui
