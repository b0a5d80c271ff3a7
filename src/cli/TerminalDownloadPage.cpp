#include "TerminalDownloadPage.h"

#include <algorithm>
#include <ctime>
#include <pthread.h>

namespace kestrova::cli {
namespace {

constexpr int kBarWidth = 30;

sigset_t InterruptSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    return set;
}

// True when a Ctrl-C was waiting; it is consumed.
bool TakePendingInterrupt() {
    const sigset_t interrupt = InterruptSignal();
    const timespec now{0, 0};
    return ::sigtimedwait(&interrupt, nullptr, &now) == SIGINT;
}

} // namespace

TerminalDownloadPage::TerminalDownloadPage(std::ostream& err, bool drawBar)
    : m_err(err), m_drawBar(drawBar) {
    // Held back rather than handled, so a Ctrl-C ends the transfer cleanly and the port is
    // released, instead of killing the process half-way through a block.
    const sigset_t interrupt = InterruptSignal();
    ::pthread_sigmask(SIG_BLOCK, &interrupt, &m_previousMask);
}

TerminalDownloadPage::~TerminalDownloadPage() {
    EndBarLine();
    // A Ctrl-C that came after the last look belongs to this download, which is over.
    TakePendingInterrupt();
    ::pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
}

void TerminalDownloadPage::SetStatus(std::string_view text) {
    if (text == m_status) {
        return;
    }
    m_status = std::string(text);
    if (m_drawBar) {
        Redraw();
    } else {
        m_err << m_status << "\n" << std::flush;
    }
}

void TerminalDownloadPage::SetProgressRange(int low, int high) {
    m_low = low;
    m_high = std::max(high, low + 1);
}

void TerminalDownloadPage::SetProgressPosition(int position) {
    m_position = std::clamp(position, m_low, m_high);
    if (m_drawBar && m_barOnScreen) {
        Redraw();
    }
}

void TerminalDownloadPage::ShowError(std::string_view text) {
    EndBarLine();
    m_showedError = true;
    m_err << "kestrova-cli: " << text << "\n" << std::flush;
}

void TerminalDownloadPage::ProcessPendingEvents() {
    if (TakePendingInterrupt()) {
        m_cancelled = true;
    }
}

void TerminalDownloadPage::Redraw() {
    const int percent = (m_position - m_low) * 100 / (m_high - m_low);
    const int filled = percent * kBarWidth / 100;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(kBarWidth, '.');
    // Carriage return and erase-to-end-of-line redraw the same line.
    m_err << "\r[" << bar << "] "
          << (percent < 10    ? "  "
              : percent < 100 ? " "
                              : "")
          << percent << "%  " << m_status << "\x1b[K" << std::flush;
    m_barOnScreen = true;
}

void TerminalDownloadPage::EndBarLine() {
    if (m_barOnScreen) {
        m_err << "\n" << std::flush;
        m_barOnScreen = false;
    }
}

} // namespace kestrova::cli
