/*
 * Runs CheckImage over hand-written script images given as hex and checks the problem it reports.
 * Each case names a fault, or none for a sound image. The expected text is compared as a prefix,
 * so a case may give only the start of a message.
 */
#include "script/ImageCheck.h"

#include "ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova {
namespace {

struct CheckCase {
    const char* name;
    std::string hex;
    std::string problem; // empty: the image is sound
};

class ImageCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ImageCheckTest, FindsTheFault) {
    const CheckCase& c = GetParam();
    const ImageCheck check = CheckImage(test::FromHex(c.hex));
    // ok must be true exactly when the case expects no problem; the reported problem is printed on
    // failure.
    EXPECT_EQ(check.ok, c.problem.empty()) << check.problem;
    // Only the first part of the reported problem, as long as the expected text, is compared. So
    // "code length does not match" accepts any message that starts that way.
    EXPECT_EQ(check.problem.substr(0, c.problem.size()), c.problem);
}

// The last argument names each generated test after its case, so a failure shows the fault's name.
INSTANTIATE_TEST_SUITE_P(
    Images, ImageCheckTest,
    ::testing::Values(
        CheckCase{"assignment", "21 53 43 52 00 08 00 00 01 00 11 00 00 0d 01 1e 0b ff", ""},
        CheckCase{"unreachableCodeIsNotFollowed", "21 53 43 52 00 05 00 00 00 00 19 0e 00 0b ff",
                  ""},
        CheckCase{"badMagic", "21 53 43 53 00 01 00 00 00 00 ff", "bad header"},
        CheckCase{"shortHeader", "21 53 43 52 00 01", "image shorter than its header"},
        CheckCase{"codeLengthBeyondBytes", "21 53 43 52 00 05 00 00 00 00 ff",
                  "code length does not match the image"},
        CheckCase{"noCode", "21 53 43 52 00 00 00 00 00 00", "code length does not match"},
        CheckCase{"unknownOpcode", "21 53 43 52 00 02 00 00 00 00 97 ff", "unknown opcode at 10"},
        CheckCase{"operandBeyondCode", "21 53 43 52 00 03 00 00 00 00 0f 01 ff",
                  "operand beyond the code at 10"},
        CheckCase{"noHalt", "21 53 43 52 00 03 00 00 00 00 0d 01 0b",
                  "code does not end with HALT"},
        CheckCase{"variableOutOfRange", "21 53 43 52 00 05 00 00 00 00 12 00 00 0b ff",
                  "variable index out of range at 10"},
        CheckCase{"jumpIntoAnOperand", "21 53 43 52 00 04 00 00 00 00 19 0b 00 ff",
                  "jump into no instruction at 10"},
        CheckCase{"jumpBeyondTheCode", "21 53 43 52 00 04 00 00 00 00 19 ff 00 ff",
                  "jump into no instruction at 10"},
        CheckCase{"popOfAnEmptyStack", "21 53 43 52 00 02 00 00 00 00 0b ff",
                  "stack underflow at 10"},
        CheckCase{"valueLeftAtHalt", "21 53 43 52 00 03 00 00 00 00 0d 01 ff",
                  "values left on the stack at 12"},
        CheckCase{"pathsDisagree", "21 53 43 52 00 07 00 00 00 00 0c 1b 10 00 0c 0c ff",
                  "stack depth differs between paths"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestrova
