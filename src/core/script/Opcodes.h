// The instruction set of the controller's script machine: opcode numbers, listing mnemonics,
// operand encodings and stack effects. The compiler emits these, the listing prints them and the
// virtual controller executes them, so all three read this one table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrova {

// ORDER Opcodes.cpp kOpcodeTable; the built-in groups in ScriptExpression.cpp kBuiltins.
namespace opcode {
constexpr uint8_t kNop = 0;
constexpr uint8_t kPop = 11;
constexpr uint8_t kPushZero = 12;
constexpr uint8_t kPushInt8 = 13;
constexpr uint8_t kPushInt16 = 14;
constexpr uint8_t kPushInt32 = 15;
constexpr uint8_t kPushFloat = 16;
constexpr uint8_t kPushReference = 17;
constexpr uint8_t kPushVariable = 18;
constexpr uint8_t kIncrement = 19;
constexpr uint8_t kDecrement = 20;
constexpr uint8_t kJump = 25;
constexpr uint8_t kJumpIfTrue = 26;
constexpr uint8_t kJumpIfFalse = 27;
// ASSIGN, then ASSIGN_ADD ... ASSIGN_RSH in the order of the assignment operator codes.
constexpr uint8_t kAssign = 30;
constexpr uint8_t kAssignRsh = 40;
// PLUS, MINUS, LNOT, NOT, then MUL ... LOR in the order of the operator codes 0x1005 ... 0x101A.
constexpr uint8_t kPlus = 43;
constexpr uint8_t kLor = 64;
constexpr uint8_t kClock = 100;
constexpr uint8_t kRand = 101;
constexpr uint8_t kSleep = 110;
constexpr uint8_t kLog10 = 127;
constexpr uint8_t kGetv = 150;
constexpr uint8_t kAtan2 = 152;
constexpr uint8_t kMax = 155;
constexpr uint8_t kSetv = 170;
constexpr uint8_t kGetrv = 171;
constexpr uint8_t kSetrv = 190;
constexpr uint8_t kHalt = 255;
} // namespace opcode

enum class OperandKind : uint8_t {
    None,
    Int8,     // B: signed 8-bit
    Int16,    // W: signed 16-bit, little-endian
    Int32,    // D: signed 32-bit, little-endian
    Float,    // F: IEEE 32-bit float, little-endian
    Variable, // V: unsigned 16-bit variable index
    Address,  // A: unsigned 16-bit code address from the first byte of the image
};

constexpr size_t OperandSize(OperandKind kind) {
    switch (kind) {
    case OperandKind::None:
        return 0;
    case OperandKind::Int8:
        return 1;
    case OperandKind::Int16:
    case OperandKind::Variable:
    case OperandKind::Address:
        return 2;
    case OperandKind::Int32:
    case OperandKind::Float:
        return 4;
    }
    return 0;
}

struct OpcodeInfo {
    uint8_t opcode;
    const char* mnemonic; // exactly as the listing prints it, trailing blanks included
    OperandKind operand;
    uint8_t pops;   // values removed (a reference counts as one value)
    uint8_t pushes; // values pushed
};

// The row of an assigned opcode, or nullptr ("[UNKNOWN]" in the listing).
const OpcodeInfo* FindOpcode(uint8_t opcode);

// Length of the instruction that starts with this opcode: 1 + operand size; unknown opcodes
// take one byte.
size_t InstructionLength(uint8_t opcode);

} // namespace kestrova
