/*
 * Implements the slice-driven stack machine. Run turns each slice of controller time into
 * nanoseconds, advances the clock and any sleep, and calls RunSlice, which steps instructions
 * against an instruction budget. Step decodes and bounds-checks one instruction through the opcode
 * table and hands it to Execute. Execute handles stack, variable and jump instructions itself and
 * passes assignments to Assign, operators to the ScriptValue arithmetic and the rest to Builtin.
 * Every fault goes through Raise, which stops the machine and empties the stack. Load, Start and
 * Stop bump m_generation, and each path that calls into the host compares it afterwards, so a host
 * that restarted or reloaded the machine mid-instruction gets no stale result pushed onto the new
 * state.
 */
#include "ScriptMachine.h"

#include "ScriptMath.h"
#include "script/ScriptImage.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace kestrova::sim {
namespace {

// Time is counted in whole nanoseconds, so that a thousand 1 ms slices make exactly 1 s.
constexpr double kNanosecondsPerSecond = 1e9;
constexpr int64_t kNanosecondsPerMillisecond = 1000000;

// Clamped below 9e18 so llround cannot overflow int64 on a huge slice; 0.001 s gives 1,000,000 ns.
int64_t Nanoseconds(double seconds) {
    return std::llround(std::min(seconds * kNanosecondsPerSecond, 9.0e18));
}

// rand() gives 0 .. 2147483647.
constexpr uint32_t kRandomShift = 1;

ScriptValue ValueOfObject(const WireValue& value) {
    return value.isFloat ? ScriptValue::Real(value.real) : ScriptValue::Int(value.integer);
}

// Only the member matching the kind carries the value; the other is zeroed so the host never sees
// a leftover.
WireValue ObjectValueOf(ScriptValue value) {
    WireValue wire;
    wire.isFloat = value.IsReal();
    wire.integer = value.IsReal() ? 0 : value.integer;
    wire.real = value.IsReal() ? value.real : 0.0f;
    return wire;
}

// Object addresses outside the protocol's 16-bit index and 8-bit sub-index reach nothing,
// rather than wrapping onto some other object.
bool IsObjectAddress(int32_t index, int32_t subIndex) {
    return index >= 0 && index <= 0xFFFF && subIndex >= 0 && subIndex <= 0xFF;
}

bool IsObjectAccess(uint8_t code) {
    // These four are charged kObjectAccessCost in RunSlice's budget instead of 1.
    return code == opcode::kGetv || code == opcode::kSetv || code == opcode::kGetrv ||
           code == opcode::kSetrv;
}

} // namespace

std::unique_ptr<ScriptEngine> MakeScriptMachine() {
    return std::make_unique<ScriptMachine>();
}

ScriptMachine::ScriptMachine(uint32_t randomSeed) : m_random(randomSeed) {
    // Step never lets the stack grow past kStackCapacity, so after this reserve no push
    // reallocates.
    m_stack.reserve(kStackCapacity);
}

// Leaves the machine stopped with every variable as integer 0; m_pc is left alone because Start
// sets it.
void ScriptMachine::Load(std::span<const uint8_t> image, int variableCount) {
    m_code.assign(image.begin(), image.end());
    m_variables.assign(static_cast<size_t>(std::max(variableCount, 0)), ScriptValue::Int(0));
    m_stack.clear();
    m_state = State::Stopped;
    m_fault = ScriptFault::None;
    ++m_generation;
}

// Every run begins the same way: variables back to integer 0, clock and sleep at zero, execution
// at the first byte after the header. The generation bump makes any host call in flight see itself
// reentered.
void ScriptMachine::Start() {
    std::fill(m_variables.begin(), m_variables.end(), ScriptValue::Int(0));
    m_stack.clear();
    m_pc = kImageHeaderSize;
    m_fault = ScriptFault::None;
    m_faultAddress = 0;
    m_elapsedNs = 0;
    m_sleepNs = 0;
    m_state = State::Running;
    ++m_generation;
}

