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
    // drawBar: redraw one line in place (stderr is a terminal). Else a line for each new kind of
    // status and for every 10 % of progress; a status held back is written before the next kind
    // and at the end, so the last word is always seen.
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
    int Percent() const;
    void WriteStatusLine();
    void FlushHeldStatus();

    std::ostream& m_err;
    bool m_drawBar;
    bool m_barOnScreen = false;
    bool m_cancelled = false;
    bool m_showedError = false;
    int m_low = 0;
    int m_high = 100;
    int m_position = 0;
    std::string m_status;
    std::string m_shownShape;  // the kind of status last written as a line
    bool m_statusHeld = false; // m_status is not written yet
    bool m_progressDue = false;
    int m_reportedStep = 0; // tens of percent written so far
    // Ctrl-C ends the transfer cleanly, the port released, instead of killing it mid-block.
    HeldInterrupt m_interrupt;
};

} // namespace kestrova::cli
