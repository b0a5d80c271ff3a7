// Spoils answers on purpose, so a client can prove it survives a bad line: each answer may be
// dropped, get a wrong checksum, garbage in front, another device's id, arrive in pieces or late.
#pragma once

#include "SimConfig.h"

#include <cstdint>
#include <random>
#include <vector>

namespace kestrova::sim {

enum class FrameFormat { Serial, Adapter };

// Bytes to write once this many microseconds have passed since the previous piece.
struct TimedBytes {
    uint64_t afterUs = 0;
    std::vector<uint8_t> bytes;
};

class FaultInjector {
public:
    // Longer than the usual response time-outs (30 ms serial, 33 ms adapter): the answer is late.
    static constexpr uint64_t kLateAnswerUs = 60000;
    // Pieces of a split answer follow each other well inside a response time-out.
    static constexpr uint64_t kPieceGapUs = 3000;

    FaultInjector(std::vector<FaultRule> rules, uint32_t seed);
    void SetRules(std::vector<FaultRule> rules) { m_rules = std::move(rules); }

    // The rules are tried in order; the first that fires decides. Empty result: dropped.
    std::vector<TimedBytes> Apply(std::vector<uint8_t> answer, FrameFormat format);

private:
    bool Fires(int percent);
    void SpoilChecksum(std::vector<uint8_t>& answer, FrameFormat format);
    void ChangeId(std::vector<uint8_t>& answer, FrameFormat format);
    std::vector<uint8_t> Garbage();

    std::vector<FaultRule> m_rules;
    std::mt19937 m_random;
};

} // namespace kestrova::sim
