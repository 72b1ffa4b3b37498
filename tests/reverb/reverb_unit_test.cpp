/*
 * Checks ReverbUnit as the switch between its engines: which one a type value runs, what state
 * each keeps, and what register writes and extreme input may touch. Three of the tests start from
 * primedBench, which gives each engine some history, and compare engine state or output between
 * units. Running one type leaves the other engines as they were. A register write, by contrast,
 * goes to the unit as a whole and clears the echo and TiMidity lines while Freeverb keeps its
 * tail.
 */
#include <gtest/gtest.h>

#include "reverb_fixture.h"

namespace quorvel::test {
namespace {

using namespace reverb_reg;
using namespace reverb_type;

// An arbitrary medium room: every engine has something to do with it.
Registers mediumRoom() {
    Registers r{};
    const uint16_t offsets[] = {0x0700, 0x0640, 0x06C0, 0x0600, 0x0680, 0x05C0, 0x0500, 0x0480, 0x0540, 0x04A0,
                                0x0400, 0x0380, 0x0360, 0x0300, 0x0440, 0x03C0, 0x0240, 0x0200, 0x0180, 0x0140};
    for (int i = 0; i < 20; ++i) {
        // Relies on the twenty tap registers being numbered consecutively from sameReflectL, in
        // the order of the table.
        r[sameReflectL + i] = offsets[i];
    }
    r[apfOffset1] = 0x00C0;
    r[apfOffset2] = 0x0080;
    r[reflectionVolume] = 0x6000;
    r[combVolume1] = 0x5000;
    // Volumes from 0x8000 up are negative as signed 16-bit values: 0xB800 is -18432.
    r[combVolume2] = 0xB800;
    r[combVolume3] = 0x4800;
    r[combVolume4] = 0xC000;
    r[wallVolume] = 0xA000;
    r[apfVolume1] = 0x5800;
    r[apfVolume2] = 0x4C00;
    r[inputVolumeL] = 0x7000;
    r[inputVolumeR] = 0x7000;
    return r;
}

// A unit with the medium room and some history in every engine.
std::unique_ptr<ReverbBench> primedBench() {
    auto bench = std::make_unique<ReverbBench>();
    bench->unit->setWorkAreaStart(0xE000);
    // The room is loaded before any sound runs, since a register write empties the echo and
    // TiMidity state.
    bench->configure(mediumRoom());
    bench->unit->masterEnable = 1;
    for (int32_t type : {kTimidity, kFreeverb, kTapLine, kHardware, kEcho}) {
        // 4500 samples outlast the echo's 4096-sample delay, and the sides use different periods
        // and levels, so their histories differ.
        for (int n = 0; n < 4500; ++n) {
            bench->run(n % 20 < 10 ? 12000 : -9000, n % 14 < 7 ? -11000 : 8000, type);
        }
    }
    return bench;
}

enum Engine { kNone, kTimidityEngine, kFreeverbEngine, kTapLineEngine, kHardwareEngine, kEchoEngine };

// Which engine's state differs between two units.
std::vector<Engine> changedEngines(const ReverbUnit& a, const ReverbUnit& b) {
    std::vector<Engine> changed;
    if (!(a.timidity == b.timidity)) changed.push_back(kTimidityEngine);
    if (!(a.freeverb == b.freeverb)) changed.push_back(kFreeverbEngine);
    if (!(a.tapLine == b.tapLine)) changed.push_back(kTapLineEngine);
    // The position is a member of the unit, not of HardwareReverb, but processing moves it only
    // for that engine, so it counts as its state. Sound RAM is not compared here; callers check it
    // themselves.
    if (!(a.hardware == b.hardware) || a.workAreaPosition != b.workAreaPosition) changed.push_back(kHardwareEngine);
    if (!(a.echo == b.echo)) changed.push_back(kEchoEngine);
    return changed;
}

TEST(ReverbUnit, DispatchByTypeAndMasterEnable) {
    enum Result { kZero, kSends, kEngine };
    struct Case {
        int32_t type;
        int32_t masterEnable;
        Result result;
        Engine runs;
    };
    // Master enable 0 silences four engines without running them, but the hardware engine still
    // runs and answers from RAM. Values other than kOff that select no engine, such as 5 and 7,
    // return the sends unchanged whatever the enable.
    const Case cases[] = {
        {kOff, 1, kZero, kNone},           {kOff, 0, kZero, kNone},
        {kTimidity, 1, kEngine, kTimidityEngine}, {kTimidity, 0, kZero, kNone},
        {kFreeverb, 1, kEngine, kFreeverbEngine}, {kFreeverb, 0, kZero, kNone},
        {kTapLine, 1, kEngine, kTapLineEngine},   {kTapLine, 0, kZero, kNone},
        {kHardware, 1, kEngine, kHardwareEngine}, {kHardware, 0, kEngine, kHardwareEngine},
        {kEcho, 1, kEngine, kEchoEngine},         {kEcho, 0, kZero, kNone},
        {7, 1, kSends, kNone},             {7, 0, kSends, kNone},
        {-1, 1, kSends, kNone},            {100, 0, kSends, kNone},
        {5, 1, kSends, kNone},             {INT32_MIN, 1, kSends, kNone},
    };
    auto primed = primedBench();
    for (const Case& c : cases) {
        ReverbBench bench;
        *bench.unit = *primed->unit;
        bench.ram = primed->ram;
        // Assigning the unit also brought over the pointer to the primed bench's RAM. Without this
        // line the engine would write there and spoil the reference for later cases.
        bench.unit->soundRam = bench.ram.data();
        bench.unit->masterEnable = c.masterEnable;

        bool engineAnswered = false;
        for (int n = 0; n < 64; ++n) {
            // The sends change with every sample and are never zero, so sends passed through
            // cannot be mistaken for silence.
            const int32_t sendL = 3000 + 100 * n;
            const int32_t sendR = -2000 - 50 * n;
            const ReverbOutput out = bench.run(sendL, sendR, c.type);
            if (c.result == kZero) {
                ASSERT_EQ(out, (ReverbOutput{0, 0})) << "type " << c.type << " enable " << c.masterEnable;
            } else if (c.result == kSends) {
                ASSERT_EQ(out, (ReverbOutput{sendL, sendR})) << "type " << c.type << " enable " << c.masterEnable;
            } else {
                engineAnswered = engineAnswered || !(out == ReverbOutput{0, 0});
            }
        }
        if (c.result == kEngine) {
            EXPECT_TRUE(engineAnswered) << "type " << c.type << " enable " << c.masterEnable;
        }
        const std::vector<Engine> expected = c.runs == kNone ? std::vector<Engine>{} : std::vector<Engine>{c.runs};
        EXPECT_EQ(changedEngines(*bench.unit, *primed->unit), expected)
            << "type " << c.type << " enable " << c.masterEnable;
        // With the enable on, the hardware engine may write its work area; in every other case RAM
        // must stay the same byte for byte.
        if (c.type != kHardware || c.masterEnable == 0) {
            EXPECT_TRUE(bench.ram == primed->ram) << "type " << c.type << " enable " << c.masterEnable;
        }
    }
}

// Each engine picks up where it was left, however long another type ran.
TEST(ReverbUnit, EngineResumesAfterAnotherTypeWasSelected) {
    const int32_t others[] = {kOff, kTimidity, kFreeverb, kTapLine, kHardware, kEcho, 7};
    for (int32_t type : {kTimidity, kFreeverb, kTapLine, kHardware, kEcho}) {
        auto reference = primedBench();
        auto interrupted = primedBench();
        std::vector<ReverbOutput> expected;
        std::vector<ReverbOutput> actual;
        // One loud sample starts both benches alike. The interrupted one then runs 500 samples of
        // each other value in the list, and its tail must still match. 5000 silent samples are
        // enough for the echo of this sample, 4096 later, to come back.
        expected.push_back(reference->run(20000, -15000, type));
        actual.push_back(interrupted->run(20000, -15000, type));
        for (int32_t other : others) {
            if (other == type) continue;
            for (int n = 0; n < 500; ++n) {
                interrupted->run(10000 - n, n, other);
            }
        }
        for (int n = 0; n < 5000; ++n) {
            expected.push_back(reference->run(0, 0, type));
            actual.push_back(interrupted->run(0, 0, type));
        }
        EXPECT_EQ(actual, expected) << "type " << type;
    }
}

TEST(ReverbUnit, RegisterBurstLeavesEchoAndTimiditySilent) {
    auto bench = primedBench();
    const auto fresh = std::make_unique<ReverbUnit>();   // its echo line is silent
    const FreeverbModel freeverbBefore = bench->unit->freeverb;

    Registers r = mediumRoom();
    for (int i = 0; i < kReverbRegisterCount; ++i) {
        r[i] = static_cast<uint16_t>(r[i] + 0x10);
        // Each write is checked before new sound runs, so every register index has to clear the
        // history left since the previous one.
        bench->set(i, r[i]);
        ASSERT_TRUE(bench->unit->echo == fresh->echo) << "after write " << i;
        ASSERT_TRUE(bench->unit->timidity.isSilent()) << "after write " << i;
        // Some echo and TiMidity history between writes.
        bench->run(5000, 5000, kEcho);
        bench->run(5000, 5000, kTimidity);
    }
    // The register already holds this value, so even a write that changes nothing must clear both
    // lines.
    bench->set(0, r[0]);
    EXPECT_TRUE(bench->unit->echo == fresh->echo);
    EXPECT_TRUE(bench->unit->timidity.isSilent());
    EXPECT_EQ(bench->unit->timidity.position(2), 0);
    // Freeverb keeps its tail through every write.
    EXPECT_TRUE(bench->unit->freeverb == freeverbBefore);
}

// Whatever the registers and sends hold, nothing outside sound RAM or below
// the work area is touched (the sanitizer build checks the former).
TEST(ReverbUnit, ExtremeRegistersStayInsideTheWorkArea) {
    const uint16_t patterns[] = {0xFFFF, 0x8000, 0x7FFF, 0x0001};
    const uint16_t starts[] = {0xFFFF, 0xFFFE, 0xF000, 0x0001};
    for (uint16_t pattern : patterns) {
        for (uint16_t start : starts) {
            ReverbBench bench;
            for (size_t i = 0; i < bench.ram.size(); ++i) {
                bench.ram[i] = static_cast<uint8_t>(i * 7);
            }
            const std::vector<uint8_t> before = bench.ram;
            bench.unit->setWorkAreaStart(start);
            bench.unit->masterEnable = 1;
            Registers r{};
            for (int i = 0; i < kReverbRegisterCount; ++i) {
                // Odd registers get the pattern and even ones its complement: 0x8000 is paired
                // with 0x7FFF, so both signed limits meet in one room.
                r[i] = i % 2 ? pattern : static_cast<uint16_t>(~pattern);
            }
            bench.unit->setRegisters(r.data());
            for (int32_t type : {kTimidity, kFreeverb, kTapLine, kHardware, kEcho}) {
                for (int n = 0; n < 3000; ++n) {
                    bench.run(n % 2 ? INT32_MAX : INT32_MIN, n % 3 ? INT32_MIN : INT32_MAX, type);
                }
            }
            // A start unit is 8 bytes, so 0xFFFF puts the base at byte 524280 and leaves four
            // words to write in; everything before the base must be unchanged.
            const size_t baseByte = static_cast<size_t>(start) * 8;
            EXPECT_TRUE(std::equal(before.begin(), before.begin() + baseByte, bench.ram.begin()))
                << std::hex << "pattern " << pattern << " start " << start;
            EXPECT_GE(bench.unit->workAreaPosition, bench.unit->workAreaBase);
            EXPECT_LT(bench.unit->workAreaPosition, 262144);
        }
    }
}

} // namespace
} // namespace quorvel::test
