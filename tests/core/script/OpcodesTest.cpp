/*
 * Checks the opcode table behind FindOpcode and InstructionLength. It covers the mnemonic of each
 * assigned opcode, that every other opcode is unassigned and one byte long, the length each
 * operand kind implies, and how many values each group pops and pushes.
 */
#include "script/Opcodes.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova {
namespace {

// The mnemonics of opcodes first ... last joined by blanks; "?" for an unassigned opcode.
std::string Mnemonics(int first, int last) {
    // A missing opcode adds "?". Mnemonics are joined exactly as stored, so any blanks inside them
    // stay in the result.
    std::string joined;
    for (int code = first; code <= last; ++code) {
        const OpcodeInfo* info = FindOpcode(static_cast<uint8_t>(code));
        joined += (joined.empty() ? "" : " ") + std::string(info ? info->mnemonic : "?");
    }
    return joined;
}

TEST(OpcodesTest, GroupsCarryTheirListingMnemonicsInOrder) {
    EXPECT_EQ(Mnemonics(0, 0), "NOP");
    // Several mnemonics carry blanks of their own, which is why this string holds runs of spaces.
    EXPECT_EQ(Mnemonics(11, 20),
              "POP PUSH  (0) PUSH   PUSH   PUSH   PUSH   PUSH & PUSH   INC    DEC   ");
    EXPECT_EQ(Mnemonics(25, 27), "JP     JPT    JPF   ");
    EXPECT_EQ(Mnemonics(30, 40), "ASSIGN ASSIGN_ADD ASSIGN_SUB ASSIGN_MUL ASSIGN_DIV ASSIGN_MOD "
                                 "ASSIGN_AND ASSIGN_XOR ASSIGN_OR ASSIGN_LSH ASSIGN_RSH");
    EXPECT_EQ(Mnemonics(43, 64), "PLUS MINUS LNOT NOT MUL DIV MOD ADD SUB LSH RSH LT GT LTE GTE "
                                 "EQU NEQ AND XOR OR LAND LOR");
    EXPECT_EQ(Mnemonics(100, 101), "CLOCK RAND");
    EXPECT_EQ(Mnemonics(110, 127), "SLEEP INT SIN COS TAN ASIN ACOS ATAN SINH COSH TANH FABS "
                                   "FLOOR CEIL SQRT EXP LOG LOG10");
    // 151 is unassigned, so it appears as "?".
    EXPECT_EQ(Mnemonics(150, 155), "GETV ? ATAN2 POW MIN MAX");
    EXPECT_EQ(Mnemonics(170, 171), "SETV GETRV");
    EXPECT_EQ(Mnemonics(190, 190), "SETRV");
    EXPECT_EQ(Mnemonics(255, 255), "HALT");
}

TEST(OpcodesTest, EveryOtherOpcodeIsUnassignedAndOneByteLong) {
    int assigned = 0;
    for (int code = 0; code < 256; ++code) {
        if (FindOpcode(static_cast<uint8_t>(code)) != nullptr) {
            ++assigned;
        } else {
            // An unassigned opcode still has a length of 1, so stepping past it moves one byte.
            EXPECT_EQ(InstructionLength(static_cast<uint8_t>(code)), 1u) << code;
        }
    }
    // The groups listed in the mnemonic test add up to exactly 76 opcodes (1 + 10 + 3 + 11 + 22 +
    // 2 + 18 + 5 + 2 + 1 + 1), so every assigned opcode is one of those named there.
    EXPECT_EQ(assigned, 76);
}

TEST(OpcodesTest, LengthsFollowTheOperandKinds) {
    const std::pair<uint8_t, size_t> lengths[] = {
        {opcode::kPop, 1},           {opcode::kPushZero, 1},     {opcode::kPushInt8, 2},
        {opcode::kPushInt16, 3},     {opcode::kPushInt32, 5},    {opcode::kPushFloat, 5},
        {opcode::kPushReference, 3}, {opcode::kPushVariable, 3}, {opcode::kIncrement, 3},
        {opcode::kDecrement, 3},     {opcode::kJump, 3},         {opcode::kJumpIfTrue, 3},
        {opcode::kJumpIfFalse, 3},   {opcode::kAssign, 1},       {opcode::kHalt, 1},
    };
    for (const auto& [code, length] : lengths) {
        // Each length is one opcode byte plus the operand: 1 byte for an 8-bit value, 2 bytes for
        // 16-bit values, references, variables, increments, decrements and jump targets, and 4
        // bytes for 32-bit integers and floats.
        EXPECT_EQ(InstructionLength(code), length) << int{code};
    }
}

TEST(OpcodesTest, StackEffectsByGroup) {
    struct Effect {
        int first;
        int last;
        int pops;
        int pushes;
    };
    const Effect effects[] = {{30, 40, 2, 1},   {43, 46, 1, 1},   {47, 64, 2, 1},
                              {100, 101, 0, 1}, {110, 127, 1, 1}, {152, 155, 2, 1},
                              {170, 171, 3, 1}, {190, 190, 4, 1}};
    for (const Effect& e : effects) {
        for (int code = e.first; code <= e.last; ++code) {
            const OpcodeInfo* info = FindOpcode(static_cast<uint8_t>(code));
            ASSERT_NE(info, nullptr) << code;
            EXPECT_EQ(info->pops, e.pops) << code;
            EXPECT_EQ(info->pushes, e.pushes) << code;
        }
    }
    // The conditional jump pops the condition it tests, and POP pops its one value; neither
    // belongs to a group above.
    EXPECT_EQ(FindOpcode(opcode::kJumpIfFalse)->pops, 1);
    EXPECT_EQ(FindOpcode(opcode::kPop)->pops, 1);
}

} // namespace
} // namespace kestrova
