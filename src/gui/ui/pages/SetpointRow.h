// One row of the manual-control grid: caption, slider, command box, action button, actual value
// and unit.
#pragma once

#include <QString>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;

namespace kestrova::gui {

struct SetpointRow {
    QLabel* caption;
    QSlider* slider;
    QLineEdit* command;
    QPushButton* action;
    QLineEdit* actual;
    QLabel* unit;
};

struct SetpointRowTexts {
    QString caption;    // "Position :"
    QString actionText; // "Go" or "Out"
    QString unit;
    QString objectName; // prefix of the row's object names: positionSlider, positionEdit, ...
};

// Adds the row's widgets to the grid at the given row; the widgets belong to parent.
SetpointRow AddSetpointRow(QGridLayout& grid, int row, const SetpointRowTexts& texts,
                           QWidget* parent);

// A read-only box wide enough for the given number of digits.
QLineEdit* MakeValueBox(int characters, const QString& objectName, QWidget* parent);

} // namespace kestrova::gui
