/*
 * Drives DownloadScriptImage against a fake controller that records every SetVal write, so each
 * test compares the exact sequence. That sequence is a stop write to index 7, the size to index
 * 250, one write to index 251 per little-endian four-byte word, and an accept write to index 7.
 * The fake can replace the size with an acknowledged value and can fail any chosen write. This
 * shows that the acknowledged size sets the word count, which failures end the download, and how
 * the progress callback can cancel before the accept. The word-count, size and message helpers are
 * checked last.
 */
#include "script/ScriptDownload.h"

#include "KOVA/KOVA_Interface.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace kestrova {
namespace {

// Records every write; acknowledges the size as `acknowledgedSize` when set, fails listed writes.
class DownloadController : public CKOVA_Interface {
public:
    DownloadController() : CKOVA_Interface("test", 1, 30) {}

    // The write is recorded before failing, so a failed write still appears in writes. Because
    // value is a reference, assigning it on index 250 is how the fake hands back an acknowledged
    // size.
    bool SetVal(int32_t& value, int index, int subIndex) override {
        writes.push_back({index, subIndex, value});
        // After the push, writes.size() is the 1-based number of this write.
        if (failAtWrite == static_cast<int>(writes.size())) {
            return false;
        }
        if (index == 250 && acknowledgedSize) {
            value = *acknowledgedSize;
        }
        return true;
    }

    struct Write {
        int index;
        int subIndex;
        int32_t value;
        bool operator==(const Write&) const = default;
    };
    std::vector<Write> writes;
    std::optional<int32_t> acknowledgedSize;
    int failAtWrite = 0; // 1-based; 0 never

protected:
    // Returns false without sending anything. Every write these tests expect arrives through
    // SetVal.
    bool Transact(const ObjectMessage&, bool, WireValue&) override { return false; }
};

// An image of code length 8 (18 bytes) followed by one name "ab".
std::vector<uint8_t> ImageWithCodeLength8() {
    // Ten header bytes and eight code bytes end at offset 17. The name "ab" and its terminator
    // follow, giving 21 bytes in all.
    std::vector<uint8_t> bytes = {0x21, 0x53, 0x43, 0x52, 0,  8,  0,   0,   1,   0, 13,
                                  5,    17,   0,    0,    30, 11, 255, 'a', 'b', 0};
    return bytes;
}

int32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    // b0 is the lowest byte. b3 is widened to uint32_t before the shift, so a byte above 127 is
    // not shifted into the sign bit of an int.
    return static_cast<int32_t>(b0 | (b1 << 8) | (b2 << 16) | (uint32_t(b3) << 24));
}

TEST(ScriptDownload, SendsStopSizeEveryWordThenAccept) {
    DownloadController controller;
    const auto bytes = ImageWithCodeLength8();
    // The size is 18 = 10 + 8. 18 bytes need 5 words, and the fifth word covers offsets 16 to 19.
    const DownloadOutcome outcome = DownloadScriptImage(controller, bytes, 8);
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.size, 18);
    const std::vector<DownloadController::Write> expected = {
        {7, 0, 9},
        {250, 0, 18},
        {251, 0, Word(0x21, 0x53, 0x43, 0x52)},
        {251, 0, Word(0, 8, 0, 0)},
        {251, 0, Word(1, 0, 13, 5)},
        {251, 0, Word(17, 0, 0, 30)},
        {251, 0, Word(11, 255, 'a', 'b')}, // the last word takes bytes of the name area
        {7, 0, 3},
    };
    EXPECT_EQ(controller.writes, expected);
}

TEST(ScriptDownload, TheAcknowledgedSizeDecidesTheWords) {
    DownloadController controller;
    // The controller answers 16, so only 4 words are sent although the image has 18 bytes.
    // outcome.size reports the acknowledged value.
    controller.acknowledgedSize = 16;
    const DownloadOutcome outcome = DownloadScriptImage(controller, ImageWithCodeLength8(), 8);
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.size, 16);
    // The writes are the stop, the size, four words and the accept.
    ASSERT_EQ(controller.writes.size(), 1u + 1u + 4u + 1u);
    EXPECT_EQ(controller.writes[5].value, Word(17, 0, 0, 30));
    EXPECT_EQ(controller.writes.back(), (DownloadController::Write{7, 0, 3}));
}

