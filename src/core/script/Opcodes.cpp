/*
 * Maps each opcode byte to its table row, which gives the instruction's name, its operand kind and
 * how many stack values it pops and pushes. The row index is built at compile time, so FindOpcode
 * is one array lookup and InstructionLength follows from the operand kind.
 */
#include "script/Opcodes.h"

#include <array>

namespace kestrova {
namespace {

using K = OperandKind;

// ORDER Opcodes.h opcode::; ScriptExpression.cpp kBuiltins gives the built-ins' opcodes.
constexpr OpcodeInfo kOpcodeTable[] = {
    {0, "NOP", K::None, 0, 0},         {11, "POP", K::None, 1, 0},
    {12, "PUSH  (0)", K::None, 0, 1},  {13, "PUSH  ", K::Int8, 0, 1},
    {14, "PUSH  ", K::Int16, 0, 1},    {15, "PUSH  ", K::Int32, 0, 1},
    {16, "PUSH  ", K::Float, 0, 1},    {17, "PUSH &", K::Variable, 0, 1},
    {18, "PUSH  ", K::Variable, 0, 1}, {19, "INC   ", K::Variable, 0, 0},
    {20, "DEC   ", K::Variable, 0, 0}, {25, "JP    ", K::Address, 0, 0},
    {26, "JPT   ", K::Address, 1, 0},  {27, "JPF   ", K::Address, 1, 0},
    {30, "ASSIGN", K::None, 2, 1},     {31, "ASSIGN_ADD", K::None, 2, 1},
    {32, "ASSIGN_SUB", K::None, 2, 1}, {33, "ASSIGN_MUL", K::None, 2, 1},
    {34, "ASSIGN_DIV", K::None, 2, 1}, {35, "ASSIGN_MOD", K::None, 2, 1},
    {36, "ASSIGN_AND", K::None, 2, 1}, {37, "ASSIGN_XOR", K::None, 2, 1},
    {38, "ASSIGN_OR", K::None, 2, 1},  {39, "ASSIGN_LSH", K::None, 2, 1},
    {40, "ASSIGN_RSH", K::None, 2, 1}, {43, "PLUS", K::None, 1, 1},
    {44, "MINUS", K::None, 1, 1},      {45, "LNOT", K::None, 1, 1},
    {46, "NOT", K::None, 1, 1},        {47, "MUL", K::None, 2, 1},
    {48, "DIV", K::None, 2, 1},        {49, "MOD", K::None, 2, 1},
    {50, "ADD", K::None, 2, 1},        {51, "SUB", K::None, 2, 1},
    {52, "LSH", K::None, 2, 1},        {53, "RSH", K::None, 2, 1},
    {54, "LT", K::None, 2, 1},         {55, "GT", K::None, 2, 1},
    {56, "LTE", K::None, 2, 1},        {57, "GTE", K::None, 2, 1},
    {58, "EQU", K::None, 2, 1},        {59, "NEQ", K::None, 2, 1},
    {60, "AND", K::None, 2, 1},        {61, "XOR", K::None, 2, 1},
    {62, "OR", K::None, 2, 1},         {63, "LAND", K::None, 2, 1},
    {64, "LOR", K::None, 2, 1},        {100, "CLOCK", K::None, 0, 1},
    {101, "RAND", K::None, 0, 1},      {110, "SLEEP", K::None, 1, 1},
    {111, "INT", K::None, 1, 1},       {112, "SIN", K::None, 1, 1},
    {113, "COS", K::None, 1, 1},       {114, "TAN", K::None, 1, 1},
    {115, "ASIN", K::None, 1, 1},      {116, "ACOS", K::None, 1, 1},
    {117, "ATAN", K::None, 1, 1},      {118, "SINH", K::None, 1, 1},
    {119, "COSH", K::None, 1, 1},      {120, "TANH", K::None, 1, 1},
    {121, "FABS", K::None, 1, 1},      {122, "FLOOR", K::None, 1, 1},
    {123, "CEIL", K::None, 1, 1},      {124, "SQRT", K::None, 1, 1},
    {125, "EXP", K::None, 1, 1},       {126, "LOG", K::None, 1, 1},
    {127, "LOG10", K::None, 1, 1},     {150, "GETV", K::None, 2, 1},
    {152, "ATAN2", K::None, 2, 1},     {153, "POW", K::None, 2, 1},
    {154, "MIN", K::None, 2, 1},       {155, "MAX", K::None, 2, 1},
    {170, "SETV", K::None, 3, 1},      {171, "GETRV", K::None, 3, 1},
    {190, "SETRV", K::None, 4, 1},     {255, "HALT", K::None, 0, 0},
};

// Marks opcodes without a row; the static_assert below keeps every real row number below it.
constexpr uint8_t kNoRow = 0xFF;

// Opcode -> row of kOpcodeTable, so that decoding an instruction is one lookup.
constexpr std::array<uint8_t, 256> MakeRowIndex() {
    std::array<uint8_t, 256> rows{};
    // Every byte starts with no row, so only opcodes listed in the table decode.
    rows.fill(kNoRow);
    for (size_t row = 0; row < std::size(kOpcodeTable); ++row) {
        // Should an opcode appear twice, the later row wins.
        rows[kOpcodeTable[row].opcode] = static_cast<uint8_t>(row);
    }
    return rows;
}

// Computed once, at compile time, from kOpcodeTable.
constexpr std::array<uint8_t, 256> kRowIndex = MakeRowIndex();
// With 255 rows or more a row number could equal kNoRow, and that opcode would read as unknown.
static_assert(std::size(kOpcodeTable) < kNoRow);

} // namespace

// The pointer returned points into a static table and stays valid for the whole run.
const OpcodeInfo* FindOpcode(uint8_t opcode) {
    // Byte 11 maps to row 1, POP, while byte 1 has no row and yields nullptr.
    const uint8_t row = kRowIndex[opcode];
    return row == kNoRow ? nullptr : &kOpcodeTable[row];
}

size_t InstructionLength(uint8_t opcode) {
    const OpcodeInfo* info = FindOpcode(opcode);
    // An unknown byte counts as one byte, so a scan over damaged code still moves forward; a known
    // one counts as the opcode plus its operand bytes.
    return info == nullptr ? 1 : 1 + OperandSize(info->operand);
}

} // namespace kestrova
