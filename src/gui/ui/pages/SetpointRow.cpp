/*
 * Builds one setpoint row of six widgets in a grid and sizes its text boxes for a number of
 * digits. MakeBox gives a right-aligned line edit a fixed width, taken from the style's size for a
 * run of zeros. MakeValueBox turns such a box into a read-only display. AddSetpointRow creates the
 * caption, slider, command box, action button, actual-value box and unit label. It names them from
 * one prefix and puts them in columns 0 to 5 of the given row.
 */
#include "ui/pages/SetpointRow.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFrame>

namespace kestrova::gui {
namespace {

int BoxWidthFor(const QLineEdit& box, int characters) {
    const QFontMetrics metrics(box.font());
    const QString sample(characters, QLatin1Char('0'));
    QStyleOptionFrame option;
    option.initFrom(&box);
    const QSize text(metrics.horizontalAdvance(sample) + 8, metrics.height());
    // sizeFromContents adds the current style's frame and margins to the text size, so the width
    // fits whatever style is in use.
    return box.style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, &box).width();
}

QLineEdit* MakeBox(int characters, const QString& objectName, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(objectName);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setFixedWidth(BoxWidthFor(*box, characters));
    return box;
}

} // namespace

QLineEdit* MakeValueBox(int characters, const QString& objectName, QWidget* parent) {
    QLineEdit* box = MakeBox(characters, objectName, parent);
    box->setReadOnly(true);
    // Click focus keeps the read-only box out of the Tab order but still lets the user select and
    // copy its text.
    box->setFocusPolicy(Qt::ClickFocus);
    // The box starts out showing "---" until it is given a value.
    box->setText(QStringLiteral("---"));
    return box;
}

SetpointRow AddSetpointRow(QGridLayout& grid, int row, const SetpointRowTexts& texts,
                           QWidget* parent) {
    SetpointRow widgets{};
    widgets.caption = new QLabel(texts.caption, parent);
    widgets.slider = new QSlider(Qt::Horizontal, parent);
    widgets.slider->setObjectName(texts.objectName + QStringLiteral("Slider"));
    widgets.slider->setMinimumWidth(220);
    widgets.slider->setTickPosition(QSlider::TicksBelow);
    widgets.slider->setAccessibleName(texts.caption);
    widgets.command = MakeBox(11, texts.objectName + QStringLiteral("Edit"), parent);
    // The command box accepts at most 63 characters.
    widgets.command->setMaxLength(63);
    // The caption's mnemonic moves focus to the command box.
    widgets.caption->setBuddy(widgets.command);
    widgets.action = new QPushButton(texts.actionText, parent);
    widgets.action->setObjectName(texts.objectName + QStringLiteral("Action"));
    // Turning auto-default off stops the button from becoming a dialog's default when it takes
    // focus, so Return does not press it.
    widgets.action->setAutoDefault(false);
    widgets.actual = MakeValueBox(11, texts.objectName + QStringLiteral("Actual"), parent);
    widgets.unit = new QLabel(texts.unit, parent);

    grid.addWidget(widgets.caption, row, 0);
    grid.addWidget(widgets.slider, row, 1);
    grid.addWidget(widgets.command, row, 2);
    grid.addWidget(widgets.action, row, 3);
    grid.addWidget(widgets.actual, row, 4);
    grid.addWidget(widgets.unit, row, 5);
    return widgets;
}

} // namespace kestrova::gui
