/*
 * Gives script values their arithmetic, comparison and conversion rules. ApplyBinary routes
 * arithmetic to integer math when both operands are integers and to double math rounded to float
 * otherwise, comparisons through Compare, and the remaining operators to integer bitwise math.
 * Only division and remainder by zero report a fault; everything else wraps, saturates or gives
 * IEEE results. CompoundOperator maps each compound-assignment opcode onto the operator it
 * applies.
 */
#include "ScriptValue.h"

#include <cmath>
#include <limits>

namespace kestrova::sim {
namespace {

using Op = ScriptOperator;

constexpr int kWordBits = 32;

// Two's complement wrap-around, like the controller's 32-bit registers; never undefined.
int32_t Wrap(uint32_t bits) {
    return static_cast<int32_t>(bits);
}

// Computing in uint32_t makes overflow defined: INT32_MAX + 1 becomes INT32_MIN.
int32_t WrappingAdd(int32_t a, int32_t b) {
    return Wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t WrappingSubtract(int32_t a, int32_t b) {
    return Wrap(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int32_t WrappingMultiply(int32_t a, int32_t b) {
    return Wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

ScriptValue Truth(bool value) {
    return ScriptValue::Int(value ? 1 : 0);
}

ScriptValue RealOf(double value) {
    return ScriptValue::Real(static_cast<float>(value));
}

// A shift count beyond the word shifts everything out; a negative count shifts the other way.
int32_t ShiftLeft(int32_t value, int32_t count);

int32_t ShiftRight(int32_t value, int32_t count) {
    if (count < 0) {
        // The <= -32 test comes before the negation, so a count of INT32_MIN is never negated.
        return count <= -kWordBits ? 0 : ShiftLeft(value, -count);
    }
    if (count >= kWordBits) {
        // Everything shifted out leaves only sign bits: -5 >> 40 is -1, 5 >> 40 is 0.
        return value < 0 ? -1 : 0;
    }
    return value >> count; // arithmetic: the sign is kept
}

int32_t ShiftLeft(int32_t value, int32_t count) {
    if (count < 0) {
        // A count of -32 or less becomes a right shift by 32, so 8 << -40 is 0 and -8 << -40 is
        // -1.
        return ShiftRight(value, count <= -kWordBits ? kWordBits : -count);
    }
    if (count >= kWordBits) {
        return 0;
    }
    return Wrap(static_cast<uint32_t>(value) << count);
}

ScriptResult IntegerArithmetic(Op op, int32_t a, int32_t b) {
    switch (op) {
    case Op::Multiply:
        return {ScriptValue::Int(WrappingMultiply(a, b))};
    case Op::Divide:
        if (b == 0) {
            return {{}, ScriptFault::DivisionByZero};
        }
        // The one quotient that does not fit wraps, as the hardware divide does.
        return {ScriptValue::Int(b == -1 ? WrappingSubtract(0, a) : a / b)};
    case Op::Remainder:
        if (b == 0) {
            return {{}, ScriptFault::DivisionByZero};
        }
        // Anything modulo -1 is 0, and INT32_MIN % -1 is never evaluated. The sign follows the
        // dividend: -7 % 2 is -1.
        return {ScriptValue::Int(b == -1 ? 0 : a % b)};
    case Op::Add:
        return {ScriptValue::Int(WrappingAdd(a, b))};
    default:
        return {ScriptValue::Int(WrappingSubtract(a, b))};
    }
}

ScriptResult RealArithmetic(Op op, double a, double b) {
    switch (op) {
    case Op::Multiply:
        return {RealOf(a * b)};
    case Op::Divide:
        if (b == 0.0) {
            return {{}, ScriptFault::DivisionByZero};
        }
        return {RealOf(a / b)};
    case Op::Remainder:
        if (b == 0.0) {
            return {{}, ScriptFault::DivisionByZero};
        }
        // fmod keeps the dividend's sign: fmod(-7.5, 2) is -1.5.
        return {RealOf(std::fmod(a, b))};
    case Op::Add:
        return {RealOf(a + b)};
    default:
        return {RealOf(a - b)};
    }
}

// -1, 0 or 1; nullopt when a NaN makes the operands unordered.
std::optional<int> Compare(ScriptValue a, ScriptValue b) {
    if (!a.IsReal() && !b.IsReal()) {
        return (a.integer > b.integer) - (a.integer < b.integer);
    }
    // In double, so a large integer is compared exactly, not rounded to a float first.
    const double x = a.AsDouble();
    const double y = b.AsDouble();
    if (std::isnan(x) || std::isnan(y)) {
        return std::nullopt;
    }
    return (x > y) - (x < y);
}

ScriptValue Comparison(Op op, ScriptValue a, ScriptValue b) {
    const std::optional<int> order = Compare(a, b);
    if (!order) {
        // With a NaN operand every comparison is false except !=, which is true, so NaN == NaN
        // gives 0.
        return Truth(op == Op::NotEqual);
    }
    switch (op) {
    case Op::Less:
        return Truth(*order < 0);
    case Op::Greater:
        return Truth(*order > 0);
    case Op::LessOrEqual:
        return Truth(*order <= 0);
    case Op::GreaterOrEqual:
        return Truth(*order >= 0);
    case Op::Equal:
        return Truth(*order == 0);
    default:
        return Truth(*order != 0);
    }
}

// Shifts and bitwise operators work on integers; a real operand is truncated first.
ScriptValue Bitwise(Op op, int32_t a, int32_t b) {
    switch (op) {
    case Op::ShiftLeft:
        return ScriptValue::Int(ShiftLeft(a, b));
    case Op::ShiftRight:
        return ScriptValue::Int(ShiftRight(a, b));
    case Op::BitAnd:
        return ScriptValue::Int(a & b);
    case Op::BitXor:
        return ScriptValue::Int(a ^ b);
    default:
        return ScriptValue::Int(a | b);
    }
}

} // namespace

int32_t TruncateToInteger(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // Saturates rather than wrapping: 3e9 gives 2147483647, -3e9 gives -2147483648, and -3.7
    // truncates toward zero to -3.
    if (value >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= -2147483648.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

double ScriptValue::AsDouble() const {
    return kind == Kind::Real ? static_cast<double>(real) : static_cast<double>(integer);
}

int32_t ScriptValue::AsInteger() const {
    return kind == Kind::Real ? TruncateToInteger(real) : integer;
}

bool ScriptValue::IsTrue() const {
    // NaN counts as true because it differs from 0; -0.0 counts as false.
    return kind == Kind::Real ? real != 0.0f : integer != 0;
}

bool operator==(const ScriptValue& a, const ScriptValue& b) {
    // Kind matters: integer 1 and real 1.0 are unequal here, unlike with the script's == operator.
    if (a.kind != b.kind) {
        return false;
    }
    return a.kind == ScriptValue::Kind::Real ? a.real == b.real : a.integer == b.integer;
}

bool IsLess(ScriptValue a, ScriptValue b) {
    const std::optional<int> order = Compare(a, b);
    // False when unordered, so min and max with a NaN keep their first argument.
    return order && *order < 0;
}

ScriptValue ApplyUnary(ScriptOperator op, ScriptValue operand) {
    switch (op) {
    case Op::Minus:
        return operand.IsReal() ? ScriptValue::Real(-operand.real)
                                : ScriptValue::Int(WrappingSubtract(0, operand.integer));
    case Op::LogicalNot:
        return Truth(!operand.IsTrue());
    case Op::BitNot:
        return ScriptValue::Int(~operand.AsInteger());
    default:
        // Unary plus, and any operator not listed, returns the operand unchanged.
        return operand;
    }
}

ScriptResult ApplyBinary(ScriptOperator op, ScriptValue left, ScriptValue right) {
    switch (op) {
    case Op::Multiply:
    case Op::Divide:
    case Op::Remainder:
    case Op::Add:
    case Op::Subtract:
        // Mixed kinds promote to real: 3 + 0.5 is computed as 3.5 in double and stored as a float.
        if (!left.IsReal() && !right.IsReal()) {
            return IntegerArithmetic(op, left.integer, right.integer);
        }
        return RealArithmetic(op, left.AsDouble(), right.AsDouble());
    case Op::Less:
    case Op::Greater:
    case Op::LessOrEqual:
    case Op::GreaterOrEqual:
    case Op::Equal:
    case Op::NotEqual:
        return {Comparison(op, left, right)};
    case Op::LogicalAnd:
        // Both operands arrive already evaluated, so nothing short-circuits here; the result is
        // integer 1 or 0.
        return {Truth(left.IsTrue() && right.IsTrue())};
    case Op::LogicalOr:
        return {Truth(left.IsTrue() || right.IsTrue())};
    default:
        // Shifts and bitwise and, xor and or; reals are first truncated with saturation.
        return {Bitwise(op, left.AsInteger(), right.AsInteger())};
    }
}

std::optional<ScriptOperator> CompoundOperator(uint8_t assignOpcode) {
    // ORDER Opcodes.h: ASSIGN_ADD ... ASSIGN_RSH follow the operator codes 0x1102 ... 0x110B.
    constexpr Op kCompound[] = {Op::Add,       Op::Subtract,  Op::Multiply, Op::Divide,
                                Op::Remainder, Op::BitAnd,    Op::BitXor,   Op::BitOr,
                                Op::ShiftLeft, Op::ShiftRight};
    // kAssign itself gives slot -1 and nullopt, a plain assignment; kAssign + 1 gives Add and
    // kAssign + 10 gives ShiftRight.
    const int slot = assignOpcode - opcode::kAssign - 1;
    if (slot < 0 || slot >= static_cast<int>(std::size(kCompound))) {
        return std::nullopt;
    }
    return kCompound[slot];
}

} // namespace kestrova::sim
