// The signals that end a desktop session or a terminal run (SIGTERM, SIGHUP, SIGINT) turned into
// bytes on a pipe, so an event loop can watch a descriptor instead of running code inside a signal
// handler.
#pragma once

#include <csignal>
#include <vector>

namespace kestrova {

class TerminationSignalPipe {
public:
    // Only one may exist at a time: a signal handler has nowhere to look but a process-wide pipe.
    TerminationSignalPipe();
    // Puts the earlier handlers back.
    ~TerminationSignalPipe();
    TerminationSignalPipe(const TerminationSignalPipe&) = delete;
    TerminationSignalPipe& operator=(const TerminationSignalPipe&) = delete;

    // False when the pipe or the handlers could not be set up; the signals then end the process
    // as before.
    bool IsWatching() const { return m_watching; }
    // Readable while signals wait to be taken; -1 when not watching.
    int ReadDescriptor() const { return m_readEnd; }
    // The signals that came since the last call, in their order; never blocks.
    std::vector<int> TakeSignals();

private:
    int m_readEnd = -1;
    int m_writeEnd = -1;
    bool m_watching = false;
    struct sigaction m_previous[3] = {};
};

} // namespace kestrova
