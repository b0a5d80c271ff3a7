// Whatever a Telnet COM port control server sends goes through the decoder and the option
// answers; the stream is cut at a place the input chooses.
#include "comm/transport/TelnetCodec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrova::telnet;
    if (size == 0) {
        return 0;
    }
    const auto wire = std::span<const uint8_t>(data + 1, size - 1);
    const size_t cut = wire.empty() ? 0 : data[0] % (wire.size() + 1);

    CTelnetDecoder whole;
    TelnetInput once;
    whole.Feed(wire, once);
    CTelnetDecoder split;
    TelnetInput twice;
    split.Feed(wire.first(cut), twice);
    split.Feed(wire.subspan(cut), twice);
    // Where the reads end must not change what was received.
    if (once.data != twice.data || once.requests != twice.requests ||
        once.subnegotiations != twice.subnegotiations) {
        std::abort();
    }
    CTelnetOptions options;
    options.Offers();
    for (const OptionRequest& request : once.requests) {
        const std::vector<uint8_t> answer = options.Answer(request);
        if (!answer.empty() && (answer.size() != 3 || answer[0] != kIac)) {
            std::abort();
        }
    }
    // Escaped data decodes to itself.
    std::vector<uint8_t> escaped;
    AppendEscaped(wire, escaped);
    CTelnetDecoder back;
    TelnetInput same;
    back.Feed(escaped, same);
    if (same.data.size() != wire.size() || !same.requests.empty() ||
        !std::equal(wire.begin(), wire.end(), same.data.begin())) {
        std::abort();
    }
    return 0;
}
