/*
 * Checks FaultInjector::Apply, which turns one answer frame into timed pieces. A drop gives no
 * piece. A checksum or id fault gives one altered frame, and garbage puts noise before the intact
 * frame. A delay gives one late piece, and a split gives several pieces that join back to the
 * frame. Serial and adapter frames each keep their own checksum and id positions.
 */
#include "FaultInjector.h"

#include "KOVA/ProtocolFrame.h"
#include "comm/can_adapter/AdapterFrame.h"

#include <gtest/gtest.h>

namespace kestrova::sim {
namespace {

// A float read answer from controller 3, so a wrong-id fault has a known id to change.
std::vector<uint8_t> SerialAnswer() {
    ObjectMessage answer;
    answer.command = kClassReadAnswer | kProtoFloat;
    answer.index = 124;
    answer.subIndex = 1;
    answer.value = EncodeValue(kProtoFloat, 1500.0f);
    const SerialFrame frame = EncodeSerialFrame(3, answer);
    return {frame.begin(), frame.end()};
}

std::vector<uint8_t> Joined(const std::vector<TimedBytes>& pieces) {
    std::vector<uint8_t> all;
    for (const TimedBytes& piece : pieces) {
        all.insert(all.end(), piece.bytes.begin(), piece.bytes.end());
    }
    return all;
}

// Byte 11 holds the serial checksum over the whole frame.
bool SerialChecksumHolds(const std::vector<uint8_t>& frame) {
    return frame.size() == kSerialFrameSize &&
           frame[11] == SerialChecksum(std::span<const uint8_t, kSerialFrameSize>(
                            frame.data(), kSerialFrameSize));
}

// A rule of 100 percent makes the fault hit every call.
FaultInjector Always(FaultKind kind) {
    return FaultInjector({{kind, 100}}, 42);
}

TEST(FaultInjectorTest, NoRuleOrZeroPercentLeavesAnswersAlone) {
    FaultInjector none({}, 1);
    FaultInjector zero({{FaultKind::Drop, 0}}, 1);
    for (FaultInjector* injector : {&none, &zero}) {
        const auto pieces = injector->Apply(SerialAnswer(), FrameFormat::Serial);
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces[0].afterUs, 0u);
        EXPECT_EQ(pieces[0].bytes, SerialAnswer());
    }
}

TEST(FaultInjectorTest, EachKindSpoilsTheAnswerItsOwnWay) {
    EXPECT_TRUE(Always(FaultKind::Drop).Apply(SerialAnswer(), FrameFormat::Serial).empty());

    const auto checksum = Always(FaultKind::Checksum).Apply(SerialAnswer(), FrameFormat::Serial);
    ASSERT_EQ(checksum.size(), 1u);
    EXPECT_FALSE(SerialChecksumHolds(checksum[0].bytes));

    const auto wrongId = Always(FaultKind::WrongId).Apply(SerialAnswer(), FrameFormat::Serial);
    ASSERT_EQ(wrongId.size(), 1u);
    // The id goes from 3 to 4 and the checksum is recomputed, so the frame still looks valid.
    EXPECT_EQ(wrongId[0].bytes[2], 4);
    EXPECT_TRUE(SerialChecksumHolds(wrongId[0].bytes)) << "only the id check can catch it";

    const auto garbage = Always(FaultKind::Garbage).Apply(SerialAnswer(), FrameFormat::Serial);
    ASSERT_EQ(garbage.size(), 1u);
    const std::vector<uint8_t>& noisy = garbage[0].bytes;
    // The noise comes first and the original frame ends the output unchanged. The noise holds no
    // start byte, so a receiver cannot sync on a false frame.
    ASSERT_GT(noisy.size(), kSerialFrameSize);
    const size_t noise = noisy.size() - kSerialFrameSize;
    EXPECT_EQ(std::vector<uint8_t>(noisy.begin() + static_cast<ptrdiff_t>(noise), noisy.end()),
              SerialAnswer());
    EXPECT_EQ(std::find(noisy.begin(), noisy.begin() + static_cast<ptrdiff_t>(noise), kFrameStart),
              noisy.begin() + static_cast<ptrdiff_t>(noise))
        << "no start byte in the noise";

    const auto late = Always(FaultKind::Delay).Apply(SerialAnswer(), FrameFormat::Serial);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].afterUs, FaultInjector::kLateAnswerUs);
}

TEST(FaultInjectorTest, SplitAnswersArriveWholeInPieces) {
    FaultInjector split = Always(FaultKind::Split);
    // Twenty rounds, since a split may cut in a different place each time. The first piece is due
    // at once and each later one after kPieceGapUs.
    for (int round = 0; round < 20; ++round) {
        const auto pieces = split.Apply(SerialAnswer(), FrameFormat::Serial);
        ASSERT_GT(pieces.size(), 1u);
        EXPECT_EQ(Joined(pieces), SerialAnswer());
        EXPECT_EQ(pieces[0].afterUs, 0u);
        for (size_t i = 1; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].afterUs, FaultInjector::kPieceGapUs);
        }
    }
}

TEST(FaultInjectorTest, AdapterFramesGetTheirOwnChecksumAndIdentifier) {
    const AdapterFrameBytes frame = EncodeAdapterFrame(kAdapterCanMessage, 8, 0, 5);
    const std::vector<uint8_t> bytes(frame.begin(), frame.end());
    const auto wrongId = Always(FaultKind::WrongId).Apply(bytes, FrameFormat::Adapter);
    ASSERT_EQ(wrongId.size(), 1u);
    const auto& changed = wrongId[0].bytes;
    // For adapter frames the id sits at byte 4 (5 becomes 6) and the checksum at byte 16,
    // recomputed after the change.
    EXPECT_EQ(changed[4], 6);
    EXPECT_EQ(changed[16], AdapterChecksum(std::span<const uint8_t, kAdapterFrameSize>(
                               changed.data(), kAdapterFrameSize)));
    const auto spoiled = Always(FaultKind::Checksum).Apply(bytes, FrameFormat::Adapter);
    EXPECT_NE(spoiled[0].bytes[16], frame[16]);
}

TEST(FaultInjectorTest, PercentagesAreRoughlyKept) {
    FaultInjector injector({{FaultKind::Drop, 30}}, 7);
    int dropped = 0;
    // 30 percent of 2000 is 600, and the bounds allow 150 either way.
    for (int i = 0; i < 2000; ++i) {
        dropped += injector.Apply(SerialAnswer(), FrameFormat::Serial).empty() ? 1 : 0;
    }
    EXPECT_GT(dropped, 450);
    EXPECT_LT(dropped, 750);
}

} // namespace
} // namespace kestrova::sim
