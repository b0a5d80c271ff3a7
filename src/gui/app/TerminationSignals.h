// Turns the signals that end a desktop session or a terminal run (SIGTERM, SIGHUP, SIGINT) into a
// call on the event loop, so the program can close as its close box would: settings written,
// ports closed.
#pragma once

#include <QObject>

#include <csignal>
#include <functional>

class QSocketNotifier;

namespace kestrova::gui {

class CTerminationSignals : public QObject {
    Q_OBJECT
public:
    // Only one may exist at a time: a signal handler has nowhere to look but a process-wide pipe.
    explicit CTerminationSignals(std::function<void(int signal)> onSignal,
                                 QObject* parent = nullptr);
    // Puts the earlier handlers back.
    ~CTerminationSignals() override;

    CTerminationSignals(const CTerminationSignals&) = delete;
    CTerminationSignals& operator=(const CTerminationSignals&) = delete;

    // False when the pipe or the handlers could not be set up; the signals then end the process
    // as before.
    bool IsWatching() const { return m_watching; }

private:
    void Drain();

    std::function<void(int)> m_onSignal;
    int m_readEnd = -1;
    int m_writeEnd = -1;
    bool m_watching = false;
    struct sigaction m_previous[3] = {};
    QSocketNotifier* m_notifier = nullptr;
};

// Closes the program as its close box would once every dialog in front of the main window has
// gone; dialogs that refuse to close (a scan, a transfer winding down) are asked again shortly.
void CloseWhenDialogsAllow(QWidget& mainWindow);

} // namespace kestrova::gui
