// Per-sample cost of each reverb engine as the Mixer calls it: one
// ReverbUnit::process per output sample, reverb master enable on, a medium
// room programmed, sends that keep every engine busy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/chip_constants.h"
#include "reverb/reverb_registers.h"
#include "reverb/reverb_unit.h"

namespace {

using namespace quorvel;
using namespace quorvel::reverb_reg;

// A reverb unit with 512 KiB of sound RAM of its own. The unit holds a raw pointer into ram, so
// the vector must not be resized; declared first, it is also destroyed last.
struct BenchReverb {
    std::vector<uint8_t> ram = std::vector<uint8_t>(524288);
    std::unique_ptr<ReverbUnit> unit = std::make_unique<ReverbUnit>();

    BenchReverb() {
        uint16_t r[kReverbRegisterCount] = {};
        const uint16_t offsets[] = {0x0700, 0x0640, 0x06C0, 0x0600, 0x0680, 0x05C0, 0x0500, 0x0480, 0x0540, 0x04A0,
                                    0x0400, 0x0380, 0x0360, 0x0300, 0x0440, 0x03C0, 0x0240, 0x0200, 0x0180, 0x0140};
        // Fills twenty registers in a row from sameReflectL, so the table must keep the order of
        // the register indices.
        for (int i = 0; i < 20; ++i) r[sameReflectL + i] = offsets[i];
        r[apfOffset1] = 0x00C0;
        r[apfOffset2] = 0x0080;
        r[reflectionVolume] = 0x6000;
        r[combVolume1] = 0x5000;
        // Volumes are signed 16-bit values: 0xB800 is -0x4800, the negative of combVolume3.
        r[combVolume2] = 0xB800;
        r[combVolume3] = 0x4800;
        r[combVolume4] = 0xC000;
        r[wallVolume] = 0xA000;
        r[apfVolume1] = 0x5800;
        r[apfVolume2] = 0x4C00;
        r[inputVolumeL] = 0x7000;
        r[inputVolumeR] = 0x7000;
        unit->soundRam = ram.data();
        // In 8-byte units, so the work area begins at byte 0x70000 and covers the last 64 KiB of
        // ram.
        unit->setWorkAreaStart(0xE000);
        unit->setRegisters(r);
        unit->masterEnable = 1;
    }
};

// Iterations are output samples (frames).
void reportFrames(benchmark::State& state) {
    const double frames = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    // At a rate equal to kOutputRate this reads 1.0, just real time for the reverb alone.
    state.counters["x_realtime"] = benchmark::Counter(frames / kOutputRate, benchmark::Counter::kIsRate);
}

void BM_ReverbProcess(benchmark::State& state) {
    BenchReverb reverb;
    const auto type = static_cast<int32_t>(state.range(0));
    uint32_t seed = 1;
    for (auto _ : state) {
        // Fresh noise for each sample. The sends are overlapping 16-bit windows of the seed, cheap
        // to make and spanning the full signed range.
        seed = seed * 1103515245u + 12345u;
        const int32_t sendL = static_cast<int16_t>(seed >> 16);
        const int32_t sendR = static_cast<int16_t>(seed >> 8);
        benchmark::DoNotOptimize(reverb.unit->process(sendL, sendR, type));
    }
    reportFrames(state);
}
BENCHMARK(BM_ReverbProcess)
    ->ArgName("type")
    ->Arg(reverb_type::kOff)
    ->Arg(reverb_type::kTimidity)
    ->Arg(reverb_type::kFreeverb)
    ->Arg(reverb_type::kTapLine)
    ->Arg(reverb_type::kHardware)
    ->Arg(reverb_type::kEcho)
    ->Arg(7);   // pass-through

// The hardware engine with master enable off: reads only.
void BM_ReverbHardwareDisabled(benchmark::State& state) {
    BenchReverb reverb;
    // Overrides the enable set by the constructor; the programmed room stays the same.
    reverb.unit->masterEnable = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reverb.unit->process(1000, -1000, reverb_type::kHardware));
    }
    reportFrames(state);
}
BENCHMARK(BM_ReverbHardwareDisabled);

// Freeverb's silent tail once it has decayed to exact zeros (no denormals).
void BM_FreeverbSilentTail(benchmark::State& state) {
    BenchReverb reverb;
    // Excites the filters with 1,000 loud samples, then feeds 1.5 million silent ones, about 34
    // seconds at 44,100 a second. Both loops run before the timed one, so they lengthen the run
    // but not the result.
    for (int n = 0; n < 1000; ++n) reverb.unit->process(20000, 20000, reverb_type::kFreeverb);
    for (int n = 0; n < 1'500'000; ++n) reverb.unit->process(0, 0, reverb_type::kFreeverb);
    for (auto _ : state) {
        benchmark::DoNotOptimize(reverb.unit->process(0, 0, reverb_type::kFreeverb));
    }
    reportFrames(state);
}
BENCHMARK(BM_FreeverbSilentTail);

} // namespace
