// The values of the script machine and what its operators compute with them. A value is an
// integer (32-bit, wrapping) or a real (32-bit float); arithmetic stays integer while both
// operands are integers and turns real as soon as one is. References to variables exist only on
// the stack, between PUSH & and an assignment.
#pragma once

#include "ScriptEngine.h"
#include "script/Opcodes.h"

#include <cstdint>
#include <optional>

namespace kestrova::sim {

struct ScriptValue {
    enum class Kind : uint8_t { Integer, Real, Reference };

    Kind kind = Kind::Integer;
    int32_t integer = 0; // the value of an integer; the variable index of a reference
    float real = 0.0f;

    static ScriptValue Int(int32_t value) { return {Kind::Integer, value, 0.0f}; }
    static ScriptValue Real(float value) { return {Kind::Real, 0, value}; }
    static ScriptValue Ref(uint16_t variable) { return {Kind::Reference, variable, 0.0f}; }

    bool IsReal() const { return kind == Kind::Real; }
    bool IsNumber() const { return kind != Kind::Reference; }
    // Integers convert exactly; reals widen.
    double AsDouble() const;
    float AsFloat() const { return static_cast<float>(AsDouble()); }
    // Reals truncate toward zero and saturate at the 32-bit limits; NaN gives 0.
    int32_t AsInteger() const;
    // Non-zero is true, as in C (a NaN real is true).
    bool IsTrue() const;
};

bool operator==(const ScriptValue& a, const ScriptValue& b);

int32_t TruncateToInteger(double value);

// The operator instructions, numbered as their opcodes.
// ORDER Opcodes.h opcode::kPlus ... kLor; the operator codes 0x1005 ... 0x101A of the compiler.
enum class ScriptOperator : uint8_t {
    Plus = opcode::kPlus,
    Minus,
    LogicalNot,
    BitNot,
    Multiply,
    Divide,
    Remainder,
    Add,
    Subtract,
    ShiftLeft,
    ShiftRight,
    Less,
    Greater,
    LessOrEqual,
    GreaterOrEqual,
    Equal,
    NotEqual,
    BitAnd,
    BitXor,
    BitOr,
    LogicalAnd,
    LogicalOr,
};
static_assert(static_cast<uint8_t>(ScriptOperator::LogicalOr) == opcode::kLor);

// A computed value, or the fault that stops the script instead.
struct ScriptResult {
    ScriptValue value;
    ScriptFault fault = ScriptFault::None;
};

// PLUS, MINUS, LNOT, NOT.
ScriptValue ApplyUnary(ScriptOperator op, ScriptValue operand);
// MUL ... LOR. Division and remainder by zero (integer or real) fault.
ScriptResult ApplyBinary(ScriptOperator op, ScriptValue left, ScriptValue right);
// The operator that ASSIGN_ADD ... ASSIGN_RSH apply; none for a plain ASSIGN.
std::optional<ScriptOperator> CompoundOperator(uint8_t assignOpcode);
// a < b with the same integer-or-real rule as the comparison operators.
bool IsLess(ScriptValue a, ScriptValue b);

} // namespace kestrova::sim
