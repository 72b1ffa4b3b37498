// The demo's traffic, checked in-process against a fake chip that keeps
// sound RAM and the register mirror: what a host would send, sent right.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <set>
#include <vector>

#include "adpcm/adpcm_reference_decoder.h"
#include "quorvel/chip_session.h"
#include "quorvel/demo_song.h"
#include "core/registers.h"

namespace {

namespace reg = quorvel::reg;
using quorvel::tool::ChipEvent;
using quorvel::tool::Song;
using quorvel::tool::SpuExports;

// What the fake chip saw. Plain globals: the exports are plain functions.
struct FakeChip {
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x80000, 0);
    std::map<uint32_t, uint16_t> mirror;
    uint32_t transfer = 0;           // bytes
    uint64_t framesRendered = 0;
    uint64_t cyclesAdvanced = 0;
    struct Write {
        uint32_t address;
        uint16_t value;
        uint64_t atFrame;             // frames rendered before it arrived
        uint64_t atCycle;             // cycles advanced before it arrived
    };
    std::vector<Write> writes;
    std::vector<std::string> problems;
    std::vector<std::pair<int, uint32_t>> keyOns;  // voice, start byte
};
FakeChip* gChip = nullptr;

void fakeWrite(unsigned long address, unsigned short value) {
    FakeChip& c = *gChip;
    c.writes.push_back({static_cast<uint32_t>(address), value, c.framesRendered, c.cyclesAdvanced});
    c.mirror[static_cast<uint32_t>(address)] = value;
    if (address == reg::address(reg::kTransferAddress)) c.transfer = value * 8u;
    for (uint32_t half = 0; half < 2; ++half) {
        if (address != reg::address(reg::kKeyOnLow) + 2 * half) continue;
        for (int bit = 0; bit < 16; ++bit) {
            if (!(value >> bit & 1)) continue;
            const int voice = bit + 16 * static_cast<int>(half);
            c.keyOns.emplace_back(voice, c.mirror[reg::voiceAddress(voice, reg::kStartAddress)] * 8u);
        }
    }
}
unsigned short fakeRead(unsigned long address) { return gChip->mirror[static_cast<uint32_t>(address)]; }
void fakeDma(unsigned short* words, int count) {
    FakeChip& c = *gChip;
    if (reg::field(c.mirror[reg::address(reg::H_SPUctrl)], 4, 2) != reg::kTransferDmaWrite) {
        c.problems.push_back("DMA without the DMA-write transfer mode");
    }
    for (int i = 0; i < count; ++i) {
        c.ram[c.transfer] = static_cast<uint8_t>(words[i]);
        c.ram[c.transfer + 1] = static_cast<uint8_t>(words[i] >> 8);
        c.transfer = (c.transfer + 2) & 0x7FFFF;
    }
}
void fakeRender(short* frames, int bytes) {
    std::fill_n(frames, bytes / 2, short{0});
    gChip->framesRendered += static_cast<uint64_t>(bytes / 4);
}
void fakeAsync(uint32_t cycles) { gChip->cyclesAdvanced += cycles; }

SpuExports fakeExports() {
    SpuExports e;
    e.writeRegister = fakeWrite;
    e.readRegister = fakeRead;
    e.writeDMAMem = fakeDma;
    e.render = fakeRender;
    e.async = fakeAsync;
    return e;
}

class DemoSong : public ::testing::Test {
protected:
    void SetUp() override { gChip = &chip; }
    void TearDown() override { gChip = nullptr; }

    void renderAll() {
        ASSERT_TRUE(quorvel::tool::renderSong(fakeExports(), song, song.frames, [](const int16_t*, size_t) { return true; }));
    }
    uint16_t bitsOf(reg::Register low) { return chip.mirror[reg::address(low)]; }

    // Walks a sample's blocks from `start` as a voice does, to the block with
    // the end flag; empty when it runs off the uploaded instruments.
    std::vector<int16_t> playSample(uint32_t start) {
        std::vector<int16_t> pcm;
        adpcm::History h;
        for (uint32_t at = start; at + 16 <= chip.ram.size(); at += 16) {
            int16_t out[28];
            adpcm::decodeBlock(&chip.ram[at], h, out);
            pcm.insert(pcm.end(), out, out + 28);
            if (chip.ram[at + 1] & adpcm::kFlagEnd) return pcm;
            if (pcm.size() > 44100 * 2) break;
        }
        return {};
    }

