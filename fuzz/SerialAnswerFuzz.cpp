// Whatever a serial line delivers goes through the receive rules and the answer checks.
#include "KOVA/SerialAnswer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrova;
    // The receive loop's view: resynchronise on the first read, then check what was kept.
    uint8_t buffer[kSerialFrameSize] = {};
    const auto input = std::span<const uint8_t>(data, size);
    const size_t start = FindFrameStart(input);
    const size_t kept = std::min(input.size() - start, kSerialFrameSize);
    std::memcpy(buffer, input.data() + start, kept);
    const auto received = std::span<const uint8_t>(buffer, kept);
    IsCompleteFrame(received);
    ObjectMessage request;
    request.command = kClassRead | kProtoInt32;
    request.index = size > 0 ? data[0] : 0;
    const AnswerVerdict verdict = CheckSerialAnswer(received, 1, request, false);
    if (verdict == AnswerVerdict::Accepted) {
        const ObjectMessage answer = SerialFrameMessage(std::span<const uint8_t, 13>(buffer, 13));
        DecodeValue(TypeCodeOf(answer.command), answer.value).AsInt32();
    }
    FailureOf(verdict, kept);
    return 0;
}
