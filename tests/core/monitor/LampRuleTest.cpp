/*
 * Tests the lamp rules. A lamp is grey (NoData) when its word failed to read or its channel is
 * disabled, and otherwise shows one bit. BitIsSet reads bits safely out of range. ShownWords keeps
 * the last drawn word and flag, so lamps are redrawn only when that pair changes.
 */
#include "monitor/LampRule.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

struct WordCase {
    int32_t word;
    bool readOk;
    int bit;
    LampShade expected;
};

class WordLampShadeTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordLampShadeTest, GreyOnFailureElseTheBit) {
    const WordCase& c = GetParam();
    // When the read failed the word is ignored. Otherwise the given bit decides On or Off; bit 31
    // of -1 is set.
    EXPECT_EQ(WordLampShade(c.word, c.readOk, c.bit), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Words, WordLampShadeTest,
                         ::testing::Values(WordCase{0x5, true, 0, LampShade::On},
                                           WordCase{0x5, true, 1, LampShade::Off},
                                           WordCase{0x5, true, 2, LampShade::On},
                                           WordCase{0x10000, true, 16, LampShade::On},
                                           WordCase{-1, true, 31, LampShade::On},
                                           WordCase{-1, false, 0, LampShade::NoData},
                                           WordCase{0x5, false, 0, LampShade::NoData}));

struct ChannelCase {
    int32_t enable;
    int32_t values;
    int index;
    LampShade expected;
};

class ChannelLampShadeTest : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelLampShadeTest, GreyWhenDisabledElseTheValue) {
    const ChannelCase& c = GetParam();
    // A channel whose enable bit is clear shows NoData whatever its value bit. An enabled channel
    // shows its value bit.
    EXPECT_EQ(ChannelLampShade(c.enable, c.values, c.index), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Channels, ChannelLampShadeTest,
                         ::testing::Values(ChannelCase{0b101, 0b001, 0, LampShade::On},
                                           ChannelCase{0b101, 0b001, 2, LampShade::Off},
                                           ChannelCase{0b101, 0b010, 1, LampShade::NoData},
                                           ChannelCase{0, -1, 11, LampShade::NoData},
                                           ChannelCase{0x800, 0x800, 11, LampShade::On}));

TEST(BitIsSetTest, OutOfRangeBitsAreClear) {
    // Bits outside 0 through 31 read as clear instead of being shifted out of range.
    EXPECT_FALSE(BitIsSet(-1, 32));
    EXPECT_FALSE(BitIsSet(-1, -1));
    EXPECT_TRUE(BitIsSet(-1, 31));
}

TEST(ShownWordsTest, ReportsOnlyChangesOfThePair) {
    // The status lamps start from (-2, failed) so the first read, even a failed one, draws.
    ShownWords shown(-2, 0);
    EXPECT_TRUE(shown.TakeIfChanged(-1, 0));  // failed read: grey
    EXPECT_FALSE(shown.TakeIfChanged(-1, 0)); // failed again: nothing to draw
    EXPECT_TRUE(shown.TakeIfChanged(5, 1));
    EXPECT_FALSE(shown.TakeIfChanged(5, 1));
    EXPECT_TRUE(shown.TakeIfChanged(5, 0)); // same word, other flag
    EXPECT_TRUE(shown.TakeIfChanged(4, 0)); // other word, same flag
}

TEST(ShownWordsTest, ForgetForcesTheNextDraw) {
    ShownWords shown(-1, -1);
    EXPECT_TRUE(shown.TakeIfChanged(3, 1));
    // After Forget the same pair counts as a change once more, and then only on its first take.
    shown.Forget();
    EXPECT_TRUE(shown.TakeIfChanged(3, 1));
    EXPECT_FALSE(shown.TakeIfChanged(3, 1));
}

} // namespace
} // namespace kestrova
