// Paced rounds for the commands that watch values (monitor, script vars --watch): one round every
// 1/rate seconds, for a number of rounds or until Ctrl-C, printed as CSV lines.
#pragma once

#include "HeldInterrupt.h"
#include "KOVA/KOVA_Interface.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::cli {

struct SamplingOptions {
    double rateHz = 10.0;
    int64_t count = 0; // 0: until Ctrl-C
};

inline constexpr double kLowestRateHz = 0.01;
inline constexpr double kHighestRateHz = 1000.0;

// Takes "--rate HZ" and "--count N" (also "--rate=HZ") out of the words and leaves the others in
// order. On a bad value returns the message for a usage error.
std::optional<std::string> TakeSamplingOptions(std::vector<std::string>& words,
                                               SamplingOptions& options);

class SamplingLoop {
public:
    // Holds Ctrl-C back while it lives, so that it ends the loop between two rounds instead of
    // killing the process in the middle of an exchange.
    explicit SamplingLoop(const SamplingOptions& options);

    // Waits until the next round is due (the first is due at once); false when every round has
    // been taken or Ctrl-C came. A round that ran late is not made up with a burst.
    bool NextRound();
    // Milliseconds from the start of the first round to the start of the current one.
    int64_t RoundTimeMs() const { return m_roundTimeMs; }

private:
    SamplingOptions m_options;
    uint64_t m_startUs = 0;
    uint64_t m_nextUs = 0;
    int64_t m_rounds = 0;
    int64_t m_roundTimeMs = 0;
    HeldInterrupt m_interrupt;
};

// Whether a failed read ends the watching command: in its first round any failure does (the
// object cannot be read at all), later only a failed port (a device unplugged records nothing
// more); a frame lost in a long recording only leaves its field empty.
bool FailureEndsWatch(bool firstRound, ExchangeFailure failure);

// "time_ms,field,field,...".
std::string CsvLine(std::string_view first, const std::vector<std::string>& fields);

} // namespace kestrova::cli
