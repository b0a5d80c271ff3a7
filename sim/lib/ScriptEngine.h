// Where a bytecode machine plugs into the virtual controller. The controller hands the engine
// every accepted image, starts and stops it on the system commands, lets it run for the time
// that passes and reads its variables for _script_variable.
#pragma once

#include "KOVA/ProtocolFrame.h"

#include <cstdint>
#include <memory>
#include <span>

namespace kestrova::sim {

// The controller's objects as a running script sees them (GETV/SETV and friends).
class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    // False when the object cannot be read or written, as on the line.
    virtual bool ReadObject(int index, int subIndex, WireValue& value) = 0;
    virtual bool WriteObject(int index, int subIndex, const WireValue& value) = 0;
    // Objects of the controller with this device id on the same CAN bus (GETRV/SETRV); false
    // when no such controller answers.
    virtual bool ReadRemoteObject(int deviceId, int index, int subIndex, WireValue& value) = 0;
    virtual bool WriteRemoteObject(int deviceId, int index, int subIndex,
                                   const WireValue& value) = 0;
};

// Why a script stopped before its HALT. The controller reports the code in _system_status.
enum class ScriptFault : uint8_t {
    None = 0,
    DivisionByZero = 1,
    StackOverflow = 2,
    StackUnderflow = 3,
    UnknownInstruction = 4,
    JumpOutsideCode = 5,
    VariableOutOfRange = 6,
    NotAReference = 7,
    CodeOverrun = 8,
};

class ScriptEngine {
public:
    virtual ~ScriptEngine() = default;
    // A new accepted image (header included); the previous program and its variables are gone.
    virtual void Load(std::span<const uint8_t> image, int variableCount) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Executes what fits into this much controller time; false once the script has ended. The
    // host's objects may start, stop or reload this engine while it runs.
    virtual bool Run(double seconds, ScriptHost& host) = 0;
    // Variable n (counted from 0); 0 for a number the image does not have.
    virtual float Variable(int number) const = 0;
    // What ended the last run, until the next Load or Start.
    virtual ScriptFault Fault() const { return ScriptFault::None; }
};

using ScriptEngineFactory = std::unique_ptr<ScriptEngine> (*)();

// The controller's own bytecode machine.
std::unique_ptr<ScriptEngine> MakeScriptMachine();

} // namespace kestrova::sim
