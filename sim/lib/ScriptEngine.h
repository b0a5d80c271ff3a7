// Where a bytecode machine plugs into the virtual controller. The controller hands the engine
// every accepted image, starts and stops it on the system commands, lets it run for the time
// that passes and reads its variables for _script_variable.
#pragma once

#include "KOVA/ProtocolFrame.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kestrova::sim {

// The controller's objects as a running script sees them (GETV/SETV and friends).
class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    // False when the object cannot be read or written, as on the line.
    virtual bool ReadObject(int index, int subIndex, WireValue& value) = 0;
    virtual bool WriteObject(int index, int subIndex, const WireValue& value) = 0;
};

class ScriptEngine {
public:
    virtual ~ScriptEngine() = default;
    // A new accepted image (header included); the previous program and its variables are gone.
    virtual void Load(std::span<const uint8_t> image, int variableCount) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Executes what fits into this much controller time; false once the script has ended.
    virtual bool Run(double seconds, ScriptHost& host) = 0;
    // Variable n (counted from 0); 0 for a number the image does not have.
    virtual float Variable(int number) const = 0;
};

// Keeps a started script "running" until it is stopped, with all variables at 0. Stands in until
// a bytecode machine is plugged in.
class IdleScriptEngine final : public ScriptEngine {
public:
    void Load(std::span<const uint8_t> image, int variableCount) override;
    void Start() override {}
    void Stop() override {}
    bool Run(double seconds, ScriptHost& host) override;
    float Variable(int number) const override;

private:
    std::vector<float> m_variables;
};

using ScriptEngineFactory = std::unique_ptr<ScriptEngine> (*)();

} // namespace kestrova::sim