void ScriptMachine::Stop() {
    // The variables keep their last values, so they can still be read after the script ended.
    m_state = State::Stopped;
    m_stack.clear();
    // Bumped even when already stopped, so an object access during which the host stopped the
    // script pushes nothing afterwards.
    ++m_generation;
}

bool ScriptMachine::Run(double seconds, ScriptHost& host) {
    // Zero, negative or NaN time executes nothing and only reports the state.
    if (!(seconds > 0.0)) {
        return IsRunning();
    }
    const int64_t slice = Nanoseconds(seconds);
    if (m_state == State::Sleeping) {
        // With 1 ms slices and sleep(5): the slice that slept left 4 ms; the next runs leave 3, 2,
        // 1, and the fourth run after the sleep reaches 0, wakes the script and lets clock() read
        // 5.
        m_elapsedNs += slice;
        m_sleepNs -= slice;
        if (m_sleepNs > 0) {
            return true;
        }
        // Awake at the end of this slice, whose time is counted already.
        m_state = State::Running;
        // The woken script gets a full instruction budget for this slice.
        RunSlice(seconds, host);
        return IsRunning();
    }
    if (m_state != State::Running) {
        return false;
    }
    // clock() reads the time at the start of the slice: 0 for the first instructions. A sleep
    // that began in this slice has already waited out the rest of it.
    const uint64_t generation = m_generation;
    RunSlice(seconds, host);
    if (!Reentered(generation)) {
        m_elapsedNs += slice;
        if (m_state == State::Sleeping) {
            // A sleep begun in this slice is charged the whole slice.
            m_sleepNs -= slice;
        }
    }
    return IsRunning();
}

void ScriptMachine::RunSlice(double seconds, ScriptHost& host) {
    // One microsecond per instruction, capped at kLongestBurst, rounded, and at least one: 1 ms
    // gives 1000, 0.5 s gives 20000, and 0.1 µs rounds to 0 and is raised to 1.
    const double instructions = std::min(seconds * kInstructionsPerSecond, double(kLongestBurst));
    const long budget = std::max(std::lround(instructions), 1L);
    const uint64_t generation = m_generation;
    m_yield = false;
    for (long spent = 0; spent < budget && m_state == State::Running && !m_yield;) {
        // The cost is charged before the instruction runs, so an object access that starts at 995
        // of 1000 still executes and the slice ends at 1015; a pc past the code costs 1 and Step
        // then raises CodeOverrun.
        spent += IsObjectAccess(m_pc < m_code.size() ? m_code[m_pc] : opcode::kNop)
                     ? kObjectAccessCost
                     : 1;
        Step(host);
        // After a reentrant host call the state belongs to the new run, which must not be stepped
        // under this slice's budget.
        if (Reentered(generation)) {
            return;
        }
    }
}

float ScriptMachine::Variable(int number) const {
    return VariableValue(number).AsFloat();
}

ScriptValue ScriptMachine::VariableValue(int number) const {
    if (number < 0 || static_cast<size_t>(number) >= m_variables.size()) {
        return ScriptValue::Int(0);
    }
    return m_variables[static_cast<size_t>(number)];
}

void ScriptMachine::Raise(ScriptFault fault) {
    // Step sets m_instructionAt before any decoding, so the address is the faulting opcode's even
    // though m_pc may already point past it.
    m_fault = fault;
    m_faultAddress = m_instructionAt;
    m_state = State::Stopped;
    m_stack.clear();
}

ScriptValue ScriptMachine::Pop() {
    // Callers rely on Step's pops check for an element being present.
    const ScriptValue value = m_stack.back();
    m_stack.pop_back();
    return value;
}