    FakeChip chip;
    quorvel::tool::InstrumentSet instruments = quorvel::tool::makeInstruments();
    Song song = quorvel::tool::makeDemoSong(instruments);
};

TEST_F(DemoSong, LastsAtLeastTwentySecondsInFrameOrder) {
    EXPECT_GE(song.frames, 20u * 44100);
    EXPECT_TRUE(std::is_sorted(song.events.begin(), song.events.end(),
                               [](const ChipEvent& a, const ChipEvent& b) { return a.frame < b.frame; }));
    EXPECT_LT(song.events.back().frame, song.frames);
}

TEST_F(DemoSong, RenderAppliesEachEventBeforeItsFrame) {
    renderAll();
    EXPECT_EQ(chip.framesRendered, song.frames);
    size_t w = 0;
    for (const ChipEvent& e : song.events) {
        if (e.kind != ChipEvent::Kind::Write) continue;
        ASSERT_EQ(chip.writes[w].address, e.address);
        ASSERT_EQ(chip.writes[w].atFrame, e.frame) << "write " << w;
        ++w;
    }
    EXPECT_EQ(w, chip.writes.size());
}

TEST_F(DemoSong, UploadsEveryInstrumentByDmaAndKeysOnDecodableSamples) {
    renderAll();
    EXPECT_TRUE(chip.problems.empty()) << chip.problems.front();
    // The mode is taken back off after the uploads.
    EXPECT_EQ(reg::field(chip.mirror[reg::address(reg::H_SPUctrl)], 4, 2), reg::kTransferStop);

    std::set<int> voices;
    std::set<uint32_t> samples;
    for (const auto& [voice, start] : chip.keyOns) {
        voices.insert(voice);
        samples.insert(start);
        const bool noise = bitsOf(reg::kNoiseLow) >> voice & 1;
        const std::vector<int16_t> pcm = playSample(start);
        ASSERT_FALSE(pcm.empty()) << "voice " << voice << " starts at " << start << ", which never ends or loops";
        const int16_t peak = *std::max_element(pcm.begin(), pcm.end());
        if (!noise) {
            EXPECT_GT(peak, 200) << "voice " << voice << " plays a silent sample at " << start;
        }
    }
    EXPECT_GE(voices.size(), 10u);
    EXPECT_GE(samples.size(), 7u);  // bass, pad, bell, lead, vibrato, kick, snare and the noise voices' block
    for (uint32_t start : samples) EXPECT_GE(start, quorvel::tool::kInstrumentBase) << "sample in the capture area";
}

TEST_F(DemoSong, UsesNoisePitchModulationReverbAndPitchChanges) {
    renderAll();
    std::set<int> keyed;
    for (const auto& kv : chip.keyOns) keyed.insert(kv.first);

    const uint16_t noise = bitsOf(reg::kNoiseLow), modulated = bitsOf(reg::kPitchModulationLow),
                   wet = bitsOf(reg::kReverbOnLow);
    auto keyedAmong = [&](uint16_t bits) {
        int n = 0;
        for (int v : keyed) n += (v < 16 && (bits >> v & 1));
        return n;
    };
    EXPECT_GE(keyedAmong(noise), 1) << "no noise voice plays";
    EXPECT_GE(keyedAmong(wet), 3) << "too few voices in the reverb";
    // Pitch modulation needs the voice before the modulated one to play too.
    bool modulationHeard = false;
    for (int v = 1; v < 16; ++v) modulationHeard |= (modulated >> v & 1) && keyed.count(v) && keyed.count(v - 1);
    EXPECT_TRUE(modulationHeard);

    EXPECT_TRUE(chip.mirror[reg::address(reg::H_SPUctrl)] & reg::kControlReverbEnable);
    EXPECT_NE(chip.mirror[reg::address(reg::kReverbVolumeLeft)], 0);
    EXPECT_EQ(chip.mirror[reg::address(reg::kWorkAreaStart)], reg::ramUnits(quorvel::tool::kReverbWorkAreaByte));
    for (size_t i = 0; i < quorvel::tool::kHallReverb.size(); ++i) {
        EXPECT_EQ(chip.mirror[reg::address(reg::reverbOffset(static_cast<int>(i)))], quorvel::tool::kHallReverb[i]);
    }

    // Pitch moves while a note sounds: pitch writes in frames where that
    // voice is not struck, after it was first struck.
    std::set<std::pair<int, uint64_t>> strikes;
    std::array<uint64_t, 24> firstStrike;
    firstStrike.fill(UINT64_MAX);
    for (const auto& w : chip.writes) {
        for (int v = 0; v < 16; ++v) {
            if (w.address == reg::address(reg::kKeyOnLow) && (w.value >> v & 1)) {
                strikes.insert({v, w.atFrame});
                firstStrike[v] = std::min(firstStrike[v], w.atFrame);
            }
        }
    }
    int glides = 0;
    for (const auto& w : chip.writes) {
        for (int v = 0; v < 24; ++v) {
            if (w.address == reg::voiceAddress(v, reg::kPitch) && w.atFrame > firstStrike[v] && !strikes.count({v, w.atFrame})) {
                ++glides;
            }
        }
    }
    EXPECT_GT(glides, 50);
}

