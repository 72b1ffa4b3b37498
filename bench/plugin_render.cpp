// The mixing workload of bench_mix_frame through a loaded plug-in's SPUrender,
// so that builds of different revisions run the very same driver:
// scripts/compare-speed.sh alternates two of them. --plugin=PATH picks the
// plug-in (default: libspuQuorvel.so of this build).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/chip_constants.h"
#include "core/setting_values.h"
#include "plugin_workload.h"

namespace {

using namespace quorvel;

constexpr int kBatch = 256;   // frames per SPUrender call, the Mixer's staging size

std::string pluginPath = QUORVEL_BENCH_PLUGIN;
std::unique_ptr<bench::PluginWorkload> workload;

// Iterations are SPUrender calls of 256 frames.
void BM_PluginRender(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    std::string error;
    if (!workload) workload = bench::PluginWorkload::load(pluginPath, error);
    if (!workload || !workload->start(voices, state.range(1), state.range(2), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // A second of sound: the envelopes reach sustain, every sample has looped.
    long warm = 0;
    for (int i = 0; i < kOutputRate / kBatch; ++i) warm += workload->render(kBatch);
    if (voices > 0 && warm == 0) {
        workload->finish();
        state.SkipWithError("the voices are silent after warm-up");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(workload->render(kBatch));
    }
    workload->finish();
    const double frames = static_cast<double>(state.iterations()) * kBatch;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(frames / kOutputRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PluginRender)
    ->ArgNames({"voices", "reverb", "cached"})
    ->ArgsProduct({{0, 1, 24}, {reverb_type::kOff, reverb_type::kHardware}, {0, 1}});

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--plugin=", 9) == 0) pluginPath = argv[i] + 9;
        else args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    // The plug-in's diagnostic lines would interleave with the report.
    std::fflush(stdout);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
