// Throughput of mixFrame, the whole chip's work for one output sample: 0 to 24
// voices playing looped samples at their sustain level, each reverb engine,
// the decode cache on and off.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/chip.h"
#include "core/chip_constants.h"
#include "core/registers.h"
#include "reverb/reverb_unit.h"
#include "voice/adsr_envelope.h"
#include "voice/frame.h"
#include "voice/mix_frame.h"

namespace {

using namespace quorvel;
using namespace quorvel::reg;

constexpr int32_t kSamples = 8;            // distinct looped samples, voices share them
constexpr int32_t kSampleBlocks = 64;      // 1,792 source samples each
constexpr int32_t kFirstBlock = 0x1000 / 8;
constexpr int32_t kBatch = 256;            // frames per iteration, the Mixer's staging size

// A medium room, as a game programs it through the 32 reverb registers.
constexpr uint16_t kRoom[kReverbRegisterCount] = {
    0x00C0, 0x0080, 0x6000, 0x5000, 0xB800, 0x4800, 0xC000, 0xA000, 0x5800, 0x4C00, 0x0700,
    0x0640, 0x06C0, 0x0600, 0x0680, 0x05C0, 0x0500, 0x0480, 0x0540, 0x04A0, 0x0400, 0x0380,
    0x0360, 0x0300, 0x0440, 0x03C0, 0x0240, 0x0200, 0x0180, 0x0140, 0x7000, 0x7000};

// A chip set up through its registers, as a game would: looped samples in
// sound RAM, voices keyed on with a held sustain, reverb on every voice.
struct MixBench {
    MixBench(int voices, int32_t reverbType, bool cached) {
        applied.cacheVagDecode = cached ? 1 : 0;
        applied.reverbType = reverbType;
        writeSamples();

        write(address(H_SPUctrl), kControlEnable | kControlUnmute | kControlReverbEnable);   // IRQ off
        write(address(kMainVolumeLeft), 0x3FFF);
        write(address(kMainVolumeRight), 0x3FFF);
        write(address(kReverbVolumeLeft), 0x3000);
        write(address(kReverbVolumeRight), 0x3000);
        write(address(kWorkAreaStart), 0xE000);   // work area: the top 64 KiB
        for (int i = 0; i < kReverbRegisterCount; ++i) write(address(reverbOffset(i)), kRoom[i]);

        uint32_t on = 0;
        for (int n = 0; n < voices; ++n) {
            write(voiceAddress(n, kVolumeLeft), static_cast<uint16_t>(0x0600 + 0x20 * n));
            write(voiceAddress(n, kVolumeRight), static_cast<uint16_t>(0x0900 - 0x20 * n));
            // Half to double speed, spread like the notes of a tune.
            write(voiceAddress(n, kPitch), static_cast<uint16_t>(0x0800 + n * 0x0140));
            write(voiceAddress(n, kStartAddress),
                  static_cast<uint16_t>(kFirstBlock + (n % kSamples) * kSampleBlocks * 2));
            write(voiceAddress(n, kAdsr1), 0x0A4A);   // linear attack, exponential decay to 11/16
            write(voiceAddress(n, kAdsr2), 0x1FC4);   // sustain rate 127: held until key off
            on |= 1u << n;
        }
        write(address(kReverbOnLow), static_cast<uint16_t>(on));
        write(address(kReverbOnHigh), static_cast<uint16_t>(on >> 16));
        write(address(kKeyOnLow), static_cast<uint16_t>(on));
        write(address(kKeyOnHigh), static_cast<uint16_t>(on >> 16));
        activeVoices = voices;
    }

    void write(uint32_t address, uint16_t value) { spu->writeRegister(address, value); }

    // Filter 1, shift 4, pseudo-random nibbles; each sample's last block
    // loops back to its first.
    void writeSamples() {
        uint32_t seed = 12345;
        for (int32_t s = 0; s < kSamples; ++s) {
            for (int32_t b = 0; b < kSampleBlocks; ++b) {
                uint8_t* block = spu->soundRam + (kFirstBlock + (s * kSampleBlocks + b) * 2) * 8;
                block[0] = 0x14;
                block[1] = b == 0 ? 4 : (b == kSampleBlocks - 1 ? 3 : 0);
                for (int i = 2; i < 16; ++i) {
                    seed = seed * 1103515245u + 12345u;
                    block[i] = static_cast<uint8_t>(seed >> 16);
                }
            }
        }
    }

    // Mixes count frames; the sum of the left samples' magnitudes.
    int64_t mix(int32_t count) {
        int64_t loudness = 0;
        for (int32_t i = 0; i < count; ++i) {
            mixFrame(*spu, irq, frames[i % kBatch]);
            loudness += std::abs(frames[i % kBatch].left);
        }
        return loudness;
    }

    // Every keyed voice is at its sustain level and sounding.
    bool allSustaining() const {
        for (int n = 0; n < activeVoices; ++n) {
            const AdsrEnvelope& e = spu->voices[n].envelope;
            if (e.phase != kPhaseSustain || e.stepper.level == 0) return false;
        }
        return true;
    }

    // Several MiB: on the heap, whatever holds the bench.
    std::unique_ptr<Chip> parts = std::make_unique<Chip>();
    AppliedSettings& applied = parts->applied;
    SPU* const spu = &parts->spu;
    void (*callback)() = nullptr;
    int32_t pendingIrq = 0;
    bool waitingForCpu = false;
    IrqDelivery irq{callback, pendingIrq, waitingForCpu};
    Frame frames[kBatch] = {};
    int activeVoices = 0;
};

// Iterations are batches of 256 frames.
void BM_MixFrame(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    auto bench = std::make_unique<MixBench>(voices, static_cast<int32_t>(state.range(1)), state.range(2) != 0);
    // A second of sound: the envelopes reach sustain, every sample has looped.
    const int64_t warmLoudness = bench->mix(kOutputRate);
    if (!bench->allSustaining() || (voices > 0 && warmLoudness == 0)) {
        state.SkipWithError("voices are not sustaining after warm-up");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench->mix(kBatch));
        benchmark::ClobberMemory();
    }
    if (!bench->allSustaining()) state.SkipWithError("a voice fell silent during the run");
    const double frames = static_cast<double>(state.iterations()) * kBatch;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(frames / kOutputRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixFrame)
    ->ArgNames({"voices", "reverb", "cached"})
    ->ArgsProduct({{0, 1, 8, 24},
                   {reverb_type::kOff, reverb_type::kTimidity, reverb_type::kFreeverb, reverb_type::kTapLine,
                    reverb_type::kHardware, reverb_type::kEcho},
                   {0, 1}});

} // namespace
