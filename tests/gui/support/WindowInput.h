// Input a person's hands would give, passed through the window system layer (the QWindow) rather
// than to a widget, so that modality, ownership and focus decide where it lands.
#pragma once

#include <QPoint>
#include <QString>

#include <functional>

class QDialog;
class QPushButton;
class QWidget;

namespace kestrova::test {

// A left click on the middle of the widget, at its place in its top-level window.
void ClickInWindow(QWidget& target);
// Press the left button at `from`, move to `to`, release (points in the widget's coordinates).
void DragInWindow(QWidget& target, QPoint from, QPoint to);
// One wheel step (positive forward) over the middle of the widget.
void WheelInWindow(QWidget& target, int delta);
// The window's close box.
void CloseBoxOf(QWidget& window);

// Runs `steps` once `modal` runs its own event loop (as `exec()` does for the main window), then
// ends the dialog if the steps have not.
void RunWhileModal(QDialog& modal, const std::function<void()>& steps);

// Runs `answer` on the first modal dialog that opens after this call (within a few seconds); the
// dialog's `exec()` then returns when `answer` has ended it. Returns at once.
void AnswerNextModal(const std::function<void(QDialog&)>& answer);

// The first visible push button of the window with this text; ends the test program when none.
QPushButton& ButtonWithText(QWidget& window, const QString& text);

} // namespace kestrova::test
