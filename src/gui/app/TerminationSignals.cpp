/*
 * Watches the signal pipe's read end with a socket notifier and hands each caught signal to the
 * callback on the event loop. CloseWhenDialogsAllow closes whatever modal window is in front of
 * the main window and keeps retrying until the main window is no longer visible.
 */
#include "app/TerminationSignals.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

namespace kestrova::gui {
namespace {

constexpr int kRetryMs = 100;

} // namespace

CTerminationSignals::CTerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
    // Without a working pipe no notifier is made, so Drain never runs and the callback is never
    // called.
    if (!m_pipe.IsWatching()) {
        return;
    }
    m_notifier = new QSocketNotifier(m_pipe.ReadDescriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CTerminationSignals::Drain);
}

// The notifier goes before the pipe it watches.
CTerminationSignals::~CTerminationSignals() {
    delete m_notifier;
}

void CTerminationSignals::Drain() {
    for (const int signal : m_pipe.TakeSignals()) {
        m_onSignal(signal);
    }
}

void CloseWhenDialogsAllow(QWidget& mainWindow) {
    QWidget* front = QApplication::activeModalWidget();
    if (front == nullptr || front == &mainWindow) {
        mainWindow.close();
        if (!mainWindow.isVisible()) {
            return;
        }
    } else {
        front->close();
    }
    // The QPointer turns null if the main window is destroyed before the retry, and each retry
    // runs kRetryMs (100 ms) later, e.g. a dialog that refuses is asked again every 100 ms.
    QPointer<QWidget> window(&mainWindow);
    QTimer::singleShot(kRetryMs, &mainWindow, [window] {
        if (window != nullptr && window->isVisible()) {
            CloseWhenDialogsAllow(*window);
        }
    });
}

} // namespace kestrova::gui
