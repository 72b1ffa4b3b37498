#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/chip_snapshot.h"
#include "core/crc32.h"
#include "core/registers.h"
#include "core/save_state.h"
#include "core/setting_values.h"
#include "support/irq_delivery.h"
#include "support/test_chip.h"

namespace quorvel {
namespace {

using namespace reg;
using test::TestChip;
using Layout = SaveStateLayout;
using Record = std::vector<uint8_t>;

Record saveOf(const SPU& spu) {
    Record record(Layout::kRecordBytes, 0);
    writeStateHeader(record.data());
    saveChipState(spu, record.data());
    return record;
}

// What an older build of the plug-in or another plug-in saves: nothing in the
// XA area's spare bytes.
Record withoutSnapshot(Record record) {
    std::fill(record.begin() + Layout::kSnapshot, record.end(), 0);
    return record;
}

void restoreQuietly(SPU& spu, const uint8_t* record) {
    testing::internal::CaptureStdout();
    restoreChipState(spu, record);
    testing::internal::GetCapturedStdout();
}

void putLe32(Record& record, size_t at, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) record[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Voices 3 and 17 keyed on over looping blocks, voice 4 left idle with a
// level in its envelope register, and a spread of global registers.
void playSomething(TestChip& chip) {
    chip.putBlock(0x0100, 1, 4, 0, int8_t{5});
    chip.putBlock(0x0102, 0, 2, 3, int8_t{-3});
    chip.putBlock(0x0200, 2, 6, 6, int8_t{7});
    testing::internal::CaptureStdout();
    chip.write(voiceAddress(3, kVolumeLeft), 0x3000);
    chip.write(voiceAddress(3, kPitch), 0x1000);
    chip.write(voiceAddress(3, kStartAddress), 0x0100);
    chip.write(voiceAddress(3, kAdsr1), 0x7F0F);
    chip.write(voiceAddress(17, kPitch), 0x0800);
    chip.write(voiceAddress(17, kStartAddress), 0x0201);
    chip.write(voiceAddress(4, kEnvelopeLevel), 0x1234);
    chip.write(address(kMainVolumeLeft), 0x3FFF);
    chip.write(address(kReverbVolumeLeft), 0x9234);
    chip.write(address(kReverbOnLow), 0x0008);
    chip.write(address(H_SPUirqAddr), 0x0300);
    chip.write(address(kTransferAddress), 0x0400);
    chip.write(address(H_SPUctrl), 0x00C4);
    chip.write(address(kCdVolumeLeft), 0x8000);
    chip.write(address(reverbOffset(reverb_reg::reflectionVolume)), 0x1111);
    chip.write(address(kKeyOnLow), 0x0008);
    chip.write(address(kKeyOnHigh), 0x0002);
    testing::internal::GetCapturedStdout();
    for (int sample = 0; sample < 200; ++sample) {
        for (Voice& v : chip.spu->voices) v.step(chip.ctx);
    }
}

TEST(SaveState, RestoreIntoAFreshChipGivesTheSameRamMirrorAndDecodedRegisters) {
    TestChip original;
    playSomething(original);
    const Record record = saveOf(*original.spu);

    TestChip restored;
    testing::internal::CaptureStdout();
    restoreChipState(*restored.spu, record.data());
    const std::string log = testing::internal::GetCapturedStdout();

    const SPU& a = *original.spu;
    const SPU& b = *restored.spu;
    EXPECT_EQ(std::memcmp(a.soundRam, b.soundRam, SPU::kRamBytes), 0);
    EXPECT_TRUE(std::equal(a.mirror, a.mirror + SPU::kSavedMirrorEntries, b.mirror));
    EXPECT_NE(log.find("SPU::writeRegister H_SPUirqAddr value=0300 (00001800)\n"), std::string::npos);
    EXPECT_EQ(b.control, 0x00C4);
    EXPECT_EQ(b.irqEnable, 1);
    EXPECT_EQ(restored.ctx.irqAddress, 0x0300);
    EXPECT_EQ(b.transferAddress, 0x2000);
    EXPECT_EQ(b.fifoCount, 0);
    EXPECT_EQ(b.output.reverbVolumeL, 0x1234);
    EXPECT_EQ(b.output.mainVolumeLeft.currentVolume, a.output.mainVolumeLeft.currentVolume);
    EXPECT_EQ(b.stream.cdVolumeLeft, -32768);
    EXPECT_EQ(b.stream.cdReverb, 1);
    EXPECT_EQ(b.voices[3].reverb, 1);
    EXPECT_EQ(b.voices[4].envelope.stepper.level, 0x1234);
    EXPECT_EQ(b.voices[4].envelope.phase, kPhaseOff);
}

TEST(SaveState, WithoutASnapshotTheReplayRestartsOnlyTheVoicesOfTheLastKeyOnWrites) {
    TestChip chip;
    playSomething(chip);
    const Record record = withoutSnapshot(saveOf(*chip.spu));
    for (int sample = 0; sample < 500; ++sample) {
        for (Voice& v : chip.spu->voices) v.step(chip.ctx);
    }
    chip.spu->voices[5].envelope.phase = kPhaseSustain;  // a voice the replay does not key

    restoreQuietly(*chip.spu, record.data());

    for (int n : {3, 17}) {
        const Voice& v = chip.spu->voices[n];
        SCOPED_TRACE(n);
        EXPECT_EQ(v.envelope.phase, kPhaseAttack);
        EXPECT_EQ(v.envelope.stepper.level, 0);
        EXPECT_EQ(v.position, 4096);
        EXPECT_EQ(v.currentBlock, v.startAddress & ~1);
    }
    EXPECT_EQ(chip.spu->voices[17].currentBlock, 0x0200);
    EXPECT_EQ(chip.spu->voices[5].envelope.phase, kPhaseSustain);
}

TEST(SaveState, WithASnapshotEveryVoiceIsWhereItWasAtTheSave) {
    TestChip chip;
    playSomething(chip);
    // Voice 3 meets the IRQ address at its next block: its mark is set. Its
    // end flag is set since it passed its end block.
    testing::internal::CaptureStdout();
    chip.write(address(H_SPUirqAddr), static_cast<uint16_t>(chip.spu->voices[3].currentBlock + 2));
    testing::internal::GetCapturedStdout();
    for (int sample = 0; sample < 60; ++sample) {
        for (Voice& v : chip.spu->voices) v.step(chip.ctx);
    }
    ASSERT_EQ(chip.spu->voices[3].irqMark, 1);
    ASSERT_EQ(chip.spu->voices[3].endFlag, 1);
    VoicePlayback saved[SPU::kVoices];
    for (int n = 0; n < SPU::kVoices; ++n) saved[n] = playbackOf(chip.spu->voices[n]);
    const Record record = saveOf(*chip.spu);
    for (int sample = 0; sample < 500; ++sample) {
        for (Voice& v : chip.spu->voices) v.step(chip.ctx);
    }
    chip.spu->voices[5].envelope.phase = kPhaseSustain;
    chip.spu->voices[3].keyOff();
    chip.write(address(kEndFlagsLow), 0);

    restoreQuietly(*chip.spu, record.data());

    for (int n = 0; n < SPU::kVoices; ++n) EXPECT_TRUE(playbackOf(chip.spu->voices[n]) == saved[n]) << n;
    EXPECT_NE(chip.spu->voices[3].position, 4096);
}

TEST(SaveState, RestoreDecodesFromTheRestoredRamNotFromStaleCacheEntries) {
    TestChip chip;
    chip.applied.cacheVagDecode = 1;
    playSomething(chip);
    Record record = saveOf(*chip.spu);
    // The record's copy of voice 3's first block differs from the cached one.
    const size_t block = Layout::kSoundRam + 0x0100 * 8;
    for (size_t i = 2; i < 16; ++i) record[block + i] = 0x9C;
    // A block cached now, which the replay keys nothing on, must be dropped.
    chip.putBlock(0x0400, 1, 1, 0, int8_t{2});
    chip.spu->voices[6].startAddress = 0x0400;
    chip.spu->voices[6].keyOn(chip.ctx);
    ASSERT_TRUE(chip.cache->valid(0x0400 / 2));

    restoreQuietly(*chip.spu, record.data());

    TestChip fresh;
    fresh.applied.cacheVagDecode = 1;
    restoreQuietly(*fresh.spu, record.data());
    const int32_t* got = chip.spu->voices[3].block.slots;
    const int32_t* want = fresh.spu->voices[3].block.slots;
    EXPECT_TRUE(std::equal(got + 1, got + DecodedBlock::kSlots, want + 1));
    EXPECT_EQ(chip.spu->voices[3].block.s1, fresh.spu->voices[3].block.s1);
    EXPECT_FALSE(chip.cache->valid(0x0400 / 2));
}

TEST(SaveState, TheSampleCounterStaysAndTheCaptureOffsetComesBackOnlyWithASnapshot) {
    TestChip chip;
    chip.spu->captureOffset = 0x1F0;
    const Record record = saveOf(*chip.spu);
    struct Case {
        const char* name;
        Record record;
        int32_t captureOffset;
    };
    const Case cases[] = {{"snapshot", record, 0x1F0}, {"none", withoutSnapshot(record), 0x200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chip.spu->sampleCounter = 12345;
        chip.spu->captureOffset = 0x200;
        chip.spu->mirror[SPU::mirrorIndex(kVoiceVolumes + 0x10)] = 0xBEEF;

        restoreQuietly(*chip.spu, c.record.data());

        EXPECT_EQ(chip.spu->sampleCounter, 12345);
        EXPECT_EQ(chip.spu->captureOffset, c.captureOffset);
        EXPECT_EQ(chip.spu->mirror[SPU::mirrorIndex(kVoiceVolumes + 0x10)], 0xBEEF);
    }
}

TEST(SaveState, HeaderTouchesOnlyTheTagVersionAndSize) {
    Record record(Layout::kRecordBytes, 0xFF);
    writeStateHeader(record.data());
    const uint8_t header[16] = {'K', 'W', 'E', 'L', 'M', 0, 0xFF, 0xFF, 1, 0, 0, 0, 0x30, 0x86, 0x08, 0x00};
    EXPECT_EQ(std::memcmp(record.data(), header, sizeof header), 0);
    EXPECT_TRUE(std::all_of(record.begin() + 16, record.end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST(SaveState, PendingXaBlockFollowsTheSignedSampleCount) {
    struct Case {
        int32_t sampleCount;
        bool played;
    };
    const Case cases[] = {{0, true},     {4032, true},     {-1, true},       {INT_MIN, true},
                          {4033, false}, {8064, false},    {INT_MAX, false}, {0x7FFF0000, false}};
    Record record(Layout::kRecordBytes, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sampleCount);
        putLe32(record, Layout::kXaSampleCount, c.sampleCount);
        uint8_t* block = pendingXaBlock(record.data());
        EXPECT_EQ(block, c.played ? record.data() + Layout::kXaBlock : nullptr);
    }
}

// Whatever the bytes, the restore and the playback that follows stay inside
// the chip's memory; the sanitizer build watches every access.
TEST(SaveState, AnyRecordRestoresToAChipThatStillPlays) {
    std::vector<Record> records;
    records.emplace_back(Layout::kRecordBytes, 0xFF);
    records.emplace_back(Layout::kRecordBytes, 0x00);
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        Record bytes(Layout::kRecordBytes);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        records.push_back(std::move(bytes));
    }
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        TestChip chip;
        chip.applied.cacheVagDecode = static_cast<int32_t>(i & 1);
        restoreQuietly(*chip.spu, records[i].data());
        const SPU& spu = *chip.spu;
        EXPECT_GE(spu.transferAddress, 0);
        EXPECT_LE(spu.transferAddress, 0x7FFFF);
        EXPECT_EQ(spu.fifoCount, 0);
        for (int sample = 0; sample < 300; ++sample) {
            for (Voice& v : chip.spu->voices) v.step(chip.ctx);
        }
        for (const Voice& v : spu.voices) EXPECT_EQ(v.currentBlock & 1, 0);
        testing::internal::CaptureStdout();
        for (uint32_t offset = kWindowStart; offset < kVoiceVolumesEnd; offset += 2) chip.read(address(offset));
        testing::internal::GetCapturedStdout();
    }
}

// Sound RAM of the score, in bytes: samples above the capture buffers, the
// reverb's work area in the top 64 KiB.
constexpr uint32_t kLoop = 0x2000;     // lead-in, loop start, two more, end + repeat
constexpr uint32_t kLong = 0x3000;     // 24 blocks looping whole
constexpr uint32_t kShort = 0x4000;    // two blocks, then the end: a one-shot
constexpr uint16_t kWorkArea = 0xE000;
constexpr uint16_t kControl =
    kControlEnable | kControlUnmute | kControlReverbEnable | kControlIrqEnable | controlNoise(13, 2);

// A score that has, at the frame it is saved, a voice in each envelope phase
// and every kind of running state: an attack that peaks and decays after the
// save (0), a decaying sustain (1), a release (2), a loop with predicting
// filters played twice at different places (3 and 8), pitch modulation by
// the loop (4), noise (5), sweeping voice volumes (6), a one-shot gone silent
// that still walks, with the volume its sweep had reached (7), a voice at the
// top pitch, often just past a block start (9), a voice stopped by its end
// flag (10) whose last output still bends voice 11, a sweeping main volume,
// the hardware reverb and an interrupt at the loop's start.
class Score {
public:
    Score(int32_t cache, int32_t reverbType) {
        chip.applied.cacheVagDecode = cache;
        chip.applied.reverbType = reverbType;
    }

    void start() {
        testing::internal::CaptureStdout();
        putSample(kLoop, {0, 4, 0, 3}, {2, 3, 4, 2});
        std::vector<uint8_t> longFlags(24, 0);
        longFlags.front() = 4;
        longFlags.back() = 3;
        putSample(kLong, longFlags, {1, 2, 3, 4, 0, 2});
        putSample(kShort, {0, 1}, {3, 1});
        write(address(kMainVolumeLeft), sweepVolume(false, false, 0x30));
        write(address(kMainVolumeRight), 0x3800);
        write(address(kReverbVolumeLeft), 0x3000);
        write(address(kReverbVolumeRight), 0x2800);
        write(address(kWorkAreaStart), kWorkArea);
        // Each read tap a few words below the write tap it reads, with no
        // other write between: the reverb sounds from the first notes on.
        const std::pair<int, uint16_t> reverb[] = {
            {reverb_reg::sameReflectL, 0x40}, {reverb_reg::comb1L, 0x3E},       {reverb_reg::sameReflectR, 0x3C},
            {reverb_reg::comb1R, 0x3A},       {reverb_reg::diffReflectL, 0x38}, {reverb_reg::comb2L, 0x36},
            {reverb_reg::diffReflectR, 0x34}, {reverb_reg::comb2R, 0x32},       {reverb_reg::comb3L, 0x31},
            {reverb_reg::comb3R, 0x30},       {reverb_reg::comb4L, 0x2F},       {reverb_reg::comb4R, 0x2E},
            {reverb_reg::apf1L, 0x20},        {reverb_reg::apf1R, 0x1E},        {reverb_reg::apf2L, 0x10},
            {reverb_reg::apf2R, 0x0E},        {reverb_reg::apfOffset1, 0x01},   {reverb_reg::apfOffset2, 0x01},
            {reverb_reg::reflectionVolume, 0x7000}, {reverb_reg::combVolume1, 0x4800}, {reverb_reg::combVolume2, 0xC400},
            {reverb_reg::combVolume3, 0x3C00}, {reverb_reg::combVolume4, 0xC800}, {reverb_reg::wallVolume, 0x5C00},
            {reverb_reg::apfVolume1, 0x5800}, {reverb_reg::apfVolume2, 0x4800}, {reverb_reg::inputVolumeL, 0x6000},
            {reverb_reg::inputVolumeR, 0x6000}};
        for (const auto& [index, value] : reverb) write(address(reverbOffset(index)), value);

        voice(0, kLong, 0x0E00, adsr1(false, 0x2C, 0, 0), adsr2(false, false, kSustainHold, false, 0));
        voice(1, kLong, 0x1200, adsr1(false, 0x00, 0x4, 0x8), adsr2(true, true, 0x50, false, 0));
        voice(2, kLong, 0x0A00, adsr1(false, 0x04, 0x2, 0xF), adsr2(false, false, kSustainHold, true, 0x14));
        voice(3, kLoop, 0x1000, adsr1(false, 0x00, 0xF, 0xF), adsr2(false, false, kSustainHold, false, 0));
        voice(4, kLong, 0x0800, adsr1(true, 0x10, 0x1, 0xC), adsr2(false, false, 0x60, false, 0));
        voice(5, kLong, 0x0600, adsr1(false, 0x08, 0x3, 0xA), adsr2(false, true, 0x58, false, 0));
        voice(6, kLong, 0x1400, adsr1(false, 0x00, 0xF, 0xF), adsr2(false, false, kSustainHold, false, 0));
        voice(7, kShort, 0x1000, adsr1(false, 0x00, 0xF, 0xF), adsr2(false, false, kSustainHold, false, 0));
        voice(8, kLoop, 0x1000, adsr1(false, 0x00, 0xF, 0xF), adsr2(false, false, kSustainHold, false, 0));
        voice(9, kLong, 0x3FFF, adsr1(false, 0x00, 0xF, 0xF), adsr2(false, false, kSustainHold, false, 0));
        voice(10, kLong, 0x0900, adsr1(false, 0x00, 0xF, 0xF), adsr2(false, false, kSustainHold, false, 0));
        voice(11, kLong, 0x0C00, adsr1(false, 0x00, 0xF, 0xF), adsr2(false, false, kSustainHold, false, 0));
        write(voiceAddress(6, kVolumeLeft), sweepVolume(true, false, 0x20));
        write(voiceAddress(6, kVolumeRight), sweepVolume(false, true, 0x28));
        write(voiceAddress(7, kVolumeLeft), sweepVolume(false, false, 0x10));
        write(address(kPitchModulationLow), 1u << 4 | 1u << 11);
        write(address(kNoiseLow), 1u << 5);
        write(address(kReverbOnLow), 1u << 3 | 1u << 8 | 1u << 1);
        write(address(H_SPUirqAddr), ramUnits(kLoop + 16));
        write(address(H_SPUctrl), kControl);
        write(address(kKeyOnLow), 0x0EFF);
        testing::internal::GetCapturedStdout();
    }

    // The score up to the frame of the save: the second loop voice comes in
    // at frame 200, the release at frame 400, and at frame 600 voice 10 is
    // stopped through its end flag, which leaves its last output for voice
    // 11's modulation.
    void playUntil(int frame) {
        struct Event {
            int frame;
            uint32_t offset;
            uint16_t value;
        };
        const Event events[] = {{200, kKeyOnLow, 1u << 8}, {400, kKeyOffLow, 1u << 2}, {600, kEndFlagsLow, 1u << 10}};
        int at = 0;
        for (const Event& e : events) {
            if (frame <= e.frame) break;
            render(e.frame - at);
            at = e.frame;
            testing::internal::CaptureStdout();
            write(address(e.offset), e.value);
            testing::internal::GetCapturedStdout();
        }
        render(frame - at);
    }

    // Frames mixed, each with registers read after it; a host that looks
    // every 50 frames acknowledges an interrupt and arms the next.
    std::vector<int32_t> render(int frames) {
        std::vector<int32_t> out;
        testing::internal::CaptureStdout();
        for (int i = 0; i < frames; ++i) {
            Frame f;
            mixFrame(*chip.spu, host_.line(), f);
            out.push_back(f.left);
            out.push_back(f.right);
            // What a game reads back: status, end flags, current volumes.
            for (uint32_t offset : {uint32_t{kStatus}, uint32_t{kEndFlagsLow}, uint32_t{kCurrentMainVolumeLeft}}) {
                out.push_back(chip.read(address(offset)));
            }
            for (int v = 0; v < 12; ++v) out.push_back(chip.read(address(kVoiceVolumes + 4 * v)));
            if (chip.spu->irqFlag && i % 50 == 49) {
                write(address(H_SPUctrl), kControl & ~kControlIrqEnable);
                write(address(H_SPUctrl), kControl);
            }
        }
        testing::internal::GetCapturedStdout();
        return out;
    }

    // Everything a game might do after the save: new notes everywhere,
    // other pitches and volumes, new sample data, another noise clock and
    // work area, and the chip's own running on.
    void goOnAndChange() {
        render(700);
        testing::internal::CaptureStdout();
        for (int v = 0; v < 12; ++v) {
            write(voiceAddress(v, kPitch), static_cast<uint16_t>(0x0700 + 0x0230 * v));
            write(voiceAddress(v, kStartAddress), ramUnits(v & 1 ? kShort : kLoop));
            write(voiceAddress(v, kVolumeLeft), sweepVolume(false, true, 0x10));
        }
        write(address(kKeyOnLow), 0x0FFF);
        write(address(kMainVolumeLeft), 0x2000);
        write(address(kWorkAreaStart), 0xF000);
        write(address(H_SPUctrl), controlNoise(2, 3));
        putSample(kLong, std::vector<uint8_t>(24, 0), {4, 4});
        testing::internal::GetCapturedStdout();
        render(300);
        // No interrupt pending at the load, whatever the save had.
        testing::internal::CaptureStdout();
        write(address(H_SPUctrl), kControl & ~kControlIrqEnable);
        write(address(H_SPUctrl), kControl);
        testing::internal::GetCapturedStdout();
    }

    TestChip chip;

private:
    void write(uint32_t address, uint16_t value) { chip.write(address, value); }

    void voice(int n, uint32_t sample, uint16_t pitch, uint16_t adsr1, uint16_t adsr2) {
        write(voiceAddress(n, kVolumeLeft), fixedVolume(0x2400 - 0x180 * n));
        write(voiceAddress(n, kVolumeRight), fixedVolume(0x1800 + 0x140 * n));
        write(voiceAddress(n, kPitch), pitch);
        write(voiceAddress(n, kStartAddress), ramUnits(sample));
        write(voiceAddress(n, kAdsr1), adsr1);
        write(voiceAddress(n, kAdsr2), adsr2);
    }

    // Blocks of seeded nibbles through DMA, block k with filter
    // filters[k % size] and a shift of 3 to 8.
    void putSample(uint32_t byteAddress, const std::vector<uint8_t>& flags, const std::vector<int>& filters) {
        std::vector<uint16_t> words;
        for (size_t k = 0; k < flags.size(); ++k) {
            const int filter = filters[k % filters.size()];
            words.push_back(static_cast<uint16_t>(flags[k] << 8 | filter << 4 | (3 + rng_() % 6)));
            for (int i = 0; i < 7; ++i) words.push_back(static_cast<uint16_t>(rng_()));
        }
        write(address(kTransferAddress), ramUnits(byteAddress));
        chip.spu->writeDmaMem(words.data(), static_cast<int>(words.size()));
    }

    std::mt19937 rng_{31};
    test::Delivery host_;   // no callback: the host looks at the status instead
};

constexpr int kContinuation = 4096;

struct ContinuationCase {
    const char* name;
    int32_t cache;
    int32_t reverbType;
    int savedAt;
};

class SaveStateContinuation : public testing::TestWithParam<ContinuationCase> {};

// Saved mid-note, then the chip runs on and changes; restored, it renders
// what it rendered right after the save, byte for byte, and so does a chip
// that has played nothing before the restore.
TEST_P(SaveStateContinuation, TheFramesAfterARestoreAreTheFramesAfterTheSave) {
    const ContinuationCase c = GetParam();
    Score score(c.cache, c.reverbType);
    score.start();
    score.playUntil(c.savedAt);
    const Record record = saveOf(*score.chip.spu);
    const std::vector<int32_t> afterSave = score.render(kContinuation);

    score.goOnAndChange();
    restoreQuietly(*score.chip.spu, record.data());
    EXPECT_TRUE(score.render(kContinuation) == afterSave) << "the same chip";

    Score fresh(c.cache, c.reverbType);
    restoreQuietly(*fresh.chip.spu, record.data());
    EXPECT_TRUE(fresh.render(kContinuation) == afterSave) << "a fresh chip";

    // Without its snapshot the record does not give this sound back: the
    // comparison above has something to find.
    Score replayed(c.cache, c.reverbType);
    restoreQuietly(*replayed.chip.spu, withoutSnapshot(record).data());
    EXPECT_FALSE(replayed.render(kContinuation) == afterSave);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveStateContinuation,
    testing::Values(ContinuationCase{"CacheOffNoReverb", 0, reverb_type::kOff, 1000},
                    ContinuationCase{"CacheOnNoReverb", 1, reverb_type::kOff, 1000},
                    ContinuationCase{"CacheOffHardwareReverb", 0, reverb_type::kHardware, 1337},
                    ContinuationCase{"CacheOnHardwareReverb", 1, reverb_type::kHardware, 1337},
                    ContinuationCase{"CacheOnLater", 1, reverb_type::kHardware, 2900},
                    ContinuationCase{"CacheOffOnTheFirstFrame", 0, reverb_type::kHardware, 1}),
    [](const auto& info) { return std::string(info.param.name); });


int interrupts = 0;
void countInterrupt() { ++interrupts; }

void mixOneFrame(SPU& spu, test::Delivery& host) {
    Frame f;
    mixFrame(spu, host.line(), f);
}

// A game that uses the IRQ address to follow its own transfers: at the save
// the interrupt may be pending, or the transfer address may just have moved
// past the IRQ address, which the replay's register writes meet again.
TEST(SaveState, InterruptsAreAsTheSavedMomentHadThem) {
    constexpr uint16_t kIrqBlock = 0x0300;
    constexpr uint16_t kArmed = kControlEnable | kControlIrqEnable;
    struct Case {
        const char* name;
        bool pendingAtSave;
        int32_t flagAfterRestore;
        int interruptsAfterRestore;   // in the frame that follows
    };
    const Case cases[] = {
        {"pending, snapshot", true, 1, 0},
        {"none, snapshot", false, 0, 0},
        {"pending, replay alone", true, 0, 1},
        {"none, replay alone", false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool snapshot = std::string(c.name).find("snapshot") != std::string::npos;
        TestChip chip;
        test::Delivery host{countInterrupt};
        testing::internal::CaptureStdout();
        chip.write(address(H_SPUirqAddr), kIrqBlock);
        chip.write(address(kTransferAddress), kIrqBlock);
        if (c.pendingAtSave) {
            chip.write(address(H_SPUctrl), kArmed);   // meets the transfer address: one hit
            mixOneFrame(*chip.spu, host);
        } else {
            const uint16_t word = 0x1234;
            chip.spu->writeDmaMem(&word, 1);         // the transfer goes on past the IRQ address
            chip.write(address(H_SPUctrl), kArmed);
        }
        const Record record = snapshot ? saveOf(*chip.spu) : withoutSnapshot(saveOf(*chip.spu));
        chip.write(address(H_SPUctrl), kControlEnable);   // acknowledged, not armed
        interrupts = 0;
        restoreChipState(*chip.spu, record.data());
        testing::internal::GetCapturedStdout();

        EXPECT_EQ(chip.spu->irqFlag, c.flagAfterRestore);
        mixOneFrame(*chip.spu, host);
        EXPECT_EQ(interrupts, c.interruptsAfterRestore);
    }
}

TEST(SaveState, TransfersGoOnWhereTheyStood) {
    const uint16_t dma[6] = {1, 2, 3, 4, 5, 6};
    const uint16_t queued[5] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    TestChip chip;
    testing::internal::CaptureStdout();
    chip.write(address(H_SPUctrl), kControlEnable | kControlDmaWrite);
    chip.write(address(kTransferAddress), 0x0400);
    chip.spu->writeDmaMem(dma, 6);   // the transfer address moves on, the mode returns to 0
    for (uint16_t word : queued) chip.write(address(kDataPort), word);
    testing::internal::GetCapturedStdout();
    const Record record = saveOf(*chip.spu);

    struct Case {
        const char* name;
        Record record;
        int32_t transferAddress;
        uint16_t status;          // the transfer mode's bits
        int32_t fifoCount;
        uint16_t firstQueued;
    };
    // The replay leaves the words queued at load time.
    const Case cases[] = {{"replay alone", withoutSnapshot(record), 0x2000, 0x02A0, 3, 0xB1},
                          {"snapshot", record, 0x200C, 0x0000, 5, 0xA1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chip.spu->fifoCount = 0;
        testing::internal::CaptureStdout();
        chip.write(address(kTransferAddress), 0x0500);
        for (uint16_t word : {0xB1, 0xB2, 0xB3}) chip.write(address(kDataPort), word);
        chip.write(address(H_SPUctrl), kControlEnable | kControlDmaWrite);
        restoreChipState(*chip.spu, c.record.data());
        testing::internal::GetCapturedStdout();

        EXPECT_EQ(chip.spu->transferAddress, c.transferAddress);
        EXPECT_EQ(chip.spu->statusWord(), c.status);
        ASSERT_EQ(chip.spu->fifoCount, c.fifoCount);
        EXPECT_EQ(chip.spu->fifo[0], c.firstQueued);
    }
    EXPECT_TRUE(std::equal(queued, queued + 5, chip.spu->fifo));
    // The game's flush after the load stores the words it queued before the save.
    restoreQuietly(*chip.spu, record.data());
    testing::internal::CaptureStdout();
    chip.write(address(H_SPUctrl), kControlEnable | controlTransferMode(kTransferManualWrite));
    testing::internal::GetCapturedStdout();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(chip.ramWord(0x200C + 2 * i), queued[i]) << i;
}

// The replay keys voices on, which decodes their first blocks into the
// cache; at the saved moment that block had been rewritten and waited for a
// fresh decode.
TEST(SaveState, TheCacheKeepsNoDecodeTheReplayMade) {
    constexpr int32_t kStart = 0x0400;
    TestChip chip;
    chip.applied.cacheVagDecode = 1;
    for (int32_t b = kStart; b < kStart + 8; b += 2) chip.putBlock(b, 2, 5, 0, int8_t{3});
    testing::internal::CaptureStdout();
    chip.write(voiceAddress(6, kPitch), 0x1000);
    chip.write(voiceAddress(6, kStartAddress), kStart);
    chip.write(address(kKeyOnLow), 1u << 6);
    for (int sample = 0; sample < 60; ++sample) chip.spu->voices[6].step(chip.ctx);
    chip.write(address(kTransferAddress), static_cast<uint16_t>(kStart));
    const uint16_t words[8] = {0x0025, 0x7777, 0x7777, 0x7777, 0x7777, 0x7777, 0x7777, 0x7777};
    chip.spu->writeDmaMem(words, 8);
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(chip.cache->valid(kStart / 2));
    const Record record = saveOf(*chip.spu);

    restoreQuietly(*chip.spu, withoutSnapshot(record).data());
    EXPECT_TRUE(chip.cache->valid(kStart / 2)) << "the replay alone keys voice 6 on";
    restoreQuietly(*chip.spu, record.data());
    EXPECT_FALSE(chip.cache->valid(kStart / 2));
    EXPECT_TRUE(chip.cache->valid(chip.spu->voices[6].currentBlock / 2)) << "the block it plays";
}

// Seals the spare bytes again after a test changed them, as a hostile
// record would: CRC-32 over version and length, the payload and the saved
// register mirror.
void reseal(Record& record) {
    uint8_t* area = record.data() + Layout::kSnapshot;
    const size_t length = area[6] | area[7] << 8;
    uint32_t crc = crc32(area + 4, 4);
    crc = crc32(area + 12, length, crc);
    crc = crc32(record.data() + Layout::kMirror, Layout::kMirrorBytes, crc);
    for (int i = 0; i < 4; ++i) area[8 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

Record withSnapshot(Record record, const std::function<void(ChipSnapshot&)>& change, const SPU& spu) {
    ChipSnapshot snapshot = takeSnapshot(spu);
    change(snapshot);
    writeSnapshot(snapshot, record.data());
    return record;
}

// A snapshot that is not whole, not ours or not possible is not taken: the
// chip restores from the record exactly as it does from one without a
// snapshot, down to every rendered frame.
TEST(SaveState, ABrokenOrHostileSnapshotRestoresAsTheReplayAlone) {
    Score saved(1, reverb_type::kHardware);
    saved.start();
    saved.playUntil(1337);
    const Record good = saveOf(*saved.chip.spu);
    const SPU& spu = *saved.chip.spu;
    const auto bytes = [&](std::function<void(uint8_t*)> change) {
        Record r = good;
        change(r.data() + Layout::kSnapshot);
        return r;
    };
    const auto fields = [&](std::function<void(ChipSnapshot&)> change) { return withSnapshot(good, change, spu); };
    const int32_t workAreaBase = spu.output.reverb.workAreaBase;
    struct Case {
        const char* name;
        Record record;
    };
    const Case cases[] = {
        {"zeros", withoutSnapshot(good)},
        {"0xFF", bytes([](uint8_t* a) { std::memset(a, 0xFF, Layout::kSnapshotBytes); })},
        {"another tag", bytes([](uint8_t* a) { a[0] = 'q'; })},
        {"version 2", bytes([](uint8_t* a) { a[4] = 2; })},
        {"a flipped bit", bytes([](uint8_t* a) { a[300] ^= 0x10; })},
        {"a register changed", [&] { Record r = good; r[Layout::kMirror + 0x188] ^= 1; return r; }()},
        // One byte more than there is room for: nothing past the record may be read.
        {"length past the end", bytes([](uint8_t* a) { a[6] = 0xF5; a[7] = 0x03; })},
        {"cut short, sealed", [&] { Record r = bytes([](uint8_t* a) { a[6] = 0x80; a[7] = 0x00; }); reseal(r); return r; }()},
        {"position past the block", fields([](ChipSnapshot& s) { s.voices[3].playback.position = Voice::kBlockEnd; })},
        {"phase 5", fields([](ChipSnapshot& s) { s.voices[0].playback.phase = 5; })},
        {"envelope above 0xFFFF", fields([](ChipSnapshot& s) { s.voices[1].playback.envelopeLevel = 0x10000; })},
        {"envelope below -0x4000", fields([](ChipSnapshot& s) { s.voices[1].playback.envelopeLevel = -0x4001; })},
        {"sweep level", fields([](ChipSnapshot& s) { s.voices[6].playback.left.level = 0x8001; })},
        {"sweep volume", fields([](ChipSnapshot& s) { s.voices[6].playback.right.currentVolume = -0x4001; })},
        {"main volume", fields([](ChipSnapshot& s) { s.mainLeft.currentVolume = 0x4001; })},
        {"output", fields([](ChipSnapshot& s) { s.voices[2].playback.outputSample = 0x10000; })},
        {"slots 3", fields([](ChipSnapshot& s) { s.voices[4].decoded.slots = 3; })},
        {"own slots marked valid", fields([](ChipSnapshot& s) {
             s.voices[4].decoded.slots = DecodedBlockSource::kOwn;
             s.voices[4].decoded.entryValid = 1;
         })},
        {"reverb below its work area", fields([&](ChipSnapshot& s) { s.reverbPosition = workAreaBase - 1; })},
        {"33 words queued", fields([](ChipSnapshot& s) { s.fifoCount = 33; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Score a(1, reverb_type::kHardware);
        Score b(1, reverb_type::kHardware);
        restoreQuietly(*a.chip.spu, c.record.data());
        restoreQuietly(*b.chip.spu, withoutSnapshot(c.record).data());
        EXPECT_TRUE(a.render(1000) == b.render(1000));
        for (int n = 0; n < SPU::kVoices; ++n) {
            EXPECT_TRUE(playbackOf(a.chip.spu->voices[n]) == playbackOf(b.chip.spu->voices[n])) << n;
        }
    }
    // The good one differs, so the cases above have something to miss.
    Score a(1, reverb_type::kHardware);
    Score b(1, reverb_type::kHardware);
    restoreQuietly(*a.chip.spu, good.data());
    restoreQuietly(*b.chip.spu, withoutSnapshot(good).data());
    EXPECT_FALSE(a.render(1000) == b.render(1000));
}

// Every value a restore accepts survives the encoding: the widths hold the
// ranges that are checked.
TEST(SaveState, SnapshotFieldsKeepTheirExtremes) {
    TestChip chip;
    chip.write(address(kWorkAreaStart), 0x1000);   // a work area that leaves room below it
    for (int extreme = 0; extreme < 2; ++extreme) {
        SCOPED_TRACE(extreme);
        const bool high = extreme == 1;
        ChipSnapshot s;
        const SweepRunning sweep{high ? 0x8000 : -0x4000, high ? 0x7FFF : 0, high ? 0x4000 : -0x4000};
        s.irqFlag = high;
        s.transferMode = high ? 3 : 0;
        s.captureOffset = high ? 0x3FE : 0;
        s.irqHits = high ? 0xFFFF : 0;
        s.noiseShiftRegister = high ? INT32_MIN : INT32_MAX;
        s.noiseStepCounter = high ? -1 : 0;
        s.transferAddress = high ? 0x7FFFE : 0;
        s.mainLeft = s.mainRight = sweep;
        s.reverbPosition = high ? 0x3FFFF : 0x4000;   // the work area's base, in words
        s.reverbPhase = high;
        s.reverbSendL = high ? INT32_MAX : INT32_MIN;
        s.reverbSendR = high ? INT32_MIN : INT32_MAX;
        s.reverbOutputL = s.reverbOutputR = high ? 32767 : -32768;
        for (int n = 0; n < SPU::kVoices; ++n) {
            VoiceSnapshot& v = s.voices[n];
            v.playback = {high ? Voice::kBlockEnd - 1 : 0, high ? 0xFFFE : 0, high ? 0xFFFF : 0, high, high,
                          high ? kPhaseRelease : kPhaseOff, high, high, high ? 127 : 0, high ? 0xFFFF : -0x4000,
                          high ? 0x7FFF : 0, sweep, sweep, high ? 0xFFFF : -0x10000,
                          {high ? 32767 : -32768, high ? -32768 : 32767}};
            v.decoded = {high ? DecodedBlockSource::kCacheEntry : DecodedBlockSource::kNotCarried, high,
                         {high ? 32767 : -32768, high ? -32768 : 32767}, high ? 32767 : -32768};
            if (n < 20) v.loopEntry = AdpcmHistory{high ? -32768 : 32767, high ? 32767 : -32768};
        }
        s.fifoCount = high ? 32 : 0;
        for (int i = 0; i < s.fifoCount; ++i) s.fifo[i] = static_cast<uint16_t>(0xFFFF - i);

        Record record = saveOf(*chip.spu);
        writeSnapshot(s, record.data());
        const std::optional<ChipSnapshot> read = readSnapshot(record.data(), *chip.spu);
        ASSERT_TRUE(read.has_value());
        if (high) {
            // A full FIFO leaves room for the loop entries of the first voices only.
            int carried = 0;
            for (int n = 0; n < SPU::kVoices; ++n) carried += read->voices[n].loopEntry.has_value();
            EXPECT_GT(carried, 0);
            EXPECT_LT(carried, 20);
            for (int n = 0; n < carried; ++n) EXPECT_TRUE(read->voices[n].loopEntry == s.voices[n].loopEntry) << n;
            for (int n = carried; n < SPU::kVoices; ++n) s.voices[n].loopEntry.reset();
        }
        EXPECT_TRUE(*read == s);
    }
}

} // namespace
} // namespace quorvel
