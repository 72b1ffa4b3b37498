// Situations the block mixer must recognise, set up exactly: each runs on two
// identical chips, one through the Mixer's render (blocks), one frame by
// frame through mixFrame, and both must give the same frames.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/registers.h"
#include "mixer_fixture.h"
#include "voice/mix_frame.h"

namespace quorvel::test {
namespace {

using namespace reg;

using Program = std::function<void(TestChip&)>;

std::vector<Frame> renderBlocks(const Program& program, int32_t frames) {
    MixerRig rig;
    program(rig.chip);
    std::vector<Frame> out(static_cast<size_t>(frames));
    rig.mixer.render(out.data(), frames);
    return out;
}

std::vector<Frame> renderFrames(const Program& program, int32_t frames) {
    MixerRig rig;
    program(rig.chip);
    std::vector<Frame> out(static_cast<size_t>(frames));
    const IrqDelivery irq{rig.mixer.irqCallback, rig.mixer.pendingIrq, rig.mixer.waitingForCpu};
    for (Frame& f : out) mixFrame(*rig.chip.spu, irq, f);
    return out;
}

void expectSameFrames(const Program& program, int32_t frames) {
    const std::vector<Frame> blocks = renderBlocks(program, frames);
    const std::vector<Frame> single = renderFrames(program, frames);
    for (size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_TRUE(blocks[i].left == single[i].left && blocks[i].right == single[i].right) << "frame " << i;
    }
}

// Frame by frame, the same on both chips, before the part that is compared.
void warmUp(TestChip& chip, int32_t frames) {
    void (*callback)() = nullptr;
    int32_t pending = 0;
    bool waiting = false;
    const IrqDelivery irq{callback, pending, waiting};
    Frame f{};
    for (int32_t i = 0; i < frames; ++i) mixFrame(*chip.spu, irq, f);
}

constexpr int32_t kSample = 0x200;   // block address (8-byte units) of a four-block loop

// Four blocks of filter 2 (the history counts), the last looping to the first.
void putLoop(TestChip& chip, int8_t seed) {
    for (int b = 0; b < 4; ++b) {
        int8_t nibbles[28];
        for (int i = 0; i < 28; ++i) nibbles[i] = static_cast<int8_t>(((seed + b * 5 + i * 3) % 15) - 7);
        chip.putBlock(kSample + 2 * b, 2, 6, b == 0 ? 4 : (b == 3 ? 3 : 0), nibbles);
    }
}

void playVoice(TestChip& chip, int voice, uint16_t pitch) {
    chip.write(voiceAddress(voice, kVolumeLeft), 0x3FFF);
    chip.write(voiceAddress(voice, kVolumeRight), 0x3FFF);
    chip.write(voiceAddress(voice, kPitch), pitch);
    chip.write(voiceAddress(voice, kStartAddress), kSample);
    chip.write(voiceAddress(voice, kAdsr1), adsr1(false, 0, 0, 15));
    chip.write(voiceAddress(voice, kAdsr2), adsr2(false, false, kSustainHold, false, 0));
}

// With the cache on, a voice that decodes a rewritten block on its way and
// then enters the next one writes that next block's slot 0 with a sample
// nobody knew before the block began; another voice still reads that slot
// from the start.
TEST(BlockMixing, ASlotZeroWrittenFromABlockDecodedOnTheWay) {
    const Program program = [](TestChip& chip) {
        chip.applied.cacheVagDecode = 1;
        chip.write(address(kMainVolumeLeft), 0x3FFF);
        chip.write(address(kMainVolumeRight), 0x3FFF);
        putLoop(chip, 1);
        playVoice(chip, 0, 0x1000);
        playVoice(chip, 2, 0x1000);
        chip.write(address(kKeyOnLow), 0x0005);
        // Two turns of the loop: every block is decoded, every slot 0 written.
        warmUp(chip, 4 * 28 * 2);
        // New samples in the loop's second block: its entry goes.
        int8_t nibbles[28];
        for (int i = 0; i < 28; ++i) nibbles[i] = static_cast<int8_t>(7 - i % 15);
        uint16_t words[8];
        uint8_t bytes[16];
        chip.putBlock(0x7000, 2, 4, 0, nibbles);
        std::memcpy(bytes, chip.spu->soundRam + 0x7000 * 8, 16);
        for (int i = 0; i < 8; ++i) words[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        chip.write(address(kTransferAddress), static_cast<uint16_t>(kSample + 2));
        chip.spu->writeDmaMem(words, 8);
        // Voice 0 near the end of the first block, voice 2 at the start of
        // the third, crawling so it reads the slot before sample 0 throughout.
        Voice& ahead = chip.spu->voices[0];
        Voice& reader = chip.spu->voices[2];
        ASSERT_EQ(ahead.currentBlock, kSample);
        ahead.position = Voice::kBlockEnd - 0x800;
        reader.currentBlock = kSample + 4;
        reader.position = 100;
        reader.pitch = 1;
        reader.block.slots = chip.cache->entry((kSample + 4) / 2).slots;
        reader.block.cacheEntry = (kSample + 4) / 2;
    };
    expectSameFrames(program, 120);
}

} // namespace
} // namespace quorvel::test
