// A download page that remembers everything the download told it, and lets a test act on a
// status line (announce the receiver, press "Cancel").
#pragma once

#include "firmware/DownloadPage.h"

#include <functional>
#include <string>
#include <vector>

namespace kestrova::test {

// A download page that records each call in public fields the test reads afterwards.
class RecordingDownloadPage : public DownloadPage {
public:
    using StatusHook = std::function<void(RecordingDownloadPage& page, const std::string& status)>;

    void SetStatus(std::string_view text) override {
        // Stored before the hook runs, so the hook finds it as statuses.back() and may set
        // `cancelled` in reply.
        statuses.emplace_back(text);
        if (onStatus) {
            onStatus(*this, statuses.back());
        }
    }
    void SetProgressRange(int low, int high) override {
        rangeLow = low;
        rangeHigh = high;
    }
    // Keeps every position in order, not just the last.
    void SetProgressPosition(int position) override { positions.push_back(position); }
    void ShowError(std::string_view text) override { errors.emplace_back(text); }
    // Only counts the rounds; no events are processed.
    void ProcessPendingEvents() override { ++eventRounds; }
    bool IsCancelRequested() const override { return cancelled; }
    void ClearCancel() override { cancelled = false; }

    // How many times exactly this status text was set.
    size_t Count(const std::string& status) const {
        return static_cast<size_t>(std::count(statuses.begin(), statuses.end(), status));
    }

    StatusHook onStatus;
    std::vector<std::string> statuses;
    std::vector<std::string> errors;
    std::vector<int> positions;
    // Stay -1 until SetProgressRange is called.
    int rangeLow = -1;
    int rangeHigh = -1;
    int eventRounds = 0;
    bool cancelled = false;
};

} // namespace kestrova::test
