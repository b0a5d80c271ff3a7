#include "app/TerminationSignals.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kestrova::gui {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kRetryMs = 100;

// The write end of the watcher's pipe, for the handler; -1 while none watches.
volatile sig_atomic_t g_signalPipe = -1;

void WriteSignalNumber(int signal) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a wake-up; the byte may be dropped.
    [[maybe_unused]] const ssize_t written = write(g_signalPipe, &byte, 1);
    errno = savedErrno;
}

} // namespace

CTerminationSignals::CTerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
    int ends[2];
    if (g_signalPipe != -1 || pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    g_signalPipe = m_writeEnd;
    m_notifier = new QSocketNotifier(m_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CTerminationSignals::Drain);

    struct sigaction action = {};
    action.sa_handler = WriteSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_watching = true;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        m_watching = sigaction(kSignals[i], &action, &m_previous[i]) == 0 && m_watching;
    }
}

CTerminationSignals::~CTerminationSignals() {
    if (m_readEnd == -1) {
        return;
    }
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], &m_previous[i], nullptr);
    }
    g_signalPipe = -1;
    delete m_notifier;
    close(m_readEnd);
    close(m_writeEnd);
}

void CTerminationSignals::Drain() {
    unsigned char received[16];
    ssize_t count = 0;
    while ((count = read(m_readEnd, received, sizeof received)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            m_onSignal(received[i]);
        }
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
    QPointer<QWidget> window(&mainWindow);
    QTimer::singleShot(kRetryMs, &mainWindow, [window] {
        if (window != nullptr && window->isVisible()) {
            CloseWhenDialogsAllow(*window);
        }
    });
}

} // namespace kestrova::gui
