// Cost of ReverbUnit::setRegisters, which the chip runs after every write of
// a register at 0xDC0 or above: a game programming its reverb writes 32 in a
// row, and the reset writes all of them again.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "reverb/reverb_registers.h"
#include "reverb/reverb_unit.h"

namespace {

using namespace quorvel;

struct BenchReverb {
    std::vector<uint8_t> ram = std::vector<uint8_t>(524288);
    std::unique_ptr<ReverbUnit> unit = std::make_unique<ReverbUnit>();
    uint16_t registers[kReverbRegisterCount] = {};

    BenchReverb() {
        for (int i = 0; i < kReverbRegisterCount; ++i) registers[i] = static_cast<uint16_t>(0x2000 + 0x0300 * i);
        unit->soundRam = ram.data();
        unit->setRegisters(registers);
        unit->masterEnable = 1;
    }

    // The echo and TiMidity lines hold sound, as while a game plays with them.
    void play(int32_t type) {
        for (int n = 0; n < 64; ++n) unit->process(10000, -10000, type);
    }
};

// One register write while the echo and TiMidity engines hold sound: both
// are cleared (the TiMidity lines only as far as they were used).
void BM_SetRegistersAfterPlaying(benchmark::State& state) {
    BenchReverb reverb;
    for (auto _ : state) {
        state.PauseTiming();
        reverb.play(reverb_type::kEcho);
        reverb.play(reverb_type::kTimidity);
        state.ResumeTiming();
        reverb.unit->setRegisters(reverb.registers);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetRegistersAfterPlaying);

// A burst of 32 writes after playing: the first clears, the rest find the
// lines silent already.
void BM_SetRegistersBurstOf32(benchmark::State& state) {
    BenchReverb reverb;
    for (auto _ : state) {
        state.PauseTiming();
        reverb.play(reverb_type::kEcho);
        reverb.play(reverb_type::kTimidity);
        state.ResumeTiming();
        for (int i = 0; i < kReverbRegisterCount; ++i) {
            reverb.registers[i] ^= 1;
            reverb.unit->setRegisters(reverb.registers);
        }
    }
    state.SetItemsProcessed(state.iterations() * kReverbRegisterCount);
}
BENCHMARK(BM_SetRegistersBurstOf32);

// A write while the hardware reverb (the default type) plays: nothing to clear.
void BM_SetRegistersHardwarePlaying(benchmark::State& state) {
    BenchReverb reverb;
    for (auto _ : state) {
        reverb.unit->process(10000, -10000, reverb_type::kHardware);
        reverb.unit->setRegisters(reverb.registers);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetRegistersHardwarePlaying);

// For scale: clearing the echo line and all TiMidity lines in full on every
// write, 200,448 bytes.
void BM_FullClearReference(benchmark::State& state) {
    std::vector<int32_t> lines((32768 + 168448) / 4);
    for (auto _ : state) {
        std::memset(lines.data(), 0, lines.size() * sizeof(int32_t));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FullClearReference);

} // namespace