void ScriptMachine::Step(ScriptHost& host) {
    m_instructionAt = m_pc;
    // Counts every attempted instruction, including ones that fault.
    ++m_executed;
    if (m_pc >= m_code.size()) {
        Raise(ScriptFault::CodeOverrun);
        return;
    }
    const uint8_t code = m_code[m_pc];
    const OpcodeInfo* info = FindOpcode(code);
    if (info == nullptr) {
        Raise(ScriptFault::UnknownInstruction);
        return;
    }
    const size_t length = 1 + OperandSize(info->operand);
    // All operand bytes must lie inside the image, so the operand readers never index past m_code.
    if (m_pc + length > m_code.size()) {
        Raise(ScriptFault::CodeOverrun);
        return;
    }
    // The table's stack effects are checked once here, so no instruction below can reach
    // past either end of the stack, whatever the image holds.
    if (m_stack.size() < info->pops) {
        Raise(ScriptFault::StackUnderflow);
        return;
    }
    // Net height after the instruction; an instruction that only pushes, run on a full stack of
    // 256, raises here.
    if (m_stack.size() - info->pops + info->pushes > kStackCapacity) {
        Raise(ScriptFault::StackOverflow);
        return;
    }
    // Advanced before Execute so a jump can overwrite m_pc while every other instruction falls
    // through to the next one; the operand starts right after the opcode byte.
    m_pc += length;
    Execute(code, m_instructionAt + 1, host);
}

void ScriptMachine::Execute(uint8_t code, size_t operandAt, ScriptHost& host) {
    switch (code) {
    case opcode::kNop:
        return;
    case opcode::kPop:
        m_stack.pop_back();
        return;
    case opcode::kPushZero:
        Push(ScriptValue::Int(0));
        return;
    case opcode::kPushInt8:
        Push(ScriptValue::Int(OperandInt(operandAt, 1)));
        return;
    case opcode::kPushInt16:
        Push(ScriptValue::Int(OperandInt(operandAt, 2)));
        return;
    case opcode::kPushInt32:
        Push(ScriptValue::Int(OperandInt(operandAt, 4)));
        return;
    case opcode::kPushFloat:
        Push(ScriptValue::Real(OperandFloat(operandAt)));
        return;
    case opcode::kPushReference:
    case opcode::kPushVariable:
    case opcode::kIncrement:
    case opcode::kDecrement: {
        // The 16-bit operand is a variable number; out of range raises VariableOutOfRange and
        // pushes nothing.
        const uint16_t index = OperandU16(operandAt);
        if (!CheckVariable(index)) {
            return;
        }
        ScriptValue& variable = m_variables[index];
        if (code == opcode::kPushReference) {
            // A reference carries the variable number, which Assign later uses to find its target.
            Push(ScriptValue::Ref(index));
        } else if (code == opcode::kPushVariable) {
            Push(variable);
        } else {
            // ++ and -- keep the variable's kind: a real steps by 1.0.
            const ScriptValue one = ScriptValue::Int(1);
            // The fault of the result is ignored because adding or subtracting 1 cannot divide by
            // zero.
            variable = ApplyBinary(code == opcode::kIncrement ? ScriptOperator::Add
                                                              : ScriptOperator::Subtract,
                                   variable, one)
                           .value;
        }
        return;
    }
    case opcode::kJump:
        Jump(operandAt);
        return;
    case opcode::kJumpIfTrue:
    case opcode::kJumpIfFalse:
        // The condition is consumed whether or not the jump is taken; a real is true when
        // non-zero.
        if (Pop().IsTrue() == (code == opcode::kJumpIfTrue)) {
            Jump(operandAt);
        }
        return;
    case opcode::kHalt:
        // HALT leaves Fault() at None, which tells a normal end apart from a Raise.
        m_state = State::Stopped;
        m_stack.clear();
        return;
    default:
        break;
    }
    // The ranges depend on the opcode numbering: the assignment codes are contiguous, and the
    // operator codes are the ScriptOperator values themselves, as the cast below uses.
    if (code >= opcode::kAssign && code <= opcode::kAssignRsh) {
        Assign(code);
    } else if (code >= opcode::kPlus && code <= opcode::kLor) {
        const auto op = static_cast<ScriptOperator>(code);
        // The unary operators are numbered first, up to BitNot; none of them can fault.
        if (op <= ScriptOperator::BitNot) {
            Push(ApplyUnary(op, Pop()));
            return;
        }
        // The right operand was pushed last, so it comes off first.
        const ScriptValue right = Pop();
        const ScriptValue left = Pop();
        const ScriptResult result = ApplyBinary(op, left, right);
        if (result.fault != ScriptFault::None) {
            Raise(result.fault);
            return;
        }
        Push(result.value);
    } else {
        // Anything else the opcode table knows is treated as a built-in function.
        Builtin(code, host);
    }
}

