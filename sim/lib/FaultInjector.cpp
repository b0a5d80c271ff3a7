/*
 * Turns one encoded answer into timed byte pieces. Apply rolls each rule's percentage in order on
 * one seeded generator, and only the first rule that fires shapes the answer. When none fires, the
 * answer goes whole and at once. Checksum and id faults edit the bytes in place, and ChangeId
 * recomputes the checksum afterwards.
 */
#include "FaultInjector.h"

#include "KOVA/ProtocolFrame.h"
#include "comm/can_adapter/AdapterFrame.h"

namespace kestrova::sim {
namespace {

// Only a frame of exactly its format's full size gets its checksum recomputed; other lengths are
// left alone.
void Rechecksum(std::vector<uint8_t>& answer, FrameFormat format) {
    if (format == FrameFormat::Serial && answer.size() == kSerialFrameSize) {
        answer[11] = SerialChecksum(
            std::span<const uint8_t, kSerialFrameSize>(answer.data(), kSerialFrameSize));
    } else if (format == FrameFormat::Adapter && answer.size() == kAdapterFrameSize) {
        answer[16] = AdapterChecksum(
            std::span<const uint8_t, kAdapterFrameSize>(answer.data(), kAdapterFrameSize));
    }
}

} // namespace

// A zero seed takes one from the system, so only a non-zero seed repeats a run.
FaultInjector::FaultInjector(std::vector<FaultRule> rules, uint32_t seed)
    : m_rules(std::move(rules)), m_random(seed != 0 ? seed : std::random_device{}()) {}

bool FaultInjector::Fires(int percent) {
    if (percent <= 0) {
        return false;
    }
    // Draws 0 .. 99, so 100 or more always fires and 25 fires on a quarter of the draws.
    return std::uniform_int_distribution<int>(0, 99)(m_random) < percent;
}

void FaultInjector::SpoilChecksum(std::vector<uint8_t>& answer, FrameFormat format) {
    const size_t at = format == FrameFormat::Serial ? 11 : 16;
    if (answer.size() > at) {
        // Adds 1 .. 255 modulo 256, so the byte always differs from what it was.
        answer[at] = static_cast<uint8_t>(answer[at] + 1 + m_random() % 255);
    }
}

void FaultInjector::ChangeId(std::vector<uint8_t>& answer, FrameFormat format) {
    // A neighbour's id with a correct checksum: only the id check can catch it.
    const size_t at = format == FrameFormat::Serial ? 2 : 4;
    if (answer.size() > at) {
        answer[at] = static_cast<uint8_t>(answer[at] + 1);
        Rechecksum(answer, format);
    }
}

std::vector<uint8_t> FaultInjector::Garbage() {
    // One to eight bytes, none of them equal to the frame start byte.
    std::vector<uint8_t> noise(1 + m_random() % 8);
    for (uint8_t& byte : noise) {
        do {
            byte = static_cast<uint8_t>(m_random());
        } while (byte == kFrameStart);
    }
    return noise;
}

std::vector<TimedBytes> FaultInjector::Apply(std::vector<uint8_t> answer, FrameFormat format) {
    for (const FaultRule& rule : m_rules) {
        if (!Fires(rule.percent)) {
            continue;
        }
        switch (rule.kind) {
        case FaultKind::Drop:
            return {};
        case FaultKind::Checksum:
            SpoilChecksum(answer, format);
            return {{0, std::move(answer)}};
        case FaultKind::Garbage: {
            std::vector<uint8_t> noisy = Garbage();
            noisy.insert(noisy.end(), answer.begin(), answer.end());
            return {{0, std::move(noisy)}};
        }
        case FaultKind::WrongId:
            ChangeId(answer, format);
            return {{0, std::move(answer)}};
        case FaultKind::Split: {
            std::vector<TimedBytes> pieces;
            size_t at = 0;
            while (at < answer.size()) {
                // Pieces are 1 .. 5 bytes, with the last one cut to what is left. An empty answer
                // gives no pieces, which reads as dropped.
                const size_t size = std::min<size_t>(answer.size() - at, 1 + m_random() % 5);
                pieces.push_back(
                    {at == 0 ? 0 : kPieceGapUs,
                     std::vector<uint8_t>(answer.begin() + at, answer.begin() + at + size)});
                at += size;
            }
            return pieces;
        }
        case FaultKind::Delay:
            return {{kLateAnswerUs, std::move(answer)}};
        }
    }
    return {{0, std::move(answer)}};
}

} // namespace kestrova::sim
