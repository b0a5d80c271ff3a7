/*
 * An engine that runs nothing: Load only sizes an all-zero variable array (none for a negative
 * count), Run always reports running, and Variable reads that array.
 */
#include "ScriptEngine.h"

namespace kestrova::sim {

void IdleScriptEngine::Load(std::span<const uint8_t> /*image*/, int variableCount) {
    m_variables.assign(static_cast<size_t>(variableCount > 0 ? variableCount : 0), 0.0f);
}

bool IdleScriptEngine::Run(double /*seconds*/, ScriptHost& /*host*/) {
    return true;
}

float IdleScriptEngine::Variable(int number) const {
    if (number < 0 || static_cast<size_t>(number) >= m_variables.size()) {
        return 0.0f;
    }
    return m_variables[static_cast<size_t>(number)];
}

} // namespace kestrova::sim
