// A script compiled in memory for tests that run it: its image and variable names. A script
// that does not compile fails the test that asked for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::test {

struct CompiledTestScript {
    std::vector<uint8_t> image; // header, code, HALT
    std::vector<std::string> variableNames;

    int VariableCount() const { return static_cast<int>(variableNames.size()); }
    // The sub-index of _script_variable that reads the variable (its number + 1); 0 when the
    // script has no variable of that name.
    int SubIndexOf(std::string_view name) const;
};

CompiledTestScript CompileTestScript(std::string_view source);

} // namespace kestrova::test
