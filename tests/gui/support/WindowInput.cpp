/*
 * Gives mouse, wheel and close input to a widget's top-level QWindow, at the widget's place in
 * that window. Modality and focus therefore decide where the input lands, as with real input.
 * WindowOf ends the program when the window has no native handle yet, that is, before it is shown.
 * RunWhileModal queues its steps with a zero timer and then enters exec(). AnswerNextModal polls
 * for a newly active modal dialog and returns at once.
 */
#include "support/WindowInput.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <memory>

namespace kestrova::test {
namespace {

QWindow& WindowOf(QWidget& widget) {
    QWindow* window = widget.window()->windowHandle();
    if (window == nullptr) {
        qFatal("%s has no window yet; show it first", qPrintable(widget.objectName()));
    }
    return *window;
}

// The widget's centre in its top-level widget's coordinates, which are the coordinates of that
// widget's QWindow.
QPoint MiddleInWindow(QWidget& target) {
    return target.mapTo(target.window(), target.rect().center());
}

} // namespace

void ClickInWindow(QWidget& target) {
    QTest::mouseClick(&WindowOf(target), Qt::LeftButton, Qt::NoModifier, MiddleInWindow(target));
}

void DragInWindow(QWidget& target, QPoint from, QPoint to) {
    QWindow& window = WindowOf(target);
    const QPoint start = target.mapTo(target.window(), from);
    const QPoint end = target.mapTo(target.window(), to);
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, start);
    // In steps, as a hand moves; some widgets only follow a move that starts near the press.
    constexpr int kSteps = 4;
    for (int step = 1; step <= kSteps; ++step) {
        // Multiplying before dividing spreads the steps evenly: from (0,0) to (100,40) the moves
        // go to (25,10), (50,20), (75,30) and (100,40).
        QTest::mouseMove(&window, start + (end - start) * step / kSteps);
    }
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, end);
}

void WheelInWindow(QWidget& target, int delta) {
    QWindow& window = WindowOf(target);
    const QPointF at = MiddleInWindow(target);
    QWheelEvent event(at, window.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // As the window system delivers it: only such a wheel event goes on to the parents of a
    // widget that does not take it (sendEvent would clear the mark, so notify is called as
    // QTest does for its own events).
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(&window, &event);
}

void CloseBoxOf(QWidget& window) {
    QCloseEvent event;
    // Marked spontaneous as if the window manager sent it, so the window handles it as a real
    // close box press.
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(&WindowOf(window), &event);
}

void RunWhileModal(QDialog& modal, const std::function<void()>& steps) {
    // The zero timer fires only once exec() below runs its loop. The steps are copied into the
    // lambda, while the dialog is captured by reference and used as the timer's context.
    QTimer::singleShot(0, &modal, [&modal, steps] {
        steps();
        // If the steps did not end the dialog, rejecting it here lets exec() return.
        if (modal.isVisible()) {
            modal.reject();
        }
    });
    modal.exec();
}

void AnswerNextModal(const std::function<void(QDialog&)>& answer) {
    // The modal widget active now, such as the main window inside RunWhileModal, must not be taken
    // for the new dialog.
    QWidget* before = QApplication::activeModalWidget();
    auto* timer = new QTimer;
    const QDeadlineTimer deadline(5000);
    timer->setInterval(5);
    // The timer deletes itself once it finds a dialog or after 5 seconds, so a dialog that never
    // opens leaves nothing running.
    QObject::connect(timer, &QTimer::timeout, [timer, before, deadline, answer] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr && dialog != before) {
            // Stopped before `answer` runs, because `answer` may start a nested event loop in
            // which the timer would fire again.
            timer->stop();
            timer->deleteLater();
            answer(*dialog);
        } else if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

QPushButton& ButtonWithText(QWidget& window, const QString& text) {
    // Searches every descendant, not only direct children; hidden buttons with the same text are
    // passed over.
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->text() == text && button->isVisible()) {
            return *button;
        }
    }
    qFatal("no button %s", qPrintable(text));
}

} // namespace kestrova::test
