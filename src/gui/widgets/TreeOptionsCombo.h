// The in-place editor of an option item: a drop-down list of fixed choices whose list opens at
// least as wide as asked, and wider when a choice needs it.
#pragma once

#include <QComboBox>

namespace kestrova::gui {

class CTreeOptionsCombo : public QComboBox {
    Q_OBJECT
public:
    CTreeOptionsCombo(const QStringList& choices, int dropDownWidth, QWidget* parent = nullptr);

    void showPopup() override;

private:
    int m_dropDownWidth;
};

} // namespace kestrova::gui
