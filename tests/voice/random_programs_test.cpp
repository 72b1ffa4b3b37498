// Seeded programs (every reverb type, the cache on and off, pitch modulation,
// noise, interrupts acknowledged from inside the callback, DMA under playing
// voices, playback from the capture buffers and the reverb's work area,
// ragged render sizes): the Mixer's render, which mixes in blocks, gives
// exactly the bytes of mixFrame run one frame at a time.
// QUORVEL_RANDOM_PROGRAMS=N runs N programs instead of the short form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "check/random_program.h"
#include "mixer_fixture.h"
#include "stream/cdda_intake.h"
#include "stream/stream_fixtures.h"
#include "stream/xa_intake.h"
#include "voice/mix_frame.h"

namespace quorvel::test {
namespace {

// The chip as the plug-in's exports drive it, rendering through the Mixer
// or through the reference frame-by-frame loop.
class ChipAsHost final : public check::ChipHost {
public:
    ChipAsHost(const check::ProgramSettings& s, bool reference) : reference_(reference) {
        rig_.chip.applied.reverbType = s.reverbType;
        rig_.chip.applied.cacheVagDecode = s.cacheVagDecode;
        rig_.chip.applied.waitForCpu = s.waitForCpu;
        rig_.chip.applied.forceFlag7 = s.forceFlag7;
        rig_.mixer.irqCallback = check::forwardInterrupt;
    }

    void writeRegister(uint32_t address, uint16_t value) override {
        rig_.mixer.waitingForCpu = false;
        rig_.chip.write(address, value);
    }
    void writeDma(uint16_t* words, int count) override {
        rig_.mixer.waitingForCpu = false;
        rig_.chip.spu->writeDmaMem(words, count);
    }
    void playXa(void* block) override { playXaBlock(stream(), *static_cast<XaBlock*>(block), noWait_, lock_); }
    void playCdda(int16_t* samples, int byteCount) override {
        playCddaBlock(stream(), samples, byteCount, noWait_, lock_);
    }
    void render(int16_t* frames, int count) override {
        std::vector<Frame> out(static_cast<size_t>(count));
        std::memcpy(out.data(), frames, out.size() * sizeof(Frame));
        if (reference_) {
            Mixer& m = rig_.mixer;
            const IrqDelivery irq{m.irqCallback, m.pendingIrq, m.waitingForCpu};
            for (Frame& f : out) {
                if (mixFrame(*rig_.chip.spu, irq, f)) break;
            }
        } else {
            rig_.mixer.render(out.data(), count);
        }
        std::memcpy(frames, out.data(), out.size() * sizeof(Frame));
    }

private:
    StreamBuffer& stream() { return rig_.chip.spu->stream; }

    MixerRig rig_;
    bool reference_;
    int32_t noWait_ = 0;
    FakeLock lock_;   // with the wait off the intake never releases it
};

struct Rendered {
    std::vector<int16_t> frames;
    int interrupts = 0;
};

Rendered runProgram(uint32_t seed, int32_t frames, bool reference) {
    check::RandomProgram program(seed, frames);
    ChipAsHost host(program.settings(), reference);
    Rendered run;
    ::testing::internal::CaptureStdout();   // the chip's log lines
    run.frames = program.run(host);
    ::testing::internal::GetCapturedStdout();
    run.interrupts = program.interrupts();
    return run;
}

int programCount() {
    const char* n = std::getenv("QUORVEL_RANDOM_PROGRAMS");
    return n ? std::atoi(n) : 48;
}

TEST(RandomPrograms, BlockMixingMatchesFrameByFrame) {
    constexpr int32_t kFrames = 20000;
    int interrupts = 0;
    for (int seed = 1; seed <= programCount(); ++seed) {
        const check::RandomProgram probe(static_cast<uint32_t>(seed), kFrames);
        const Rendered fast = runProgram(static_cast<uint32_t>(seed), kFrames, false);
        const Rendered reference = runProgram(static_cast<uint32_t>(seed), kFrames, true);
        ASSERT_EQ(fast.frames.size(), reference.frames.size());
        size_t first = 0;
        while (first < fast.frames.size() && fast.frames[first] == reference.frames[first]) ++first;
        if (first != fast.frames.size()) {
            FAIL() << "seed " << seed << " (reverb type " << probe.settings().reverbType << ", cache "
                   << probe.settings().cacheVagDecode << ", wait " << probe.settings().waitForCpu << ", flag 7 "
                   << probe.settings().forceFlag7 << "): first difference at frame " << first / 2 << ", "
                   << (first % 2 ? "right" : "left") << " " << fast.frames[first] << " instead of "
                   << reference.frames[first];
        }
        EXPECT_EQ(fast.interrupts, reference.interrupts) << "seed " << seed;
        interrupts += reference.interrupts;
    }
    // Not a net over nothing: the programs raise interrupts.
    EXPECT_GT(interrupts, programCount());
}

} // namespace
} // namespace quorvel::test
