/*
 * Checks that once Missed records an object by index, sub-index and time, WaitBefore returns the
 * part of the constructor's window still left for that exact object, and zero for any other object
 * or once the window has passed. The tests pass explicit millisecond times instead of reading a
 * clock.
 */
#include "KOVA/LateAnswerGuard.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(LateAnswerGuardTest, OnlyTheMissedObjectWaitsAndOnlyForTheRestOfTheWindow) {
    LateAnswerGuard guard(60);
    guard.Missed(0x2000, 1, 1000);
    struct Case {
        int index;
        int subIndex;
        uint64_t nowMs;
        int waitMs;
    };
    // At 1045, 45 of the 60 ms have passed, leaving 15; from 1060 on nothing is left, and other
    // sub-indices or indices never wait.
    const Case cases[] = {
        {0x2000, 1, 1000, 60}, {0x2000, 1, 1045, 15}, {0x2000, 1, 1060, 0},
        {0x2000, 1, 5000, 0},  {0x2000, 2, 1000, 0},  {0x2001, 1, 1000, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(guard.WaitBefore(c.index, c.subIndex, c.nowMs), c.waitMs)
            << c.index << "," << c.subIndex << " at " << c.nowMs;
    }
}

TEST(LateAnswerGuardTest, MissingAgainRestartsTheWindow) {
    LateAnswerGuard guard(60);
    guard.Missed(7, 0, 1000);
    guard.Missed(7, 0, 1050);
    // The second miss at 1050 moves the end of the window to 1110, so 10 ms remain at 1100 instead
    // of none.
    EXPECT_EQ(guard.WaitBefore(7, 0, 1100), 10);
}

// A poll cycle of an unplugged controller misses many objects; the latest ones are kept.
TEST(LateAnswerGuardTest, ManyMissedObjectsKeepTheLatest) {
    LateAnswerGuard guard(100);
    for (int index = 1; index <= 20; ++index) {
        guard.Missed(index, 0, 1000 + static_cast<uint64_t>(index));
    }
    EXPECT_EQ(guard.WaitBefore(20, 0, 1050), 70);
    EXPECT_EQ(guard.WaitBefore(13, 0, 1050), 63);
    // Object 1 would still have 1001 + 100 - 1050 = 51 ms if it were kept, so the zero shows the
    // oldest entries were dropped while 13 and 20 were not.
    EXPECT_EQ(guard.WaitBefore(1, 0, 1050), 0);
}

} // namespace
} // namespace kestrova
