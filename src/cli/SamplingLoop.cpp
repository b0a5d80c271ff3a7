/*
 * Reads the --rate and --count options of the watching commands and paces their rounds on a fixed
 * time grid. A command calls NextRound before each round. The first call fixes the start of the
 * grid, and each later one waits for the next due time while watching for a held Ctrl-C, which
 * ends the loop between rounds. FailureEndsWatch and CsvLine help such a command decide when a
 * failed read ends it and build its output rows.
 */
#include "SamplingLoop.h"

#include "KOVA/ExchangeStatus.h"
#include "ObjectArgument.h"
#include "platform/Clock.h"

namespace kestrova::cli {
namespace {

std::string FormatRate(double value) {
    // std::to_string prints six decimals, and the zeros are trimmed: "1000.000000" becomes "1000."
    // and then "1000". The search stops at the ".", so zeros in the integer part stay.
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

} // namespace

std::optional<std::string> TakeSamplingOptions(std::vector<std::string>& words,
                                               SamplingOptions& options) {
    std::vector<std::string> rest;
    for (size_t at = 0; at < words.size(); ++at) {
        std::string_view word = words[at];
        std::optional<std::string_view> value;
        // Only a word starting with "--" is split at "=", so a value word that contains "=" is
        // left alone.
        if (const size_t equals = word.find('='); word.starts_with("--") && equals != word.npos) {
            value = word.substr(equals + 1);
            word = word.substr(0, equals);
        }
        if (word != "--rate" && word != "--count") {
            // Every other word, including other options, stays in its original order for the
            // command to read.
            rest.push_back(words[at]);
            continue;
        }
        if (!value) {
            if (at + 1 >= words.size()) {
                return "option " + std::string(word) + " needs a value";
            }
            value = words[++at];
        }
        if (word == "--count") {
            // A count can only be 1 or more here. Running until Ctrl-C is the default count of 0,
            // which cannot be typed.
            const auto count = ParseInteger(*value, 1, INT64_MAX);
            if (!count) {
                return "option --count needs a whole number of rounds from 1, not '" +
                       std::string(*value) + "'";
            }
            options.count = *count;
            continue;
        }
        const auto rate = ParseFloatValue(*value);
        if (!rate || *rate < kLowestRateHz || *rate > kHighestRateHz) {
            return "option --rate needs samples per second from " + FormatRate(kLowestRateHz) +
                   " to " + FormatRate(kHighestRateHz) + ", not '" + std::string(*value) + "'";
        }
        options.rateHz = *rate;
    }
    // On any error the function returns before this point, leaving words as they were.
    words = std::move(rest);
    return std::nullopt;
}

SamplingLoop::SamplingLoop(const SamplingOptions& options) : m_options(options) {}

bool SamplingLoop::NextRound() {
    // A count of 0 never ends the loop here.
    if (m_options.count > 0 && m_rounds >= m_options.count) {
        return false;
    }
    // For example, 10 Hz gives 100000 µs and 1000 Hz gives 1000 µs.
    const auto periodUs = static_cast<uint64_t>(1e6 / m_options.rateHz);
    // A Ctrl-C that came during the previous round ends the loop before any wait.
    if (m_interrupt.TakePending()) {
        return false;
    }
    uint64_t nowUs = TickCountUs();
    // The first call anchors the grid at the current time, so the first round starts without
    // waiting.
    if (m_rounds == 0) {
        m_startUs = nowUs;
        m_nextUs = nowUs;
    }
    // Another signal can end the wait early; only the due time or Ctrl-C end it here.
    for (; nowUs < m_nextUs; nowUs = TickCountUs()) {
        if (m_interrupt.TakeWithin(m_nextUs - nowUs)) {
            return false;
        }
    }
    // Rounds stay on the grid of the first one; a slow round skips the slots it missed.
    m_nextUs += periodUs;
    // Example with a period of 100000 µs: if a round ends at 420000 while the slot at 300000 was
    // due, the sum gives 400000, which is already past. The formula then moves to 420000 + 100000
    // - 20000 = 500000, the next slot on the grid.
    if (m_nextUs <= nowUs) {
        m_nextUs = nowUs + periodUs - (nowUs - m_startUs) % periodUs;
    }
    // Whole milliseconds since the first round started, which is 0 for the first round.
    m_roundTimeMs = static_cast<int64_t>((nowUs - m_startUs) / 1000);
    ++m_rounds;
    return true;
}

bool FailureEndsWatch(bool firstRound, ExchangeFailure failure) {
    // Only the first round lets any failure end the watch; after that, only port failures do.
    return firstRound || IsPortFailure(failure);
}

// Fields are joined as given, without quoting. CsvLine("120", {"1", "", "3"}) gives "120,1,,3", so
// an empty field still keeps its column.
std::string CsvLine(std::string_view first, const std::vector<std::string>& fields) {
    std::string line(first);
    for (const std::string& field : fields) {
        line += ',';
        line += field;
    }
    return line;
}

} // namespace kestrova::cli
