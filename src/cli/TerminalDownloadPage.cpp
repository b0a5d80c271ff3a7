#include "TerminalDownloadPage.h"

#include <algorithm>

namespace kestrova::cli {
namespace {

constexpr int kBarWidth = 30;

} // namespace

TerminalDownloadPage::TerminalDownloadPage(std::ostream& err, bool drawBar)
    : m_err(err), m_drawBar(drawBar) {}

TerminalDownloadPage::~TerminalDownloadPage() {
    EndBarLine();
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
    if (m_interrupt.TakePending()) {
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
