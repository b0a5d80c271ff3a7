// Statements, labels and the driver that turns a token sequence into a whole image.
#pragma once

#include "script/ScriptCompiler.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// What a compilation leaves behind; the tables serve the listing.
struct CompiledScript {
    std::vector<uint8_t> image;             // header, code, HALT
    std::vector<std::string> variableNames; // index order
    LabelTable labels;
    std::vector<LabelRecord> compilerLabels; // "@_" + index
    VariableTable variables;
};

// The name of compiler label number n.
std::string CompilerLabelName(int32_t number);

// Labels by name; a name of "@_" and a number is that compiler label.
// Defines a label at an address; false (and nothing changes) when it already has one.
bool DefineLabel(ScriptCompiler& compiler, std::string_view name, int32_t address);
// Records a 16-bit jump operand that will receive the label's address.
void ReferenceLabel(ScriptCompiler& compiler, std::string_view name, int32_t operandAddress,
                    size_t sourcePosition = 0);
// Appends a jump (opcode::kJump, kJumpIfTrue or kJumpIfFalse) to the label.
void EmitJump(ScriptCompiler& compiler, uint8_t jumpOpcode, std::string_view name,
              size_t sourcePosition = 0);

// Parses one statement at the cursor and appends its code.
bool ParseStatement(ScriptCompiler& compiler);

// Compiles a whole token sequence (Tokenize's) of the build; errors are counted in the build.
CompiledScript CompileScript(ScriptBuild& build, std::vector<ScriptToken>& tokens);

} // namespace kestrova
