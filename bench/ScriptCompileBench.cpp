// Script compile speed: comment removal, tokenization and compilation of generated scripts that
// look like real ones (comments, loops, conditions, object names, built-in calls).
#include "script/ScriptBuildFiles.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

namespace {

// "#" stands for the block's number, so that every block has variables of its own.
constexpr std::string_view kBlock = R"(// block #: ramp motor 1 towards its limit
speed_# = getv(_vc, 1) * 0.5 + 10;
count_# = 0;
for (i = 0; i < 10; i++) {
    if (speed_# > getv(_max_velocity, 1)) speed_# -= 1.5;
    else speed_# += 2;
    setv(_vc, 1, speed_#);
}
while (count_# < 100 && !done) { count_#++; sleep(10); }
/* settle */ do { t = clock(); } while (t < 1e3);
)";

std::string Block(int n) {
    const std::string number = std::to_string(n);
    std::string text;
    for (const char c : kBlock) {
        text += c == '#' ? number : std::string(1, c);
    }
    return text;
}

std::string Script(int blocks) {
    std::string text = "done = 0;\n";
    for (int n = 0; n < blocks; ++n) {
        text += Block(n);
    }
    return text;
}

kestrova::ScriptCompilation Compile(const std::string& text) {
    return kestrova::CompileScriptText("bench.scr", text, {});
}

// The most blocks whose image still fits the 64 KB a jump address can reach.
std::string LargestFittingScript() {
    int blocks = 1;
    while (Compile(Script(blocks + 1)).errorCount == 0) {
        ++blocks;
    }
    return Script(blocks);
}

// Several megabytes: the image outgrows 64 KB, so the compile ends with that one error, but every
// phase runs over the whole text.
void BM_CompileLargeScript(benchmark::State& state) {
    const std::string text = Script(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Compile(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
    state.counters["source_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_CompileLargeScript)->Arg(12000)->Unit(benchmark::kMillisecond);

void BM_Compile64KImage(benchmark::State& state) {
    const std::string text = LargestFittingScript();
    size_t imageSize = 0;
    for (auto _ : state) {
        const kestrova::ScriptCompilation compilation = Compile(text);
        if (compilation.errorCount != 0) {
            state.SkipWithError("the generated script does not compile");
            break;
        }
        imageSize = compilation.compiled.image.size();
        benchmark::DoNotOptimize(imageSize);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
    state.counters["source_bytes"] = static_cast<double>(text.size());
    state.counters["image_bytes"] = static_cast<double>(imageSize);
}
BENCHMARK(BM_Compile64KImage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
