// The in-place editor of a number item: a frameless line edit that starts with its text selected,
// so typing replaces the value.
#pragma once

#include <QLineEdit>

namespace kestrova::gui {

class CTreeOptionsEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CTreeOptionsEdit(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
};

} // namespace kestrova::gui
