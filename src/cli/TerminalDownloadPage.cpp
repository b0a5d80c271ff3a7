#include "TerminalDownloadPage.h"

#include <algorithm>

namespace kestrova::cli {
namespace {

constexpr int kBarWidth = 30;
constexpr int kPercentPerLine = 10;

// A status without its numbers: "Transfer 1024/5000 bytes." and "Transfer 2048/5000 bytes." are
// one kind, shown again only when the progress has moved on by a step.
std::string ShapeOf(std::string_view status) {
    std::string shape;
    for (const char ch : status) {
        if (ch < '0' || ch > '9') {
            shape += ch;
        }
    }
    return shape;
}

} // namespace

TerminalDownloadPage::TerminalDownloadPage(std::ostream& err, bool drawBar)
    : m_err(err), m_drawBar(drawBar) {}

TerminalDownloadPage::~TerminalDownloadPage() {
    EndBarLine();
    FlushHeldStatus();
}

void TerminalDownloadPage::SetStatus(std::string_view text) {
    if (text == m_status) {
        return;
    }
    if (m_drawBar) {
        m_status = std::string(text);
        Redraw();
        return;
    }
    // Logs and pipes get a line per kind of status and per step of progress, not per block.
    const bool newKind = ShapeOf(text) != m_shownShape;
    if (newKind && !m_progressDue) {
        FlushHeldStatus();
    }
    m_status = std::string(text);
    m_statusHeld = true;
    if (newKind || m_progressDue) {
        WriteStatusLine();
    }
}

void TerminalDownloadPage::SetProgressRange(int low, int high) {
    m_low = low;
    m_high = std::max(high, low + 1);
}

void TerminalDownloadPage::SetProgressPosition(int position) {
    m_position = std::clamp(position, m_low, m_high);
    if (m_drawBar) {
        if (m_barOnScreen) {
            Redraw();
        }
        return;
    }
    const int step = Percent() / kPercentPerLine;
    if (step > m_reportedStep) {
        m_reportedStep = step;
        m_progressDue = true;
    }
}

void TerminalDownloadPage::ShowError(std::string_view text) {
    EndBarLine();
    FlushHeldStatus();
    m_showedError = true;
    m_err << "kestrova-cli: " << text << "\n" << std::flush;
}

void TerminalDownloadPage::ProcessPendingEvents() {
    // A download whose status stays the same reports its steps here.
    if (m_progressDue) {
        WriteStatusLine();
    }
    if (m_interrupt.TakePending()) {
        m_cancelled = true;
    }
}

int TerminalDownloadPage::Percent() const {
    return (m_position - m_low) * 100 / (m_high - m_low);
}

void TerminalDownloadPage::WriteStatusLine() {
    if (m_progressDue) {
        m_err << Percent() << "% ";
    }
    m_err << m_status << "\n" << std::flush;
    m_progressDue = false;
    m_statusHeld = false;
    m_shownShape = ShapeOf(m_status);
}

void TerminalDownloadPage::FlushHeldStatus() {
    if (!m_drawBar && m_statusHeld) {
        WriteStatusLine();
    }
}

void TerminalDownloadPage::Redraw() {
    const int percent = Percent();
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
