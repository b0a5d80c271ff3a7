/*
 * Runs compiled scripts on a ScriptMachine and checks their results. Load compiles the text, keeps
 * the variable names by number, loads the image and starts it. RunFor then calls Run in 1 ms
 * slices against a FakeHost, whose map stands for the objects of this controller and of others on
 * the bus, and Var reads a variable back by its name. Other tests feed hand-built images through
 * Image to reach the machine's faults, and ReentrantHost stops or replaces the program from inside
 * an object access.
 */
#include "ScriptMachine.h"

#include "script/ScriptBuildFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::sim {
namespace {

using Kind = ScriptValue::Kind;

// Objects of this controller and of others on its CAN bus, with every write kept.
class FakeHost final : public ScriptHost {
public:
    // One successful object write, kept in call order.
    struct Write {
        int deviceId;
        int index;
        int subIndex;
        WireValue value;
    };
    // The device number that local ReadObject and WriteObject are routed to, so local and remote
    // accesses share one map.
    static constexpr int kOwnId = 1;

    // Sets up an object without recording a write; only objects set up here can be read or written
    // by a script.
    void SetObject(int deviceId, int index, int subIndex, WireValue value) {
        m_objects[{deviceId, index, subIndex}] = value;
    }
    const std::vector<Write>& Writes() const { return m_writes; }

    bool ReadObject(int index, int subIndex, WireValue& value) override {
        return ReadRemoteObject(kOwnId, index, subIndex, value);
    }
    bool WriteObject(int index, int subIndex, const WireValue& value) override {
        return WriteRemoteObject(kOwnId, index, subIndex, value);
    }
    bool ReadRemoteObject(int deviceId, int index, int subIndex, WireValue& value) override {
        const auto found = m_objects.find({deviceId, index, subIndex});
        if (found == m_objects.end()) {
            return false;
        }
        value = found->second;
        return true;
    }
    // Fails for a key that was not set up, so a refused setv or setrv leaves no entry in Writes.
    bool WriteRemoteObject(int deviceId, int index, int subIndex, const WireValue& value) override {
        if (!m_objects.contains({deviceId, index, subIndex})) {
            return false;
        }
        m_objects[{deviceId, index, subIndex}] = value;
        m_writes.push_back({deviceId, index, subIndex, value});
        return true;
    }

private:
    std::map<std::tuple<int, int, int>, WireValue> m_objects;
    std::vector<Write> m_writes;
};

// Builds an integer object value; FloatObject below marks its value as a float.
WireValue IntObject(int32_t value) {
    WireValue wire;
    wire.integer = value;
    return wire;
}

WireValue FloatObject(float value) {
    WireValue wire;
    wire.isFloat = true;
    wire.real = value;
    return wire;
}

// One slice of controller time, 1 ms.
constexpr double kSlice = 0.001;

// A compiled script on a machine with a fixed seed, run in millisecond slices.
class ScriptMachineTest : public ::testing::Test {
protected:
    // Fails the test with the compiler's messages when there is any error. The names vector is
    // indexed by variable number, its size is the variable count passed to Load, and the program
    // is started at once.
    void Load(const std::string& source) {
        std::string messages;
        const ScriptCompilation compilation =
            CompileScriptText("test.scr", source, [&messages](std::string_view message, uint32_t) {
                messages += message;
            });
        ASSERT_EQ(compilation.errorCount, 0) << messages;
        m_names = compilation.compiled.variableNames;
        m_machine.Load(compilation.compiled.image, static_cast<int>(m_names.size()));
        m_machine.Start();
    }
    // Runs until the script ends or this much controller time has passed.
    void RunFor(double seconds) {
        // The 1e-9 keeps accumulated rounding from adding a slice, so RunFor(0.030) is 30 slices;
        // the loop also stops as soon as the script ends.
        for (double passed = 0.0; passed < seconds - 1e-9 && m_machine.IsRunning();
             passed += kSlice) {
            m_machine.Run(kSlice, m_host);
        }
    }
    // 10 s are 10000 slices; a script that is still running after them fails the test.
    void RunToEnd(const std::string& source) {
        Load(source);
        RunFor(10.0);
        ASSERT_FALSE(m_machine.IsRunning()) << "still running after 10 s: " << source;
    }
    // Looks the name up to find its number; an unknown name fails the test and returns a default
    // ScriptValue.
    ScriptValue Var(const std::string& name) const {
        for (size_t i = 0; i < m_names.size(); ++i) {
            if (m_names[i] == name) {
                return m_machine.VariableValue(static_cast<int>(i));
            }
        }
        ADD_FAILURE() << "no variable " << name;
        return {};
    }