TEST(ScriptDownload, AnImageEndingInsideTheLastWordIsPaddedWithZeros) {
    // 11 bytes: header with code length 1 and HALT, no names.
    const std::vector<uint8_t> bytes = {0x21, 0x53, 0x43, 0x52, 0, 1, 0, 0, 0, 0, 255};
    // Word 2 covers offsets 8 to 11. Offset 11 lies past the 11-byte image and reads as zero,
    // giving bytes 0, 0, 255, 0. Word 3 starts beyond the end, so it is all zero.
    EXPECT_EQ(ImageWord(bytes, 2), 0x00FF0000u);
    EXPECT_EQ(ImageWord(bytes, 3), 0u);
    DownloadController controller;
    EXPECT_TRUE(DownloadScriptImage(controller, bytes, 1).succeeded);
    // An 11-byte image needs 3 words.
    ASSERT_EQ(controller.writes.size(), 1u + 1u + 3u + 1u);
    EXPECT_EQ(controller.writes[4].value, 0x00FF0000);
}

struct FailureCase {
    const char* name;
    int failAtWrite;
    size_t writesSent;
    bool succeeded;
};

class DownloadFailure : public testing::TestWithParam<FailureCase> {};

// A failed stop (write 1) does not end the download: all 8 writes go out and it succeeds. A failed
// size, word or accept stops at that write and reports failure.
TEST_P(DownloadFailure, StopsAtTheFirstFailedWriteExceptTheStop) {
    DownloadController controller;
    controller.failAtWrite = GetParam().failAtWrite;
    const DownloadOutcome outcome = DownloadScriptImage(controller, ImageWithCodeLength8(), 8);
    EXPECT_EQ(outcome.succeeded, GetParam().succeeded);
    EXPECT_EQ(controller.writes.size(), GetParam().writesSent);
}

INSTANTIATE_TEST_SUITE_P(Writes, DownloadFailure,
                         testing::Values(FailureCase{"stop", 1, 8, true},
                                         FailureCase{"size", 2, 2, false},
                                         FailureCase{"third word", 5, 5, false},
                                         FailureCase{"accept", 8, 8, false}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so spaces
                             // are replaced.
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(ScriptDownload, ProgressIsToldOfEveryWordAndCanCancelBeforeTheAccept) {
    DownloadController controller;
    std::vector<std::pair<size_t, size_t>> reports;
    // Always returns true, so this run is never cancelled.
    const auto record = [&reports](size_t sent, size_t count) {
        reports.emplace_back(sent, count);
        return true;
    };
    EXPECT_TRUE(DownloadScriptImage(controller, ImageWithCodeLength8(), 8, record).succeeded);
    // The callback runs before each of the 5 words and once after the last, six calls in all.
    const std::vector<std::pair<size_t, size_t>> expected = {{0, 5}, {1, 5}, {2, 5},
                                                             {3, 5}, {4, 5}, {5, 5}};
    EXPECT_EQ(reports, expected);

    for (size_t stopAt : {size_t{0}, size_t{2}, size_t{5}}) {
        SCOPED_TRACE(stopAt);
        DownloadController cancelled;
        const DownloadOutcome outcome =
            DownloadScriptImage(cancelled, ImageWithCodeLength8(), 8,
                                [stopAt](size_t sent, size_t) { return sent < stopAt; });
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_EQ(outcome.wordsSent, stopAt);
        ASSERT_EQ(cancelled.writes.size(), 2 + stopAt) << "stop, size and the words before";
        EXPECT_NE(cancelled.writes.back(), (DownloadController::Write{7, 0, 3}))
            << "a cancelled image is never accepted";
    }
}

TEST(ScriptDownload, WordCountAndMessages) {
    // 18 rounds up to 5 words and 16 divides exactly. Zero and negative sizes give no words.
    EXPECT_EQ(DownloadWordCount(18), 5u);
    EXPECT_EQ(DownloadWordCount(16), 4u);
    EXPECT_EQ(DownloadWordCount(0), 0u);
    EXPECT_EQ(DownloadWordCount(-8), 0u);
    // The ten header bytes plus the code length 8.
    EXPECT_EQ(DownloadSize(8), 18);
    EXPECT_EQ(FormatDownloadSucceeded("test.bin", 16),
              ">>> test.bin - download 16 byte(s) successfully");
    EXPECT_EQ(FormatDownloadFailed("test.bin"), ">>> test.bin - download failed");
}

} // namespace
} // namespace kestrova
