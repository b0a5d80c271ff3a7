// The built-in functions that only compute: int, the trigonometric, hyperbolic, exponential and
// rounding functions, atan2, pow, min and max.
#pragma once

#include "ScriptValue.h"

#include <optional>
#include <span>

namespace kestrova::sim {

// The result of the built-in with this opcode for its arguments (in source order); nullopt for
// an opcode that is not one of these. int gives an integer and min and max give one of their
// arguments unchanged; every other function gives a real. Outside a function's domain the result
// is what IEEE arithmetic gives (NaN, infinity); it never faults.
std::optional<ScriptValue> ApplyMathBuiltin(uint8_t opcode, std::span<const ScriptValue> arguments);

} // namespace kestrova::sim
