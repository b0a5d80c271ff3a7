// The small button of a property tree group; it carries a code that tells its owner which group
// it belongs to.
#pragma once

#include <QToolButton>

namespace kestrova::gui {

class CTreeOptionsBrowseButton : public QToolButton {
    Q_OBJECT
public:
    CTreeOptionsBrowseButton(int code, QWidget* parent = nullptr);

    int Code() const { return m_code; }

signals:
    void Pressed(int code);

private:
    int m_code;
};

} // namespace kestrova::gui