    // The fixed seed makes rand give the same sequence on every run.
    ScriptMachine m_machine{12345};
    FakeHost m_host;
    std::vector<std::string> m_names;
};

struct Expected {
    const char* name;
    ScriptValue value;
};

struct ScriptCase {
    const char* what;
    const char* source;
    std::vector<Expected> expected;
};

ScriptValue I(int32_t value) {
    return ScriptValue::Int(value);
}
ScriptValue R(float value) {
    return ScriptValue::Real(value);
}

// Text for failure messages, showing the kind as well as the value.
std::string Describe(const ScriptValue& value) {
    return value.IsReal() ? "real " + std::to_string(value.real)
                          : "integer " + std::to_string(value.integer);
}

// Worked precedence: d = 1 << 2 + 1 is 8, since + binds tighter than <<; n = 2 ^ 3 & 1 is 2 ^ 1 =
// 3; h = !0 + ~0 is 1 + -1 = 0. Integers divide and take remainders toward zero (-7 / 2 = -3, -7 %
// 3 = -1). 1 / 3 * 3.0 is 0 because the integer division comes first, 2147483647 + 1 wraps to the
// lowest integer, and 16777217 > 16777216.0 is 1, so the integer is not rounded to a float first.
TEST_F(ScriptMachineTest, CompiledScriptsRunToTheirResults) {
    // More traces: x goes 15, 12, 24, 4, 1 and y goes 2, 10, 11. An assignment yields its value,
    // so v = (u = 4) * 2 is 8. Bit operators truncate reals (~2.5 is ~2 = -3), shifts of 32 or
    // more give 0 or the sign, and a negative count shifts the other way (16 >> -2 = 64). In a do
    // loop, continue goes back to the body start without testing the condition, so i reaches 10
    // under while (0) and k counts j = 3, 4 and 5.
    const std::vector<ScriptCase> cases = {
        {"precedence",
         "a = 2 + 3 * 4; b = (2 + 3) * 4; c = 10 - 4 - 3; d = 1 << 2 + 1; e = 6 & 3 | 8;\n"
         "f = 5 > 3 == 1; g = -2 * -3; h = !0 + ~0; k = 1 + 2 < 4 && 0 || 3 >= 3;\n"
         "m = 100 / 10 / 5; n = 2 ^ 3 & 1;",
         {{"a", I(14)},
          {"b", I(20)},
          {"c", I(3)},
          {"d", I(8)},
          {"e", I(10)},
          {"f", I(1)},
          {"g", I(6)},
          {"h", I(0)},
          {"k", I(1)},
          {"m", I(2)},
          {"n", I(3)}}},
        {"integer and real arithmetic",
         "a = 7 / 2; b = 7.0 / 2; c = 7 % 3; d = -7 / 2; e = -7 % 3; f = 7.5 % 2;\n"
         "g = 1 / 3 * 3.0; h = 3 * 0.5; k = 2147483647 + 1; m = 0.1 + 0.2 == 0.3;\n"
         "n = 16777217 > 16777216.0; p = 3 == 3.0;",
         {{"a", I(3)},
          {"b", R(3.5f)},
          {"c", I(1)},
          {"d", I(-3)},
          {"e", I(-1)},
          {"f", R(1.5f)},
          {"g", R(0.0f)},
          {"h", R(1.5f)},
          {"k", I(-2147483647 - 1)},
          {"m", I(1)},
          {"n", I(1)},
          {"p", I(1)}}},
        {"compound assignments keep the arithmetic rule",
         "x = 10; x += 5; x -= 3; x *= 2; x /= 5; x %= 3;\n"
         "y = 6; y &= 3; y |= 8; y ^= 1; z = 1; z <<= 4; z >>= 2; w = 2; w += 0.5;\n"
         "v = (u = 4) * 2;",
         {{"x", I(1)}, {"y", I(11)}, {"z", I(4)}, {"w", R(2.5f)}, {"u", I(4)}, {"v", I(8)}}},
        {"bit operators truncate reals; shifts beyond the word",
         "a = 7.9 & 3; b = ~2.5; c = 1 << 32; d = -8 >> 40; e = 1 << -1; f = 16 >> -2;\n"
         "g = -8 >> 1;",
         {{"a", I(3)},
          {"b", I(-3)},
          {"c", I(0)},
          {"d", I(-1)},
          {"e", I(0)},
          {"f", I(64)},
          {"g", I(-4)}}},
        {"loops with break and continue",
         "odd = 0; for (i = 0; i < 10; i++) { if (i % 2 == 0) continue; odd += i; }\n"
         "n = 0; while (1) { n++; if (n == 7) break; }\n"
         "outer = 0; for (a = 0; a < 3; a++) for (b = 0; b < 10; b++) { if (b == 2) break;"
         " outer++; }",
         {{"odd", I(25)}, {"i", I(10)}, {"n", I(7)}, {"outer", I(6)}}},
        {"continue in a do statement restarts the body without the condition",
         "i = 0; do { i++; if (i < 10) continue; } while (0);\n"
         "j = 0; k = 0; do { j++; if (j < 3) continue; k++; } while (j < 5);",
         {{"i", I(10)}, {"j", I(5)}, {"k", I(3)}}},
        {"goto forwards and backwards",
         "n = 0; again: n++; if (n < 5) goto again; goto skip; n = 100; skip: done = n;",
         {{"n", I(5)}, {"done", I(5)}}},
        {"prefix and postfix increments",
         "x = 5; a = x++; b = ++x; c = x--; d = --x; e = x; r = 1.5; r++; s = r--;\n"
         "y = 1; z = y++ + y;",
         {{"a", I(5)},
          {"b", I(7)},
          {"c", I(7)},
          {"d", I(5)},
          {"e", I(5)},
          {"r", R(1.5f)},
          {"s", R(2.5f)},
          {"z", I(2)},
          {"y", I(2)}}},
        {"conditions: reals and NaN count as in C",
         "a = 0; if (0.5) a = 1; b = 0; if (0.0) b = 1; else b = 2; n = sqrt(-1);\n"
         "c = n == n; d = n != n; e = !n;",
         {{"a", I(1)}, {"b", I(2)}, {"c", I(0)}, {"d", I(1)}, {"e", I(0)}}},
    };
    for (const ScriptCase& test : cases) {
        SCOPED_TRACE(test.what);
        // Each case reloads the same machine. Further traces: r++ followed by s = r-- leaves s at
        // 2.5 and r back at 1.5. z = y++ + y is 2, so both operands see y as 1. A NaN is true in a
        // condition (!n is 0) and unequal to itself.
        RunToEnd(test.source);
        EXPECT_EQ(m_machine.Fault(), ScriptFault::None);
        for (const Expected& expected : test.expected) {
            const ScriptValue actual = Var(expected.name);
            EXPECT_TRUE(actual == expected.value) << expected.name << " is " << Describe(actual)
                                                  << ", expected " << Describe(expected.value);
        }
    }
}

TEST_F(ScriptMachineTest, MathBuiltinsGiveRealsExceptIntMinAndMax) {
    const double pi = std::numbers::pi;
    // Every function in this table returns a real, even from integer arguments, and is compared
    // within 1e-6.
    const std::vector<std::pair<const char*, double>> reals = {
        {"sin(_PI / 2)", 1.0},
        {"cos(0)", 1.0},
        {"tan(_PI / 4)", 1.0},
        {"asin(1)", pi / 2},
        {"acos(1)", 0.0},
        {"atan(1)", pi / 4},
        {"sinh(1)", std::sinh(1.0)},
        {"cosh(1)", std::cosh(1.0)},
        {"tanh(1)", std::tanh(1.0)},
        {"fabs(-2)", 2.0},
        {"floor(-1.5)", -2.0},
        {"ceil(1.2)", 2.0},
        {"sqrt(16)", 4.0},
        {"exp(1)", std::exp(1.0)},
        {"log(_E)", 1.0},
        {"log10(1000)", 3.0},
        {"atan2(1, -1)", 3 * pi / 4},
        {"pow(2, 10)", 1024.0},
    };
    for (const auto& [call, expected] : reals) {
        SCOPED_TRACE(call);
        RunToEnd(std::string("r = ") + call + ";");
        const ScriptValue r = Var("r");
        EXPECT_TRUE(r.IsReal());
        EXPECT_NEAR(r.real, expected, 1e-6);
    }
    // int truncates toward zero and clamps 1e20 to 2147483647. min and max return the chosen
    // operand in its own kind: min(3, 2.5) is the real 2.5, max(3, 2.5) is the integer 3, and
    // max(2, 2.0) gives the integer 2.
    const std::vector<std::pair<const char*, ScriptValue>> exact = {
        {"int(3.7)", I(3)},       {"int(-3.7)", I(-3)},  {"int(1e20)", I(2147483647)},
        {"min(3, 2.5)", R(2.5f)}, {"max(3, 2.5)", I(3)}, {"min(-4, 7)", I(-4)},
        {"max(2, 2.0)", I(2)},
    };
    for (const auto& [call, expected] : exact) {
        SCOPED_TRACE(call);
        RunToEnd(std::string("r = ") + call + ";");
        EXPECT_TRUE(Var("r") == expected) << Describe(Var("r"));
    }
}

TEST_F(ScriptMachineTest, ClockCountsControllerMillisecondsAndSleepWaitsWithoutBlocking) {
    Load("start = clock(); sleep(50); slept = clock() - start; sleep(7); again = clock() - start;"
         "done = 1;");
    // clock starts at 0 and counts controller milliseconds, and the two sleeps total 57 ms. After
    // 30 slices done is still 0, and after 56 the script is still asleep. The 57th slice ends the
    // sleep, runs the rest of the script and halts it.
    RunFor(0.030);
    EXPECT_TRUE(m_machine.IsRunning());
    EXPECT_TRUE(Var("done") == I(0)) << "still asleep after 30 ms";
    RunFor(0.026);
    EXPECT_TRUE(m_machine.IsRunning()) << "57 ms of sleep are not over after 56 slices";
    RunFor(0.001);
    EXPECT_FALSE(m_machine.IsRunning());
    EXPECT_TRUE(Var("start") == I(0));
    EXPECT_TRUE(Var("slept") == I(50));
    EXPECT_TRUE(Var("again") == I(57));
    EXPECT_TRUE(Var("done") == I(1));
}

TEST_F(ScriptMachineTest, SleepOfZeroGivesAwayTheRestOfTheSlice) {
    // sleep(0) ends the slice, so each Run makes exactly one round of the loop and n rises by one
    // per call.
    Load("n = 0; loop: n++; sleep(0); goto loop;");
    m_machine.Run(kSlice, m_host);
    EXPECT_TRUE(Var("n") == I(1));
    m_machine.Run(kSlice, m_host);
    EXPECT_TRUE(Var("n") == I(2));
}

TEST_F(ScriptMachineTest, RandStaysInRangeAndVaries) {
    // 200 draws from the fixed seed, with lo starting at the largest integer and hi at 0. The
    // spread checked, lowest under 200000000 and highest over 1900000000, shows values across the
    // range from 0 upward.
    RunToEnd("lo = 2147483647; hi = 0; for (i = 0; i < 200; i++) { r = rand();"
             " lo = min(lo, r); hi = max(hi, r); }");
    EXPECT_GE(Var("lo").integer, 0);
    EXPECT_LT(Var("lo").integer, 200000000);
    EXPECT_GT(Var("hi").integer, 1900000000);
}

TEST_F(ScriptMachineTest, GetvAndSetvReachTheControllersObjects) {
    // Only objects set up here can be read or written. 124 sub 1 holds a real. 112 sub 1 is the
    // object _vc resolves to, as the first recorded write shows. 211 sub 2 is reached by
    // setv(_dov, 2.9, 1) once 2.9 is cut to 2. A missing object or a sub-index of 257 reads as 0,
    // and setv on index 999 returns 0.
    m_host.SetObject(FakeHost::kOwnId, 124, 1, FloatObject(1234.5f));
    m_host.SetObject(FakeHost::kOwnId, 112, 1, FloatObject(0.0f));
    m_host.SetObject(FakeHost::kOwnId, 211, 2, IntObject(0));
    RunToEnd("v = getv(_velocity, 1); missing = getv(999, 0); wide = getv(124, 257);\n"
             "ok = setv(_vc, 1, 1500.5); on = setv(_dov, 2.9, 1); refused = setv(999, 0, 1);\n"
             "inf = setv(_vc, 1, 1 / 0.0 * 0 + exp(1000));");
    EXPECT_TRUE(Var("v") == R(1234.5f));
    EXPECT_TRUE(Var("missing") == I(0));
    EXPECT_TRUE(Var("wide") == I(0)) << "sub-index 257 must not wrap onto 1";
    EXPECT_TRUE(Var("ok") == I(1));
    EXPECT_TRUE(Var("on") == I(1));
    EXPECT_TRUE(Var("refused") == I(0));
    ASSERT_EQ(m_host.Writes().size(), 2u) << "an infinite set-point never reaches the object";
    EXPECT_EQ(m_host.Writes()[0].index, 112);
    EXPECT_TRUE(m_host.Writes()[0].value.isFloat);
    EXPECT_EQ(m_host.Writes()[0].value.real, 1500.5f);
    EXPECT_EQ(m_host.Writes()[1].subIndex, 2) << "a real sub-index is truncated";
    EXPECT_FALSE(m_host.Writes()[1].value.isFloat);
    EXPECT_EQ(m_host.Writes()[1].value.integer, 1);
}

TEST_F(ScriptMachineTest, GetrvAndSetrvReachOtherControllersOrAnswerZero) {
    // Device 2 holds the objects and device 9 holds none, so getrv answers 0 and setrv returns 0
    // without a recorded write. That leaves one write, to device 2, with the integer 250.
    m_host.SetObject(2, 8, 0, FloatObject(24.5f));
    m_host.SetObject(2, 112, 1, FloatObject(0.0f));
    RunToEnd("bv = getrv(2, _bv, 0); absent = getrv(9, _bv, 0); ok = setrv(2, _vc, 1, 250);\n"
             "none = setrv(9, _vc, 1, 250);");
    EXPECT_TRUE(Var("bv") == R(24.5f));
    EXPECT_TRUE(Var("absent") == I(0));
    EXPECT_TRUE(Var("ok") == I(1));
    EXPECT_TRUE(Var("none") == I(0));
    ASSERT_EQ(m_host.Writes().size(), 1u);
    EXPECT_EQ(m_host.Writes()[0].deviceId, 2);
    EXPECT_EQ(m_host.Writes()[0].value.integer, 250);
}

TEST_F(ScriptMachineTest, AnEndlessLoopRunsOnlyItsBudgetPerSlice) {
    Load("n = 0; loop: n++; goto loop;");
    for (int slice = 0; slice < 5; ++slice) {
        EXPECT_TRUE(m_machine.Run(kSlice, m_host));
    }
    // An endless loop uses its whole budget in each slice: perSlice is kInstructionsPerSecond
    // times 1 ms, and Run returns true while the program runs. A 60 s call adds only kLongestBurst
    // instructions.
    const auto perSlice = static_cast<uint64_t>(ScriptMachine::kInstructionsPerSecond * kSlice);
    EXPECT_EQ(m_machine.ExecutedInstructions(), 5 * perSlice);
    // A long pause is not caught up in one burst.
    m_machine.Run(60.0, m_host);
    EXPECT_EQ(m_machine.ExecutedInstructions(),
              5 * perSlice + static_cast<uint64_t>(ScriptMachine::kLongestBurst));
    EXPECT_GT(Var("n").integer, 0);

    // Object reads and writes are slower: a loop of them gets fewer rounds in a slice.
    Load("n = 0; loop: n++; v = getv(_pid, 0); goto loop;");
    const uint64_t start = m_machine.ExecutedInstructions();
    m_machine.Run(kSlice, m_host);
    // PUSH n, INC n, POP, PUSH & v, PUSH _pid, PUSH 0, GETV, ASSIGN, POP, JP: ten instructions,
    // one of them an object access; the last round starts within the budget.
    constexpr uint64_t kRoundCost = 9 + ScriptMachine::kObjectAccessCost;
    // The last round may start with budget left and run past it, so the rounds are the budget
    // divided by the round cost, rounded up: with a budget of 100 and a cost of 30, four rounds
    // run. The budget is charged the round cost, while the executed count only rises by ten per
    // round, so the count stays well under the budget.
    EXPECT_EQ(static_cast<uint64_t>(Var("n").integer), (perSlice + kRoundCost - 1) / kRoundCost);
    EXPECT_LT(m_machine.ExecutedInstructions() - start, perSlice / 2);
}

TEST_F(ScriptMachineTest, StopKeepsTheVariablesAndStartBeginsAfresh) {
    // Stop leaves the variables, so n still reads 42 and Run returns false. Start clears them to
    // 0, and a variable number outside the image, such as 7 or -1, reads 0.
    Load("n = 41; n++; loop: goto loop;");
    m_machine.Run(kSlice, m_host);
    m_machine.Stop();
    EXPECT_FALSE(m_machine.IsRunning());
    EXPECT_FALSE(m_machine.Run(kSlice, m_host));
    EXPECT_EQ(m_machine.Variable(0), 42.0f);
    m_machine.Start();
    EXPECT_EQ(m_machine.Variable(0), 0.0f);
    EXPECT_EQ(m_machine.Variable(7), 0.0f) << "a number the image does not have";
    EXPECT_EQ(m_machine.Variable(-1), 0.0f);
}

struct FaultCase {
    const char* source;
    ScriptFault fault;
};

TEST_F(ScriptMachineTest, DivisionByZeroStopsTheScriptWithAFault) {
    // Integer and real division and remainder by zero, also in compound form, stop the script at
    // the faulting instruction. before is set and after is not, Run returns false, and the next
    // Start clears the fault.
    const std::vector<FaultCase> cases = {
        {"before = 1; x = 1 / 0; after = 1;", ScriptFault::DivisionByZero},
        {"before = 1; y = 0; x = 5 % y; after = 1;", ScriptFault::DivisionByZero},
        {"before = 1; x = 1.5 / 0; after = 1;", ScriptFault::DivisionByZero},
        {"before = 1; x = 1 % 0.0; after = 1;", ScriptFault::DivisionByZero},
        {"before = 1; x = 8; x /= 0; after = 1;", ScriptFault::DivisionByZero},
        {"before = 1; x = 8; x %= 0; after = 1;", ScriptFault::DivisionByZero},
    };
    for (const FaultCase& test : cases) {
        SCOPED_TRACE(test.source);
        Load(test.source);
        EXPECT_FALSE(m_machine.Run(kSlice, m_host));
        EXPECT_EQ(m_machine.Fault(), test.fault);
        EXPECT_TRUE(Var("before") == I(1));
        EXPECT_TRUE(Var("after") == I(0)) << "nothing runs past the fault";
        m_machine.Start();
        EXPECT_EQ(m_machine.Fault(), ScriptFault::None) << "a new run clears the fault";
    }
    // PUSH & x at 10, PUSH 1 at 13, PUSH (0) at 15: the DIV at 16 is where it stopped.
    Load("x = 1 / 0;");
    m_machine.Run(kSlice, m_host);
    EXPECT_EQ(m_machine.FaultAddress(), 16u);

    // The lowest integer divided by -1 cannot be represented; the script wraps it back to the
    // lowest integer and gives a remainder of 0 instead of faulting.
    RunToEnd("x = -2147483647 - 1; q = x / -1; r = x % -1;");
    EXPECT_TRUE(Var("q") == I(-2147483647 - 1)) << "the one overflowing quotient wraps";
    EXPECT_TRUE(Var("r") == I(0));
}

// Images no compiler makes, as a damaged download could hold them.
std::vector<uint8_t> Image(std::vector<uint8_t> code, uint16_t variables) {
    // Lays out the header: five fixed bytes, the code length as two bytes with the low byte first,
    // a zero byte, and the variable count as two bytes with the low byte first. The code follows
    // the header.
    std::vector<uint8_t> image = {0x21, 0x53, 0x43, 0x52, 0};
    image.push_back(static_cast<uint8_t>(code.size()));
    image.push_back(static_cast<uint8_t>(code.size() >> 8));
    image.push_back(0);
    image.push_back(static_cast<uint8_t>(variables));
    image.push_back(static_cast<uint8_t>(variables >> 8));
    image.insert(image.end(), code.begin(), code.end());
    return image;
}

TEST_F(ScriptMachineTest, DamagedImagesFaultInsteadOfRunningWild) {
    std::vector<uint8_t> deepStack;
    // Pushes one zero more than kStackCapacity holds and then ends with HALT, so the overflow
    // comes before the end.
    for (size_t i = 0; i <= ScriptMachine::kStackCapacity; ++i) {
        deepStack.push_back(12); // PUSH (0)
    }
    deepStack.push_back(255);
    // Each row's code ends in HALT unless the row is about a missing end. The 10-byte header
    // counts in the addresses, so JP 3 lands inside the header and JP 64 lands past the code. With
    // one variable, numbers 5 and 1 are out of range, and the rows assigning to a pushed constant
    // give NotAReference.
    const std::vector<std::pair<std::vector<uint8_t>, ScriptFault>> cases = {
        {{11, 255}, ScriptFault::StackUnderflow}, // POP on an empty stack
        {{50, 255}, ScriptFault::StackUnderflow}, // ADD without operands
        {deepStack, ScriptFault::StackOverflow},
        {{200, 255}, ScriptFault::UnknownInstruction},
        {{151, 255}, ScriptFault::UnknownInstruction},         // the unassigned built-in
        {{25, 0x40, 0, 255}, ScriptFault::JumpOutsideCode},    // JP 64
        {{25, 3, 0, 255}, ScriptFault::JumpOutsideCode},       // JP into the header
        {{18, 5, 0, 255}, ScriptFault::VariableOutOfRange},    // PUSH v5 of 1
        {{19, 1, 0, 255}, ScriptFault::VariableOutOfRange},    // INC v1 of 1
        {{13, 1, 13, 2, 30, 255}, ScriptFault::NotAReference}, // 1 = 2
        {{17, 0, 0, 17, 0, 0, 30, 255}, ScriptFault::NotAReference},
        {{12, 11}, ScriptFault::CodeOverrun}, // no HALT
        {{14, 1}, ScriptFault::CodeOverrun},  // operand cut off
    };
    for (const auto& [code, fault] : cases) {
        SCOPED_TRACE(::testing::PrintToString(code));
        // Each image declares one variable, and the machine is told of one.
        m_machine.Load(Image(code, 1), 1);
        m_machine.Start();
        EXPECT_FALSE(m_machine.Run(kSlice, m_host));
        EXPECT_EQ(m_machine.Fault(), fault);
    }
}

TEST_F(ScriptMachineTest, HaltEndsTheScriptAndKeepsItsVariables) {
    // HALT ends the run with no fault and keeps the variables, so b, variable 1, reads 6.5; a
    // later Run does nothing and returns false.
    Load("a = 3.25; b = a * 2;");
    EXPECT_FALSE(m_machine.Run(kSlice, m_host));
    EXPECT_EQ(m_machine.Fault(), ScriptFault::None);
    EXPECT_EQ(m_machine.Variable(1), 6.5f);
    EXPECT_FALSE(m_machine.Run(kSlice, m_host)) << "an ended script stays ended";
}

// A host whose objects stop the machine, or load and start another program in it, while the
// machine is in the middle of the instruction that called them.
class ReentrantHost final : public ScriptHost {
public:
    explicit ReentrantHost(ScriptMachine& machine) : m_machine(machine) {}
    // Replaces the running program from inside its own getv: loads a new one-variable image,
    // starts it, and still answers 77 to a call that belongs to the old program.
    bool ReadObject(int, int, WireValue& value) override {
        // v0 = 9; then HALT.
        m_machine.Load(Image({17, 0, 0, 13, 9, 30, 11, 255}, 1), 1);
        m_machine.Start();
        value = IntObject(77);
        return true;
    }
    // Stops the machine from inside setv; both remote calls simply fail.
    bool WriteObject(int, int, const WireValue&) override {
        m_machine.Stop();
        return true;
    }
    bool ReadRemoteObject(int, int, int, WireValue&) override { return false; }
    bool WriteRemoteObject(int, int, int, const WireValue&) override { return false; }

private:
    ScriptMachine& m_machine;
};

TEST_F(ScriptMachineTest, AScriptThatStopsOrReplacesItselfCarriesOnSafely) {
    ReentrantHost host(m_machine);
    Load("before = 5; stopped = setv(_sco, 0, 9); after = 1;");
    // setv stops the machine in the middle of its instruction. Run returns false and the setv
    // result is not stored, so stopped stays 0, and after is never set.
    EXPECT_FALSE(m_machine.Run(kSlice, host));
    EXPECT_TRUE(Var("before") == I(5));
    EXPECT_TRUE(Var("stopped") == I(0)) << "the result belongs to a run that is over";
    EXPECT_TRUE(Var("after") == I(0));

    Load("x = 1; y = 2; z = 3; v = getv(_sst, 0); w = 4;");
    // getv replaced the program, so this Run returns true for the newly started one. The next Run
    // takes it to HALT with v0 = 9 and no fault, and variable 1 reads 0 because the new image has
    // only one variable.
    EXPECT_TRUE(m_machine.Run(kSlice, host)) << "the new program has started";
    EXPECT_FALSE(m_machine.Run(kSlice, host));
    EXPECT_EQ(m_machine.Fault(), ScriptFault::None);
    EXPECT_EQ(m_machine.Variable(0), 9.0f);
    EXPECT_EQ(m_machine.Variable(1), 0.0f) << "the new program has one variable";
}

} // namespace
} // namespace kestrova::sim
