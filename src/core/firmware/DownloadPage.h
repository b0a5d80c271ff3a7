// What a firmware download reports to and asks of the one who shows it: the wizard's download
// page, or the command line.
#pragma once

#include <string_view>

namespace kestrova {

class DownloadPage {
public:
    DownloadPage() = default;
    DownloadPage(const DownloadPage&) = delete;
    DownloadPage& operator=(const DownloadPage&) = delete;
    virtual ~DownloadPage() = default;

    // One line that replaces the previous one.
    virtual void SetStatus(std::string_view text) = 0;
    virtual void SetProgressRange(int low, int high) = 0;
    virtual void SetProgressPosition(int position) = 0;
    // A failure found before the line is open; the wizard shows it as a stop message box.
    virtual void ShowError(std::string_view text) = 0;
    // Called after every status update so a user's "Cancel" can arrive while the download runs.
    virtual void ProcessPendingEvents() = 0;

    virtual bool IsCancelRequested() const = 0;
    virtual void ClearCancel() = 0;
};

} // namespace kestrova
