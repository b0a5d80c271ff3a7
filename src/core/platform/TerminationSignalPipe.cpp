/*
 * Installs one handler for SIGTERM, SIGHUP and SIGINT that writes each signal's number as a byte
 * to a pipe named in a process-wide variable. TakeSignals drains the read end, and the destructor
 * puts the earlier handlers back.
 */
#include "platform/TerminationSignalPipe.h"

#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace kestrova {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The write end of the watcher's pipe, for the handler; -1 while none watches.
volatile sig_atomic_t g_signalPipe = -1;

void WriteSignalNumber(int signal) {
    // The handler may interrupt code that is about to look at errno, so any change that write
    // makes to errno is undone.
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a wake-up; the byte may be dropped.
    [[maybe_unused]] const ssize_t written = write(g_signalPipe, &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignalPipe::TerminationSignalPipe() {
    int ends[2];
    // A second instance while one watches, or a failed pipe, leaves this one with -1 descriptors
    // and not watching. O_NONBLOCK keeps the handler's write and TakeSignals' read from blocking.
    if (g_signalPipe != -1 || pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    g_signalPipe = m_writeEnd;

    struct sigaction action = {};
    action.sa_handler = WriteSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_watching = true;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        // sigaction runs for every signal even after one fails, and m_watching stays true only if
        // all three are installed.
        m_watching = sigaction(kSignals[i], &action, &m_previous[i]) == 0 && m_watching;
    }
}

TerminationSignalPipe::~TerminationSignalPipe() {
    if (m_readEnd == -1) {
        return;
    }
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        // Handlers go back before the global is cleared and the pipe is closed, so no later signal
        // writes to a closed descriptor.
        sigaction(kSignals[i], &m_previous[i], nullptr);
    }
    g_signalPipe = -1;
    close(m_readEnd);
    close(m_writeEnd);
}

std::vector<int> TerminationSignalPipe::TakeSignals() {
    std::vector<int> signals;
    if (m_readEnd == -1) {
        return signals;
    }
    unsigned char received[16];
    ssize_t count = 0;
    // Stops when read returns -1 on an empty pipe or on an error.
    while ((count = read(m_readEnd, received, sizeof received)) > 0) {
        signals.insert(signals.end(), received, received + count);
    }
    return signals;
}

} // namespace kestrova
