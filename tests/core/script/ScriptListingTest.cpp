/*
 * Tests FormatListing, which renders a compiled image, its labels and its variable names as text.
 * The text has a "# !SCR" heading, a "# Bytecodes" section of label lines and tab-indented
 * instructions, and a "# Variables" section of indexed names. WriteListing writes the same text to
 * a file. Some tests build the input by compiling source through the test support, with labels
 * from ListingLabelsOf. Others assemble images byte by byte with FromHex to reach each operand
 * form, unassigned opcodes, jumps to unlabeled addresses and operands cut off by the end of the
 * image.
 */
#include "script/ScriptListing.h"

#include "ScriptTestSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova {
namespace {

// Lists a compiled result with the labels that ListingLabelsOf derives from it, the way the tool's
// own listing would.
std::string ListingOf(const test::CompileResult& result) {
    return FormatListing(result.compiled.image, ListingLabelsOf(result.compiled),
                         result.compiled.variableNames);
}

TEST(ListingTest, EmptyScriptHasSixLines) {
    // Even an empty script holds a HALT. The six lines are the heading, a blank line, the
    // bytecodes heading, HALT, a blank line and the variables heading.
    EXPECT_EQ(ListingOf(test::Compile("")), "# !SCR\n\n# Bytecodes\n\t\tHALT\n\n# Variables\n");
}

TEST(ListingTest, WholeListingOfALoop) {
    // Mnemonics are padded to six characters before the operand. An assignment target is listed
    // with '&' in place of the last pad space, and a read is listed without it. A constant 0
    // prints as "(0)" with no size letter, while small constants carry "(B)". Jump targets and
    // label lines use compiler names such as @_4.
    EXPECT_EQ(ListingOf(test::Compile("n = 0; while (n < 10) n += 2;")), "# !SCR\n"
                                                                         "\n"
                                                                         "# Bytecodes\n"
                                                                         "\t\tPUSH &n\n"
                                                                         "\t\tPUSH  (0)\n"
                                                                         "\t\tASSIGN\n"
                                                                         "\t\tPOP\n"
                                                                         "@_4:\n"
                                                                         "\t\tPUSH  n\n"
                                                                         "\t\tPUSH  10(B)\n"
                                                                         "\t\tLT\n"
                                                                         "\t\tJPF   @_5\n"
                                                                         "\t\tPUSH &n\n"
                                                                         "\t\tPUSH  2(B)\n"
                                                                         "\t\tASSIGN_ADD\n"
                                                                         "\t\tPOP\n"
                                                                         "\t\tJP    @_4\n"
                                                                         "@_5:\n"
                                                                         "\t\tHALT\n"
                                                                         "\n"
                                                                         "# Variables\n"
                                                                         "\t\t[0]\tn\n");
}

TEST(ListingTest, PrintsEveryOperandKind) {
    // Code starts after a ten-byte header, and the trailing comments give each instruction's
    // offset. Multi-byte operands are little-endian and signed: "fb" is -5, "d4 fe" is -300 and
    // "a0 86 01 00" is 100000.
    const std::vector<uint8_t> image = test::FromHex("21 53 43 52 00 22 00 00 02 00"
                                                     "0d fb"          // 10 PUSH -5(B)
                                                     "0e d4 fe"       // 12 PUSH -300(W)
                                                     "0f a0 86 01 00" // 15 PUSH 100000(D)
                                                     "10 00 00 00 3f" // 20 PUSH 0.5(F)
                                                     "11 00 00"       // 25 PUSH &a
                                                     "12 05 00"       // 28 PUSH variable 5
                                                     "13 01 00"       // 31 INC b
                                                     "19 0a 00"       // 34 JP 10
                                                     "1b 63 00"       // 37 JPF 99
                                                     "63"             // 40 unassigned opcode
                                                     "00"             // 41 NOP
                                                     "96"             // 42 GETV
                                                     "ff");           // 43 HALT
    // Two labels share address 10, and only alpha is printed, both as a line and as the name of JP
    // 10. The label at -1 never appears. JPF 99 points at no labeled address, so its operand is
    // left blank.
    const std::vector<ListingLabel> labels = {
        {"zeta", 10}, {"alpha", 10}, {"never", -1}, {"mid", 41}};
    const std::vector<std::string> names = {"a", "b"};
    // Variable index 5 has no name in the two-entry list, so it prints as "(undefined)". The
    // unassigned opcode prints "[UNKNOWN]", and listing goes on with the next byte.
    EXPECT_EQ(FormatListing(image, labels, names), "# !SCR\n\n# Bytecodes\n"
                                                   "alpha:\n"
                                                   "\t\tPUSH  -5(B)\n"
                                                   "\t\tPUSH  -300(W)\n"
                                                   "\t\tPUSH  100000(D)\n"
                                                   "\t\tPUSH  0.500000(F)\n"
                                                   "\t\tPUSH &a\n"
                                                   "\t\tPUSH  (undefined)\n"
                                                   "\t\tINC   b\n"
                                                   "\t\tJP    alpha\n"
                                                   "\t\tJPF   \n"
                                                   "\t\t[UNKNOWN]\n"
                                                   "mid:\n"
                                                   "\t\tNOP\n"
                                                   "\t\tGETV\n"
                                                   "\t\tHALT\n"
                                                   "\n# Variables\n"
                                                   "\t\t[0]\ta\n"
                                                   "\t\t[1]\tb\n");
}

TEST(ListingTest, CutOffOperandIsNotRead) {
    // The final opcode needs a four-byte operand but only one byte follows. The operand is left
    // empty rather than read past the end, and since no HALT byte exists, no HALT line is printed.
    const std::vector<uint8_t> image = test::FromHex("21 53 43 52 00 02 00 00 00 00 0f 01");
    EXPECT_EQ(FormatListing(image, {}, {}), "# !SCR\n\n# Bytecodes\n\t\tPUSH  \n\n# Variables\n");
}

TEST(ListingTest, LargeAndNegativeFloatsInFixedNotation) {
    // Floats are printed in fixed notation with six decimals. -1.5 comes from "00 00 c0 bf", and
    // the largest float is written out digit by digit instead of in exponent form.
    const std::vector<uint8_t> image =
        test::FromHex("21 53 43 52 00 0b 00 00 00 00 10 00 00 c0 bf 10 ff ff 7f 7f ff");
    EXPECT_EQ(FormatListing(image, {}, {}),
              "# !SCR\n\n# Bytecodes\n\t\tPUSH  -1.500000(F)\n"
              "\t\tPUSH  340282346638528859811704183484516925440.000000(F)\n"
              "\t\tHALT\n\n# Variables\n");
}

TEST(ListingFileTest, WritesTheTextAndFailsOnAMissingDirectory) {
    test::TempDir dir;
    const test::CompileResult result = test::Compile("x = 1;");
    const auto labels = ListingLabelsOf(result.compiled);
    const std::string path = (dir / "t.asm").string();
    // On success WriteListing returns true, and the file holds exactly the text FormatListing
    // produces for the same input.
    ASSERT_TRUE(WriteListing(path, result.compiled.image, labels, result.compiled.variableNames));
    const std::vector<uint8_t> written = test::ReadFileBytes(path);
    EXPECT_EQ(std::string(written.begin(), written.end()), ListingOf(result));

    const std::string missing = (dir / "missing/t.asm").string();
    // If the target directory does not exist, the call returns false and neither the directory nor
    // the file is created.
    EXPECT_FALSE(
        WriteListing(missing, result.compiled.image, labels, result.compiled.variableNames));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

} // namespace
} // namespace kestrova
