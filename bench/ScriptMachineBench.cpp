// What a running script costs the virtual controller: the bytecode machine alone, and one
// millisecond of controller time with a script that never ends. Both must stay far below one
// millisecond of real time, or the controller falls behind the clock and answers late.
#include "ScriptMachine.h"
#include "VirtualController.h"
#include "script/ScriptBuildFiles.h"
#include "script/ScriptDownload.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kestrova;
using namespace kestrova::sim;

constexpr const char* kArithmeticLoop =
    "n = 0; x = 1.5; loop: n++; x = x * 1.0001 + n % 7 - (n >> 2 & 3); if (x > 1e6) x = 1;"
    " goto loop;";
constexpr const char* kObjectLoop =
    "loop: v = getv(_velocity, 1); setv(_velocity_command, 1, v + 1); goto loop;";

CompiledScript Compile(const char* source) {
    return CompileScriptText("bench.scr", source, {}).compiled;
}

// A host whose objects answer at once, so only the machine is measured.
class QuietHost final : public ScriptHost {
public:
    bool ReadObject(int, int, WireValue& value) override {
        value.isFloat = true;
        value.real = 12.5f;
        return true;
    }
    bool WriteObject(int, int, const WireValue&) override { return true; }
    bool ReadRemoteObject(int, int, int, WireValue&) override { return false; }
    bool WriteRemoteObject(int, int, int, const WireValue&) override { return false; }
};

// One millisecond slice of the machine: a thousand instructions.
void BM_MachineSlice(benchmark::State& state, const char* source) {
    const CompiledScript script = Compile(source);
    ScriptMachine machine(1);
    machine.Load(script.image, static_cast<int>(script.variableNames.size()));
    machine.Start();
    QuietHost host;
    const uint64_t before = machine.ExecutedInstructions();
    for (auto _ : state) {
        benchmark::DoNotOptimize(machine.Run(0.001, host));
    }
    state.SetItemsProcessed(static_cast<int64_t>(machine.ExecutedInstructions() - before));
}
BENCHMARK_CAPTURE(BM_MachineSlice, arithmetic, kArithmeticLoop);
BENCHMARK_CAPTURE(BM_MachineSlice, objects, kObjectLoop);

// One millisecond of a whole controller (motors, inputs, objects) with an endless script.
void BM_ControllerMillisecondWithScript(benchmark::State& state) {
    const CompiledScript script = Compile(kObjectLoop);
    FlashMemory flash;
    VirtualController controller(1, *FindModel(102), flash);
    WireValue word;
    word.integer = static_cast<int32_t>(script.image.size());
    controller.Poke(obj::kScriptSize, 0, word);
    for (size_t k = 0; k < DownloadWordCount(word.integer); ++k) {
        WireValue next;
        next.integer = static_cast<int32_t>(ImageWord(script.image, k));
        controller.Poke(obj::kScriptCode, 0, next);
    }
    WireValue command;
    command.integer = syscmd::kAcceptScript;
    controller.Poke(obj::kSystemCommand, 0, command);
    command.integer = syscmd::kRunScript;
    controller.Poke(obj::kSystemCommand, 0, command);
    for (auto _ : state) {
        controller.Advance(VirtualController::kStepSeconds);
    }
    state.counters["running"] = controller.ScriptRunning() ? 1 : 0;
}
BENCHMARK(BM_ControllerMillisecondWithScript);

// The same millisecond without a script, for comparison.
void BM_ControllerMillisecondIdle(benchmark::State& state) {
    FlashMemory flash;
    VirtualController controller(1, *FindModel(102), flash);
    for (auto _ : state) {
        controller.Advance(VirtualController::kStepSeconds);
    }
}
BENCHMARK(BM_ControllerMillisecondIdle);

} // namespace

BENCHMARK_MAIN();