void ScriptMachine::Assign(uint8_t code) {
    // The reference was pushed before the value, so the value is on top.
    const ScriptValue value = Pop();
    const ScriptValue target = Pop();
    // A value that is itself a reference cannot be stored, so both operands are checked under the
    // one fault code.
    if (target.kind != ScriptValue::Kind::Reference || !value.IsNumber()) {
        Raise(ScriptFault::NotAReference);
        return;
    }
    ScriptValue& variable = m_variables[static_cast<size_t>(target.integer)];
    ScriptValue result = value;
    // A plain assignment has no operator here; a compound one such as += combines the variable's
    // current value with the new one, and a fault leaves the variable unchanged.
    if (const std::optional<ScriptOperator> op = CompoundOperator(code)) {
        const ScriptResult computed = ApplyBinary(*op, variable, value);
        if (computed.fault != ScriptFault::None) {
            Raise(computed.fault);
            return;
        }
        result = computed.value;
    }
    variable = result;
    // The stored value stays on the stack as the expression's result, so assignments can be
    // chained.
    Push(result);
}

void ScriptMachine::Builtin(uint8_t code, ScriptHost& host) {
    const OpcodeInfo* info = FindOpcode(code);
    switch (code) {
    case opcode::kClock:
        // Milliseconds since the script started, wrapping like any 32-bit counter.
        Push(ScriptValue::Int(
            static_cast<int32_t>(static_cast<uint32_t>(m_elapsedNs / kNanosecondsPerMillisecond))));
        return;
    case opcode::kRand:
        // mt19937 yields 32 bits; dropping one leaves 0 .. 2^31-1, so the result is never
        // negative.
        Push(ScriptValue::Int(static_cast<int32_t>(m_random() >> kRandomShift)));
        return;
    case opcode::kSleep:
        Sleep(Pop());
        return;
    case opcode::kGetv:
    case opcode::kGetrv:
        ReadObject(host, code == opcode::kGetrv);
        return;
    case opcode::kSetv:
    case opcode::kSetrv:
        WriteObject(host, code == opcode::kSetrv);
        return;
    default:
        break;
    }
    // Filled from the back because the last argument is on top; the count is the table's pops for
    // this opcode.
    ScriptValue arguments[2];
    const size_t count = info->pops;
    for (size_t i = count; i > 0; --i) {
        arguments[i - 1] = Pop();
    }
    const std::optional<ScriptValue> result =
        ApplyMathBuiltin(code, std::span<const ScriptValue>(arguments, count));
    // An opcode no function handles yields integer 0 rather than a fault.
    Push(result.value_or(ScriptValue::Int(0)));
}

void ScriptMachine::Sleep(ScriptValue milliseconds) {
    // sleep() evaluates to 0, pushed before the state changes so the stack is ready when the
    // script wakes.
    Push(ScriptValue::Int(0));
    // Fractional milliseconds count: 2.5 gives 2,500,000 ns. Zero, negative and NaN waits all take
    // the yield branch.
    const double wait = milliseconds.AsDouble() / 1000.0;
    if (wait > 0.0) {
        m_sleepNs = Nanoseconds(wait);
        m_state = State::Sleeping;
    } else {
        // sleep(0) gives the rest of this slice away.
        m_yield = true;
    }
}