// Offsets count 8-byte units from the work-area position; every tap has to
// fit in the work area, and no read of a line may pass the write tap of the
// line below it (it would hear that line instead).
TEST_F(DemoSong, ReverbPresetTapsStayInsideTheirLines) {
    const auto& r = quorvel::tool::kHallReverb;
    const uint32_t units = (0x80000 - quorvel::tool::kReverbWorkAreaByte) / 8;
    using namespace quorvel::reverb_reg;
    const std::vector<std::pair<int, std::vector<int>>> lines = {
        {sameReflectL, {sameSourceL, comb1L, comb3L}}, {sameReflectR, {sameSourceR, comb1R, comb3R}},
        {diffReflectL, {diffSourceL, comb2L, comb4L}}, {diffReflectR, {diffSourceR, comb2R, comb4R}},
    };
    std::vector<uint32_t> writeTaps = {r[sameReflectL], r[sameReflectR], r[diffReflectL], r[diffReflectR],
                                       r[apf1L], r[apf1R], r[apf2L], r[apf2R]};
    for (uint32_t tap : writeTaps) EXPECT_LT(tap, units);
    auto nextBelow = [&](uint32_t tap) {
        int64_t below = -1;
        for (uint32_t t : writeTaps) below = t < tap ? std::max<int64_t>(below, t) : below;
        return below >= 0 ? below : int64_t(*std::max_element(writeTaps.begin(), writeTaps.end())) - units;
    };
    for (const auto& [line, reads] : lines) {
        for (int read : reads) {
            EXPECT_LT(r[read], r[line]) << "register " << read;
            EXPECT_GT(int64_t(r[read]), nextBelow(r[line])) << "register " << read;
        }
    }
    for (const auto& [apf, offset] : std::vector<std::pair<int, int>>{{apf1L, apfOffset1}, {apf1R, apfOffset1}, {apf2L, apfOffset2}, {apf2R, apfOffset2}}) {
        EXPECT_GT(int64_t(r[apf]) - r[offset], nextBelow(r[apf])) << "all-pass " << apf;
    }
}

// Real-time play: every cycle goes through SPUasync at 768 per frame, and
// each event arrives once the cycles for its frame have been delivered.
TEST(DemoPlay, PacesEventsWithSpuasyncCycles) {
    constexpr uint64_t kCyclesPerFrame = 768;
    FakeChip chip;
    gChip = &chip;
    Song song;
    for (uint32_t frame : {0u, 441u, 2205u, 4410u}) {
        ChipEvent e;
        e.frame = frame;
        e.address = reg::voiceAddress(0, reg::kPitch);
        e.value = static_cast<uint16_t>(frame);
        song.events.push_back(e);
    }
    song.frames = 4410 + 441;  // 0.11 s of wall-clock time
    std::atomic<bool> stop{false};
    quorvel::tool::playSong(fakeExports(), song, song.frames, stop);
    gChip = nullptr;

    EXPECT_EQ(chip.cyclesAdvanced, uint64_t{song.frames} * kCyclesPerFrame);
    ASSERT_EQ(chip.writes.size(), song.events.size());
    for (size_t i = 0; i < chip.writes.size(); ++i) {
        EXPECT_EQ(chip.writes[i].atCycle, uint64_t{song.events[i].frame} * kCyclesPerFrame) << i;
    }
}

} // namespace
