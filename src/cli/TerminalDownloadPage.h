// The download page of the command line: a progress bar on a terminal, plain lines elsewhere, and
// Ctrl-C as the "Cancel" button.
#pragma once

#include "HeldInterrupt.h"
#include "firmware/DownloadPage.h"

#include <ostream>
#include <string>

namespace kestrova::cli {

class TerminalDownloadPage : public DownloadPage {
public:
    // drawBar: redraw one line in place (stderr is a terminal); else each new status is a line.
    TerminalDownloadPage(std::ostream& err, bool drawBar);
    // Ends the bar's line and gives Ctrl-C back to its usual meaning.
    ~TerminalDownloadPage() override;

    void SetStatus(std::string_view text) override;
    void SetProgressRange(int low, int high) override;
    void SetProgressPosition(int position) override;
    void ShowError(std::string_view text) override;
    // Takes a pending Ctrl-C as the user's cancel.
    void ProcessPendingEvents() override;
    bool IsCancelRequested() const override { return m_cancelled; }
    void ClearCancel() override { m_cancelled = false; }

    const std::string& LastStatus() const { return m_status; }
    // True when a message has already told the user why the download failed.
    bool ShowedError() const { return m_showedError; }

private:
    void Redraw();
    void EndBarLine();

    std::ostream& m_err;
    bool m_drawBar;
    bool m_barOnScreen = false;
    bool m_cancelled = false;
    bool m_showedError = false;
    int m_low = 0;
    int m_high = 100;
    int m_position = 0;
    std::string m_status;
    // Ctrl-C ends the transfer cleanly, the port released, instead of killing it mid-block.
    HeldInterrupt m_interrupt;
};

} // namespace kestrova::cli
