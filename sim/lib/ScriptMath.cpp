/*
 * Evaluates the built-in functions that only compute, for the machine's Builtin. The argument
 * count picks the path: int truncates, the other one-argument functions come from a table indexed
 * by opcode, and the two-argument ones go through a switch. Each real result is computed in double
 * and rounded to float.
 */
#include "ScriptMath.h"

#include <cmath>

namespace kestrova::sim {
namespace {

// ORDER Opcodes.h, the built-ins with one argument: SLEEP, INT, then these from SIN on.
constexpr uint8_t kSin = 112;
constexpr uint8_t kInt = 111;
using RealFunction = double (*)(double);
// Entry i serves opcode kSin + i, so the order of the table must match the opcode order from SIN
// to LOG10; the static_assert below checks only the length.
constexpr RealFunction kOneArgument[] = {
    [](double x) { return std::sin(x); },   [](double x) { return std::cos(x); },
    [](double x) { return std::tan(x); },   [](double x) { return std::asin(x); },
    [](double x) { return std::acos(x); },  [](double x) { return std::atan(x); },
    [](double x) { return std::sinh(x); },  [](double x) { return std::cosh(x); },
    [](double x) { return std::tanh(x); },  [](double x) { return std::fabs(x); },
    [](double x) { return std::floor(x); }, [](double x) { return std::ceil(x); },
    [](double x) { return std::sqrt(x); },  [](double x) { return std::exp(x); },
    [](double x) { return std::log(x); },   [](double x) { return std::log10(x); },
};
static_assert(kSin + std::size(kOneArgument) - 1 == opcode::kLog10);

constexpr uint8_t kPow = 153;
constexpr uint8_t kMin = 154;

ScriptValue Real(double value) {
    return ScriptValue::Real(static_cast<float>(value));
}

std::optional<ScriptValue> TwoArguments(uint8_t code, ScriptValue a, ScriptValue b) {
    switch (code) {
    case opcode::kAtan2:
        return Real(std::atan2(a.AsDouble(), b.AsDouble()));
    case kPow:
        return Real(std::pow(a.AsDouble(), b.AsDouble()));
    case kMin:
        // Ties and unordered (NaN) comparisons return the first argument for both min and max.
        return IsLess(b, a) ? b : a;
    case opcode::kMax:
        return IsLess(a, b) ? b : a;
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<ScriptValue> ApplyMathBuiltin(uint8_t code, std::span<const ScriptValue> arguments) {
    // int saturates at the 32-bit limits and maps NaN to 0 through AsInteger.
    if (arguments.size() == 1 && code == kInt) {
        return ScriptValue::Int(arguments[0].AsInteger());
    }
    if (arguments.size() == 1 && code >= kSin && code <= opcode::kLog10) {
        return Real(kOneArgument[code - kSin](arguments[0].AsDouble()));
    }
    if (arguments.size() == 2) {
        return TwoArguments(code, arguments[0], arguments[1]);
    }
    return std::nullopt;
}

} // namespace kestrova::sim
