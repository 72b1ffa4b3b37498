/*
 * Checks the hardware engine and the circular work area in sound RAM that it runs on. Tap offsets
 * are in units of four words from a moving position and wrap between the base and the last word of
 * RAM. The engine updates on every second sample: an even sample returns the current output, an
 * odd one runs the update, returns the midpoint of the old and new outputs and moves the position
 * by one word. Two samples from a fresh unit thus give one update. Values put in the bench's
 * register array reach the engine only when set or configure passes the whole array on.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "reverb/work_area.h"
#include "reverb_fixture.h"

namespace quorvel::test {
namespace {

using namespace reverb_reg;
constexpr int32_t kHardware = reverb_type::kHardware;

// The word index is base + (position - base + 4 * offset) mod (262144 - base), with a non-negative
// remainder. For base 0x3C000 the area is 16384 words; from position 262143, offset 1 gives
// 262147, which wraps to 0x3C003.
TEST(WorkArea, EveryOffsetLandsBetweenBaseAndTheEndOfRam) {
    struct Case {
        int32_t base, position, offset, index;
    };
    const Case cases[] = {
        {0x3C000, 0x3C000, 0, 0x3C000},
        {0x3C000, 0x3C000, 0x100, 0x3C400},
        {0x3C000, 0x3C000, -1, 262140},          // a negative all-pass difference wraps to the top
        {0x3C000, 0x3C000, -65535, 0x3C000 + 4}, // -262140 mod 16384
        {0x3C000, 262143, 1, 0x3C003},
        {0, 262143, 65535, 262139},
        {262140, 262143, 65535, 262143},         // a four-word work area
        {262140, 262140, -65535, 262140},
    };
    ReverbBench bench;
    for (const Case& c : cases) {
        const WorkAreaWindow window = WorkArea{bench.ram.data(), c.base, c.position}.window();
        window.write(c.offset, 1234);
        EXPECT_EQ(bench.word(c.index), 1234) << "base " << c.base << " position " << c.position << " offset "
                                             << c.offset;
        EXPECT_EQ(window.read(c.offset), 1234);
        // Clearing the expected word after each case lets the final scan of all RAM catch a write
        // that landed anywhere else.
        bench.setWord(c.index, 0);
    }
    EXPECT_TRUE(std::all_of(bench.ram.begin(), bench.ram.end(), [](uint8_t b) { return b == 0; }));
}

TEST(WorkArea, PositionWrapsFromTheLastWordToBase) {
    WorkArea area{nullptr, 0x3C000, 262143};
    area.advance();
    EXPECT_EQ(area.position, 0x3C000);
}

// The reflection is written 0x100 units ahead and the comb reads 0xF0 ahead, a gap of 16 * 4 = 64
// words. The position moves one word per update, so what the update at sample 1 writes is read at
// sample 129.
TEST(HardwareReverb, ImpulseReturnsThroughTheCombSixtyFourUpdatesLater) {
    ReverbBench bench;
    bench.unit->setWorkAreaStart(0xF000);
    bench.unit->masterEnable = 1;
    bench.registers[inputVolumeL] = 0x7FFF;
    bench.registers[reflectionVolume] = 0x7FFF;
    bench.registers[combVolume1] = 0x7FFF;
    bench.registers[sameReflectL] = 0x100;
    bench.registers[comb1L] = 0xF0;
    bench.set(apf1L, 0x200);

    const auto out = impulseResponse(bench, kHardware, 1000, 0, 140);
    for (int n = 0; n < 140; ++n) {
        // That update outputs 248: sample 129 gives the midpoint of 0 and 248, sample 130 the full
        // value, and sample 131 the midpoint on the way back to 0.
        const int32_t expected = n == 129 || n == 131 ? 124 : n == 130 ? 248 : 0;
        EXPECT_EQ(out[n], (ReverbOutput{expected, 0})) << "sample " << n;
    }
}

TEST(HardwareReverb, FirstSampleAfterConstructionIsEvenAndSilent) {
    ReverbBench bench;
    bench.unit->masterEnable = 1;
    bench.setWord(0, 1000);
    EXPECT_EQ(bench.run(30000, 30000, kHardware), (ReverbOutput{0, 0}));
    EXPECT_EQ(bench.unit->hardware.phase, 1);
    // The phase has counted the sample but the position has not moved, because the update waits
    // for the odd sample.
    EXPECT_EQ(bench.unit->workAreaPosition, 0);
}

TEST(HardwareReverb, DisabledEngineReadsButNeverWritesTheWorkArea) {
    ReverbBench bench;
    bench.unit->setWorkAreaStart(0xF000);
    bench.registers[inputVolumeL] = 0x7FFF;
    bench.registers[inputVolumeR] = 0x7FFF;
    bench.registers[reflectionVolume] = 0x4000;
    bench.registers[apf1L] = 0x10;
    bench.registers[apf2R] = 0x20;
    bench.set(apf2L, 0x10);
    const int32_t base = 0x3C000;
    // Each side's output is the mean of its two taps: left (1000 + 1000) / 2 = 1000, right (0 -
    // 600) / 2 = -300, as apf1R stays at offset 0, where the word is zero.
    bench.setWord(base + 0x40, 1000);   // apf1L and apf2L at the first update
    bench.setWord(base + 0x80, -600);   // apf2R
    const std::vector<uint8_t> before = bench.ram;

    EXPECT_EQ(bench.run(5000, 5000, kHardware), (ReverbOutput{0, 0}));
    EXPECT_EQ(bench.run(5000, 5000, kHardware), (ReverbOutput{500, -150}));   // midpoint of 0 and (1000, -300)
    EXPECT_EQ(bench.run(5000, 5000, kHardware), (ReverbOutput{1000, -300}));
    EXPECT_EQ(bench.ram, before);
    EXPECT_EQ(bench.unit->workAreaPosition, base + 1);
}

TEST(HardwareReverb, OddSampleAfterTheLastWordWorksAtBase) {
    ReverbBench bench;
    bench.unit->setWorkAreaStart(0xF000);
    bench.unit->workAreaPosition = 262143;
    bench.setWord(0x3C000, 2000);   // apf1L = apf2L = 0 read the word at the position
    // The first pair of samples updates at the last word, reads zero and wraps the position to
    // base. The second pair reads the 2000 there, and its odd sample returns the midpoint of 0 and
    // 2000.
    bench.run(0, 0, kHardware);
    EXPECT_EQ(bench.run(0, 0, kHardware), (ReverbOutput{0, 0}));
    EXPECT_EQ(bench.unit->workAreaPosition, 0x3C000);
    bench.run(0, 0, kHardware);
    EXPECT_EQ(bench.run(0, 0, kHardware), (ReverbOutput{1000, 1000}));
}

TEST(HardwareReverb, AllPassSourceBelowZeroReadsTheTopOfTheWorkArea) {
    ReverbBench bench;
    bench.unit->setWorkAreaStart(0xF000);
    bench.unit->masterEnable = 1;
    bench.registers[apfOffset1] = 1;   // apf1L - apfOffset1 = -1
    bench.registers[apfVolume1] = 0x4000;
    bench.registers[apf2L] = 0x20;
    // Left at offset 0, these taps and the reflections would write to the word checked at base, so
    // they are moved 0x30 and 0x100 units away, to words 0xC0 and 0x400 from base.
    bench.registers[apf1R] = 0x30;
    bench.registers[apf2R] = 0x30;
    for (int reflect : {sameReflectL, sameReflectR, diffReflectL, diffReflectR}) {
        bench.registers[reflect] = 0x100;
    }
    bench.set(apf1L, 0);
    const int32_t base = 0x3C000;
    bench.setWord(262140, 1000);      // position - 4 words, wrapped to the top
    bench.setWord(base - 4, 9999);    // below base: never reached
    bench.run(0, 0, kHardware);
    bench.run(0, 0, kHardware);
    // The comb volumes are still zero, so combL is 0 and the result is 0 - (0x4000 * 1000 >> 15) =
    // -500.
    EXPECT_EQ(bench.word(base), -500);        // combL - (apfVolume1 × a1L) ≫ 15
    EXPECT_EQ(bench.word(base + 0x80), 500);  // -(F × a1L) ≫ 15 with F = -0x4000
    EXPECT_EQ(bench.word(base - 4), 9999);
}

TEST(HardwareReverb, WorkAreaStartMovesBaseAndPositionButKeepsThePhase) {
    ReverbBench bench;
    bench.unit->setWorkAreaStart(0xF000);
    bench.run(0, 0, kHardware);
    bench.run(0, 0, kHardware);
    bench.run(0, 0, kHardware);
    // Three samples contain one update, hence base + 1. The phase must stay 3 after the move, so
    // that the next sample is still an odd one.
    ASSERT_EQ(bench.unit->workAreaPosition, 0x3C001);

    bench.unit->setWorkAreaStart(0x8000);
    EXPECT_EQ(bench.unit->workAreaBase, 0x20000);
    EXPECT_EQ(bench.unit->workAreaPosition, 0x20000);
    EXPECT_EQ(bench.unit->hardware.phase, 3);
}

TEST(HardwareReverb, RegisterWritesKeepTheRunningStateAndTheWorkArea) {
    ReverbBench bench;
    bench.unit->masterEnable = 1;
    bench.registers[inputVolumeL] = 0x7FFF;
    bench.registers[reflectionVolume] = 0x7FFF;
    bench.set(apf1L, 0x10);
    for (int n = 0; n < 7; ++n) {
        bench.run(4000, -4000, kHardware);
    }
    // Seven samples stop between the two halves of a pair, so a register write that restarted the
    // engine would show against the phase copied here.
    const HardwareReverb engine = bench.unit->hardware;
    const std::vector<uint8_t> ram = bench.ram;
    const int32_t position = bench.unit->workAreaPosition;

    bench.set(wallVolume, 0x1234);
    bench.set(apfVolume1, 0x8001);

    EXPECT_EQ(bench.unit->hardware.phase, engine.phase);
    EXPECT_EQ(bench.unit->hardware.previousSendL, engine.previousSendL);
    EXPECT_EQ(bench.unit->hardware.outputL, engine.outputL);
    EXPECT_EQ(bench.unit->hardware.outputR, engine.outputR);
    EXPECT_EQ(bench.unit->workAreaPosition, position);
    EXPECT_EQ(bench.ram, ram);
    EXPECT_EQ(bench.unit->hardware.registers[wallVolume], 0x1234);
    EXPECT_EQ(bench.unit->hardware.registers[apfVolume1], -32767);
}

// The complement is 0x8000 minus the signed reflection volume: 0x8000 counts as -32768 and gives
// 65536, which needs more than 16 bits. The flipped volume is the register with its top bit
// inverted, read as signed: 0xC000 becomes 0x4000.
TEST(HardwareReverb, DerivedVolumes) {
    struct Case {
        uint16_t reflection, apfVolume;
        int32_t complement, flipped;
    };
    const Case cases[] = {
        {0x0000, 0x0000, 0x8000, -32768},
        {0x7FFF, 0x7FFF, 1, -1},
        {0x8000, 0x8000, 65536, 0},
        {0xFFFF, 0xC000, 0x8001, 0x4000},
    };
    for (const Case& c : cases) {
        HardwareReverb engine;
        uint16_t registers[kReverbRegisterCount] = {};
        registers[reflectionVolume] = c.reflection;
        registers[apfVolume1] = c.apfVolume;
        engine.setRegisters(registers);
        EXPECT_EQ(engine.reflectionComplement, c.complement) << std::hex << c.reflection;
        EXPECT_EQ(engine.flippedApfVolume, c.flipped) << std::hex << c.apfVolume;
    }
}

} // namespace
} // namespace quorvel::test

namespace quorvel::test {
namespace {

// processBlock, with its taps placed once per run and eight updates at a
// time where the taps allow, against process sample by sample: random rooms
// whose taps sit side by side (a written tap one unit after a read one) or
// apart, work areas down to four words, the master enable off and on, random
// block lengths from either phase.
TEST(HardwareReverb, BlocksGiveTheSamplesAndRamOfSingleSamples) {
    uint32_t seed = 99;
    auto next = [&] {
        // The fixed seed repeats the same rooms on every run. The low 8 bits are dropped because
        // they have short periods in a generator of this kind.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int trial = 0; trial < 60; ++trial) {
        Registers room{};
        for (int i = 0; i < kReverbRegisterCount; ++i) {
            const uint32_t spread = trial % 3 == 0 ? 6 : trial % 3 == 1 ? 0x400 : 0x10000;
            room[i] = static_cast<uint16_t>(isReverbVolume(i) ? next() : next() % spread);
        }
        // The start values give areas from the whole RAM (0x0000) down to four words (0xFFFF). As
        // 3 divides 6, each area always meets the same offset spread, 0xFFFF the full 16-bit one,
        // so reordering this list changes the pairs tested.
        static constexpr uint16_t kAreas[] = {0xF000, 0xE000, 0xFFFF, 0xFF00, 0x0000, 0xFFF0};
        const uint16_t area = kAreas[trial % 6];
        ReverbBench single;
        ReverbBench block;
        for (ReverbBench* b : {&single, &block}) {
            for (size_t i = 0; i < b->ram.size(); ++i) b->ram[i] = static_cast<uint8_t>(i * 7 + trial);
            b->configure(room);
            b->unit->setWorkAreaStart(area);
            b->unit->masterEnable = trial % 5 != 0;
            b->unit->hardware.phase = trial & 1;
        }
        std::vector<int32_t> sendL(2000), sendR(2000);
        for (size_t t = 0; t < sendL.size(); ++t) {
            sendL[t] = static_cast<int32_t>(next() % 60000) - 30000;
            sendR[t] = static_cast<int32_t>(next() % 60000) - 30000;
        }
        std::vector<int32_t> outL(sendL.size()), outR(sendL.size());
        for (size_t t = 0; t < sendL.size();) {
            // Lengths run from 1 to 256, cut to what is left so that the last block ends at sample
            // 2000.
            const int32_t n = std::min<int32_t>(1 + static_cast<int32_t>(next() % 256), int32_t(sendL.size() - t));
            block.unit->processBlock(&sendL[t], &sendR[t], &outL[t], &outR[t], n, reverb_type::kHardware);
            t += static_cast<size_t>(n);
        }
        for (size_t t = 0; t < sendL.size(); ++t) {
            const ReverbOutput out = single.run(sendL[t], sendR[t], reverb_type::kHardware);
            ASSERT_EQ(outL[t], out.left) << "trial " << trial << " sample " << t;
            ASSERT_EQ(outR[t], out.right) << "trial " << trial << " sample " << t;
        }
        EXPECT_TRUE(single.ram == block.ram) << "trial " << trial;
        EXPECT_TRUE(single.unit->hardware == block.unit->hardware) << "trial " << trial;
        EXPECT_EQ(single.unit->workAreaPosition, block.unit->workAreaPosition) << "trial " << trial;
    }
}

} // namespace
} // namespace quorvel::test
