// The controller's bytecode machine: a stack machine that executes a downloaded image from the
// first instruction after the header until HALT, a fault or a stop. It runs in time slices: each
// slice executes a bounded number of instructions, so a script that never ends still leaves the
// controller time to answer the line, and sleep() waits in controller time without blocking
// anything.
#pragma once

#include "ScriptEngine.h"
#include "ScriptValue.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace kestrova::sim {

class ScriptMachine final : public ScriptEngine {
public:
    static constexpr size_t kStackCapacity = 256;
    // The controller's speed: instructions per second of controller time.
    static constexpr double kInstructionsPerSecond = 1000000.0;
    // However long a slice, a run never executes more at once than this (a long catch-up after
    // a pause must not hold the line up).
    static constexpr long kLongestBurst = 20000;
    // An object read or write takes the controller as long as this many other instructions.
    static constexpr long kObjectAccessCost = 20;

    explicit ScriptMachine(uint32_t randomSeed = std::random_device{}());

    void Load(std::span<const uint8_t> image, int variableCount) override;
    void Start() override;
    void Stop() override;
    bool Run(double seconds, ScriptHost& host) override;
    float Variable(int number) const override;
    ScriptFault Fault() const override { return m_fault; }

    // The variable as the script holds it (integer or real); 0 for a number out of range.
    ScriptValue VariableValue(int number) const;
    // Code address of the instruction that faulted.
    size_t FaultAddress() const { return m_faultAddress; }
    bool IsRunning() const { return m_state == State::Running || m_state == State::Sleeping; }
    uint64_t ExecutedInstructions() const { return m_executed; }

private:
    enum class State { Stopped, Running, Sleeping };

    // Up to the slice's budget of instructions, until the script stops, sleeps or yields.
    void RunSlice(double seconds, ScriptHost& host);
    // One instruction at m_pc.
    void Step(ScriptHost& host);
    void Execute(uint8_t code, size_t operandAt, ScriptHost& host);
    void Assign(uint8_t code);
    void Builtin(uint8_t code, ScriptHost& host);
    void Sleep(ScriptValue milliseconds);
    void ReadObject(ScriptHost& host, bool remote);
    void WriteObject(ScriptHost& host, bool remote);
    void Jump(size_t operandAt);
    bool CheckVariable(uint16_t index);
    void Raise(ScriptFault fault);

    int32_t OperandInt(size_t at, size_t size) const;
    uint16_t OperandU16(size_t at) const;
    float OperandFloat(size_t at) const;

    ScriptValue Pop();
    void Push(ScriptValue value) { m_stack.push_back(value); }
    // True when the host started, stopped or reloaded this machine during its last call: the
    // instruction that called it must not touch the new state.
    bool Reentered(uint64_t generation) const { return generation != m_generation; }

    std::vector<uint8_t> m_code; // the whole image, header included: addresses count from it
    std::vector<ScriptValue> m_variables;
    std::vector<ScriptValue> m_stack;
    size_t m_pc = 0;
    size_t m_instructionAt = 0;
    State m_state = State::Stopped;
    ScriptFault m_fault = ScriptFault::None;
    size_t m_faultAddress = 0;
    bool m_yield = false;
    int64_t m_elapsedNs = 0; // since Start, as clock() counts it
    int64_t m_sleepNs = 0;
    uint64_t m_generation = 0;
    uint64_t m_executed = 0;
    std::mt19937 m_random;
};

} // namespace kestrova::sim
