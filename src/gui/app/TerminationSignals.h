// Turns the signals that end a desktop session or a terminal run (SIGTERM, SIGHUP, SIGINT) into a
// call on the event loop, so the program can close as its close box would: settings written,
// ports closed.
#pragma once

#include "platform/TerminationSignalPipe.h"

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace kestrova::gui {

class CTerminationSignals : public QObject {
    Q_OBJECT
public:
    // Only one may exist at a time (see TerminationSignalPipe).
    explicit CTerminationSignals(std::function<void(int signal)> onSignal,
                                 QObject* parent = nullptr);
    ~CTerminationSignals() override;

    // False when the signals could not be caught; they then end the process as before.
    bool IsWatching() const { return m_pipe.IsWatching(); }

private:
    void Drain();

    std::function<void(int)> m_onSignal;
    TerminationSignalPipe m_pipe;
    QSocketNotifier* m_notifier = nullptr;
};

// Closes the program as its close box would once every dialog in front of the main window has
// gone; dialogs that refuse to close (a scan, a transfer winding down) are asked again shortly.
void CloseWhenDialogsAllow(QWidget& mainWindow);

} // namespace kestrova::gui
