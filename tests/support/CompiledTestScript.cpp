/*
 * Compiles script text in memory for tests and maps variable names to the sub-indices used to read
 * them.
 */
#include "CompiledTestScript.h"

#include "script/ScriptBuildFiles.h"

#include <gtest/gtest.h>

namespace kestrova::test {

int CompiledTestScript::SubIndexOf(std::string_view name) const {
    for (size_t i = 0; i < variableNames.size(); ++i) {
        if (variableNames[i] == name) {
            // Sub-indices start at 1, so the first variable gives 1; the first match wins for
            // repeated names.
            return static_cast<int>(i) + 1;
        }
    }
    // A non-fatal test failure; the caller still gets 0 and the test goes on.
    ADD_FAILURE() << "the script has no variable " << name;
    return 0;
}

CompiledTestScript CompileTestScript(std::string_view source) {
    std::string messages;
    const ScriptCompilation compilation =
        CompileScriptText("test.scr", source,
                          [&messages](std::string_view message, uint32_t) { messages += message; });
    EXPECT_EQ(compilation.errorCount, 0) << messages;
    // EXPECT_EQ does not stop the test, so even a failed compile returns whatever image and names
    // there are.
    return {compilation.compiled.image, compilation.compiled.variableNames};
}

} // namespace kestrova::test
