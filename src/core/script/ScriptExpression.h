// Expressions: the precedence levels, calls of built-in functions, the assignment-target rule
// that declares variables, and the code generated for each kind of tree node.
#pragma once

#include "script/ScriptCompiler.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrova {

struct BuiltinFunction {
    std::string_view name;
    int32_t code; // the call token's kind
    int32_t argumentCount;
    uint8_t opcode;
};

// Exact, case-sensitive; nullptr when the name is no built-in.
const BuiltinFunction* FindBuiltin(std::string_view name);

// Parses expressions separated by "," up to the terminator (token::kSemicolon or
// token::kCloseParen), which it does not consume, and appends their code to output, each
// expression's deferred increments right after it. Returns how many expressions there were, or
// -1 after reporting that the terminator is missing (then nothing is appended).
int ParseExpressionList(ScriptCompiler& compiler, int32_t terminator, std::vector<uint8_t>& output);

} // namespace kestrova