void ScriptMachine::ReadObject(ScriptHost& host, bool remote) {
    // Operands come off in reverse push order: sub-index on top, then index, then, for GETRV, the
    // device id.
    const int32_t subIndex = Pop().AsInteger();
    const int32_t index = Pop().AsInteger();
    const int32_t deviceId = remote ? Pop().AsInteger() : 0;
    WireValue value;
    bool done = false;
    const uint64_t generation = m_generation;
    // An address out of range never reaches the host and reads as a failure.
    if (IsObjectAddress(index, subIndex)) {
        done = remote ? host.ReadRemoteObject(deviceId, index, subIndex, value)
                      : host.ReadObject(index, subIndex, value);
    }
    if (Reentered(generation)) {
        return;
    }
    // A failed read pushes integer 0, the same as an object that holds 0.
    Push(done ? ValueOfObject(value) : ScriptValue::Int(0));
}

void ScriptMachine::WriteObject(ScriptHost& host, bool remote) {
    // The value is pushed last; below it lie sub-index, index and, for SETRV, the device id.
    const ScriptValue value = Pop();
    const int32_t subIndex = Pop().AsInteger();
    const int32_t index = Pop().AsInteger();
    const int32_t deviceId = remote ? Pop().AsInteger() : 0;
    bool done = false;
    const uint64_t generation = m_generation;
    // An infinite or NaN set-point is refused here, before it can reach a motor.
    if (IsObjectAddress(index, subIndex) && value.IsNumber() && std::isfinite(value.AsDouble())) {
        const WireValue wire = ObjectValueOf(value);
        done = remote ? host.WriteRemoteObject(deviceId, index, subIndex, wire)
                      : host.WriteObject(index, subIndex, wire);
    }
    if (Reentered(generation)) {
        return;
    }
    // The script sees 1 for a write the host accepted and 0 otherwise, including refused addresses
    // and non-finite values.
    Push(ScriptValue::Int(done ? 1 : 0));
}

void ScriptMachine::Jump(size_t operandAt) {
    const uint16_t target = OperandU16(operandAt);
    // Targets are absolute addresses into the whole image; one inside the header or past the end
    // faults and leaves m_pc as Step set it.
    if (target < kImageHeaderSize || target >= m_code.size()) {
        Raise(ScriptFault::JumpOutsideCode);
        return;
    }
    m_pc = target;
}

bool ScriptMachine::CheckVariable(uint16_t index) {
    // Checked against the count given to Load.
    if (index >= m_variables.size()) {
        Raise(ScriptFault::VariableOutOfRange);
        return false;
    }
    return true;
}

int32_t ScriptMachine::OperandInt(size_t at, size_t size) const {
    // Operands are little-endian: the byte at `at` is the least significant.
    uint32_t bits = 0;
    for (size_t i = 0; i < size; ++i) {
        bits |= static_cast<uint32_t>(m_code[at + i]) << (8 * i);
    }
    // Sign-extend the 8- and 16-bit forms.
    const uint32_t signBit = 1u << (8 * size - 1);
    if (size < 4 && (bits & signBit) != 0) {
        // For an 8-bit 0xFF the sign bit is 0x80 and the mask ~0xFF = 0xFFFFFF00, giving
        // 0xFFFFFFFF = -1; a 16-bit 0x8000 becomes -32768.
        bits |= ~((signBit << 1) - 1);
    }
    return static_cast<int32_t>(bits);
}

uint16_t ScriptMachine::OperandU16(size_t at) const {
    return ReadU16(m_code, at);
}

float ScriptMachine::OperandFloat(size_t at) const {
    // The four operand bytes are the float's IEEE bit pattern, read in the same byte order as a
    // 32-bit integer.
    return std::bit_cast<float>(static_cast<uint32_t>(OperandInt(at, 4)));
}

} // namespace kestrova::sim
