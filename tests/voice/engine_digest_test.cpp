// The whole chip's output for one busy program, pinned by digest for every
// reverb engine with the decode cache off and on. Speed work must leave these
// bytes alone; only a deliberate change of the sound re-pins them (a failing
// case prints what it rendered).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

#include "core/registers.h"
#include "mixer_fixture.h"
#include "reverb/reverb_registers.h"
#include "reverb/reverb_unit.h"
#include "stream/cdda_intake.h"
#include "stream/stream_fixtures.h"
#include "stream/xa_intake.h"
#include "support/fnv1a.h"

namespace quorvel::test {
namespace {

using namespace reg;

constexpr int32_t kFrames = 3 * 44100;

// Sound RAM, in bytes: samples above the capture buffers, the reverb's work
// area in the top 64 KiB.
constexpr uint32_t kOneShot = 0x1000;       // ends with the end flag
constexpr uint32_t kLooped = 0x1400;        // lead-in, loop-start flag, end + repeat
constexpr uint32_t kSelfLoop = 0x1800;      // one block with all three flags: the IRQ address
constexpr uint32_t kRegisterLoop = 0x1C00;  // end + repeat back to the repeat register
constexpr uint32_t kWholeLoop = 0x2000;     // loops from its first block; sent through the data port
constexpr uint32_t kSamples[] = {kOneShot, kLooped, kSelfLoop, kRegisterLoop, kWholeLoop};
constexpr uint16_t kWorkArea = 0xE000;      // 8-byte units: byte 0x70000

// A preset for the hardware reverb (registers 0xDC0-0xDFE in order), every
// tap inside the work area's 0x2000 units.
constexpr uint16_t kReverbPreset[kReverbRegisterCount] = {
    0x0080, 0x0060,                          // all-pass offsets
    0x7000,                                  // reflection volume
    0x4800, 0xC400, 0x3C00, 0xC800,          // comb volumes
    0x5C00, 0x5800, 0x4800,                  // wall, all-pass volumes
    0x1F00, 0x1B00, 0x1D20, 0x1930,          // same-side reflection, comb 1
    0x1620, 0x1240, 0x1E10, 0x1A08,          // comb 2, same-side source
    0x1700, 0x1300, 0x1C30, 0x1850,          // cross reflection, comb 3
    0x1510, 0x1130, 0x1610, 0x1210,          // comb 4, cross source
    0x0F00, 0x0B00, 0x0D00, 0x0900,          // all-pass 1 and 2
    0x6000, 0x6000,                          // input volumes
};

// The host's half of the interrupt: it counts each one and acknowledges it
// by writing the control register with bit 6 clear; the program re-arms it
// later, between render calls.
struct Host {
    SPU* spu = nullptr;
    uint16_t control = 0;   // what the host last wrote to H_SPUctrl
    int irqs = 0;

    void writeControl(uint16_t value) {
        control = value;
        spu->writeRegister(address(H_SPUctrl), value);
    }
};
Host host;

void acknowledgeIrq() {
    ++host.irqs;
    host.writeControl(host.control & ~kControlIrqEnable);
}

// A seeded program that keeps every part of the chip busy: voices with their
// own envelopes, sweeps and pitches keyed on and off between render calls,
// pitch modulation, noise, loops and ends, interrupts from a voice, a capture
// buffer and the transfer address, RAM rewritten under playing voices, CD
// audio (XA, then CD-DA), the reverb with its registers and volumes.
class BusyProgram {
public:
    explicit BusyProgram(MixerRig& rig) : chip_(rig.chip), stream_(rig.chip.spu->stream) {}

    void setUp();
    // The traffic at this point of the render, `rendered` frames in.
    void between(int32_t rendered);
    int32_t nextChunk() { return 32 + pick(1500); }

private:
    int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
    bool chance(int percent) { return pick(100) < percent; }
    uint16_t word() { return static_cast<uint16_t>(rng_()); }
    void write(uint32_t offset, uint16_t value) { chip_.write(address(offset), value); }
    void writeVoice(int voice, uint32_t offsetInBlock, uint16_t value) {
        chip_.write(voiceAddress(voice, static_cast<VoiceRegister>(offsetInBlock)), value);
    }

    // Blocks of random nibbles, mostly defined filters at moderate shifts;
    // `flags` holds each block's flag byte.
    std::vector<uint16_t> makeSample(const std::vector<uint8_t>& flags);
    void dmaWrite(uint32_t byteAddress, const std::vector<uint16_t>& words);
    void dataPortWrite(uint32_t byteAddress, const std::vector<uint16_t>& words);

    void setUpVoice(int voice, uint32_t sample);
    uint16_t volume() { return chance(50) ? word() & 0x7FFF : word() | 0x8000; }
    // One to three of the first `count` voices of a key register, as its bits.
    uint16_t someVoices(int count);
    void feedCd(int32_t rendered);

    TestChip& chip_;
    StreamBuffer& stream_;
    std::mt19937 rng_{20240611};
    test::FakeLock lock_;   // with the wait off the intake never releases it
    int32_t noWait_ = 0;
    std::unique_ptr<XaBlock> xa_ = std::make_unique<XaBlock>();
    std::vector<int16_t> cdda_ = std::vector<int16_t>(2 * 588);
    int32_t cdFrames_ = 0;      // output frames fed so far
    int32_t cdPhase_ = 0;
    bool rewroteLoop_ = false;
    bool sweptMain_ = false;
    bool changedReverb_ = false;
};

std::vector<uint16_t> BusyProgram::makeSample(const std::vector<uint8_t>& flags) {
    std::vector<uint16_t> words;
    for (const uint8_t f : flags) {
        const int filter = chance(85) ? pick(5) : 5 + pick(11);
        const int shift = chance(90) ? 2 + pick(9) : pick(16);
        words.push_back(static_cast<uint16_t>(filter << 4 | shift | f << 8));
        for (int i = 0; i < 7; ++i) words.push_back(word());
    }
    return words;
}

void BusyProgram::dmaWrite(uint32_t byteAddress, const std::vector<uint16_t>& words) {
    write(kTransferAddress, ramUnits(byteAddress));
    chip_.spu->writeDmaMem(words.data(), static_cast<int>(words.size()));
}

// The manual transfer: up to 32 words queued, then control mode 01 stores them.
void BusyProgram::dataPortWrite(uint32_t byteAddress, const std::vector<uint16_t>& words) {
    write(kTransferAddress, ramUnits(byteAddress));
    for (size_t i = 0; i < words.size(); i += 32) {
        for (size_t j = i; j < words.size() && j < i + 32; ++j) write(kDataPort, words[j]);
        host.writeControl((host.control & ~kControlTransferMode) | controlTransferMode(kTransferManualWrite));
        host.writeControl(host.control & ~kControlTransferMode);
    }
}

void BusyProgram::setUpVoice(int voice, uint32_t sample) {
    writeVoice(voice, kVolumeLeft, volume());
    writeVoice(voice, kVolumeRight, volume());
    writeVoice(voice, kPitch, static_cast<uint16_t>(0x100 + pick(0x4700)));
    writeVoice(voice, kStartAddress, ramUnits(sample));
    writeVoice(voice, kAdsr1, word());
    writeVoice(voice, kAdsr2, word());
    writeVoice(voice, kRepeatAddress, ramUnits(sample == kRegisterLoop ? sample + 3 * 16 : sample));
}

uint16_t BusyProgram::someVoices(int count) {
    uint16_t bits = 0;
    for (int n = 1 + pick(3); n > 0; --n) bits |= static_cast<uint16_t>(1u << pick(count));
    return bits;
}

void BusyProgram::setUp() {
    host = Host{chip_.spu, 0, 0};
    host.writeControl(kControlEnable | kControlUnmute | kControlReverbEnable | kControlIrqEnable | controlNoise(5, 2));
    write(kMainVolumeLeft, 0x3FFF);
    write(kMainVolumeRight, 0x3C00);
    write(kReverbVolumeLeft, 0x3000);
    write(kReverbVolumeRight, 0x2C00);
    write(kCdVolumeLeft, 0x6000);
    write(kCdVolumeRight, 0x5000);
    write(kWorkAreaStart, kWorkArea);
    for (int i = 0; i < kReverbRegisterCount; ++i) write(reverbOffset(i), kReverbPreset[i]);

    dmaWrite(kOneShot, makeSample({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    dmaWrite(kLooped, makeSample({0, 0, 0, 4, 0, 0, 0, 0, 3}));
    dmaWrite(kSelfLoop, makeSample({7}));
    dmaWrite(kRegisterLoop, makeSample({0, 0, 0, 0, 0, 0, 0, 3}));
    dataPortWrite(kWholeLoop, makeSample({4, 0, 0, 0, 0, 3}));

    // Voices 0-4 carry the fixed roles: a loop, the one-shot whose output
    // the capture buffer records, voice 2 bent by it, a noise voice (voice 3,
    // also captured), and the voice that meets the IRQ address.
    for (int v = 0; v < SPU::kVoices; ++v) setUpVoice(v, v < 5 ? kSamples[v] : kSamples[pick(5)]);
    write(H_SPUirqAddr, ramUnits(kSelfLoop));
    write(kPitchModulationLow, 1u << 2 | 1u << 7 | 1u << 12);
    write(kPitchModulationHigh, 0x0011);
    write(kNoiseLow, 1u << 3 | 1u << 9);
    write(kNoiseHigh, 0x0020);
    write(kReverbOnLow, word() | 1u | 1u << 3);
    write(kReverbOnHigh, word() & 0xFF);
    write(kKeyOnLow, 0x001F);
}

void BusyProgram::feedCd(int32_t rendered) {
    // XA at 37,800 Hz for the first half, CD-DA later, a gap between;
    // about a block ahead of the Mixer, with an occasional overrun.
    if (rendered < kFrames * 55 / 100) {
        if (cdFrames_ > rendered + 2352 && !chance(3)) return;
        *xa_ = XaBlock{};
        xa_->sampleRate = 37800;
        xa_->bitsPerSample = 4;
        xa_->stereo = 1;
        xa_->sampleCount = XaBlock::kFullSectorBytes;   // the host's byte count: 2016 frames
        for (int i = 0; i < 2 * 2016; i += 2, ++cdPhase_) {
            xa_->samples[i] = static_cast<int16_t>((cdPhase_ * 97 & 0x3FFF) - 0x2000);
            xa_->samples[i + 1] = static_cast<int16_t>((cdPhase_ * 61 & 0x1FFF) * 3 - 0x3000);
        }
        playXaBlock(stream_, *xa_, noWait_, lock_);
        cdFrames_ += 2352;
    } else if (rendered >= kFrames * 62 / 100) {
        if (cdFrames_ < rendered) cdFrames_ = rendered;
        while (cdFrames_ <= rendered + 1176) {
            for (size_t i = 0; i < cdda_.size(); i += 2, ++cdPhase_) {
                cdda_[i] = static_cast<int16_t>((cdPhase_ * 45 & 0x7FFF) - 0x4000);
                cdda_[i + 1] = static_cast<int16_t>(cdPhase_ & 0x100 ? 0x2800 : -0x2800);
            }
            playCddaBlock(stream_, cdda_.data(), 2352, noWait_, lock_);
            cdFrames_ += 588;
        }
    }
}

void BusyProgram::between(int32_t rendered) {
    if (chance(60)) write(kKeyOnLow, someVoices(16));
    if (chance(25)) write(kKeyOnHigh, someVoices(8));
    if (chance(35)) write(kKeyOffLow, someVoices(16));
    if (chance(15)) write(kKeyOffHigh, someVoices(8));
    if (chance(30)) writeVoice(pick(SPU::kVoices), kPitch, static_cast<uint16_t>(0x100 + pick(0x4700)));
    if (chance(25)) writeVoice(pick(SPU::kVoices), pick(2) * 2, volume());
    if (chance(10)) {
        const int v = pick(SPU::kVoices);
        writeVoice(v, kAdsr1, word());
        writeVoice(v, kAdsr2, word());
    }
    if (chance(3)) writeVoice(pick(SPU::kVoices), kEnvelopeLevel, word());   // even above 0x7FFF
    if (chance(8)) write(kNoiseLow, static_cast<uint16_t>(1u << 3 | 1u << pick(16)));
    if (chance(10)) host.writeControl((host.control & ~kControlNoiseClock) | (word() & kControlNoiseClock));
    if (chance(5)) write(kEndFlagsLow, someVoices(16) & 0xFFE0);   // silences those voices
    if (chance(10)) write(kReverbOnLow, word() | 1u);
    if (chance(8)) write(kReverbVolumeLeft + 2 * static_cast<uint32_t>(pick(2)), word() & 0x7FFF);
    if (chance(5)) write(kCdVolumeLeft + 2 * static_cast<uint32_t>(pick(2)), word());
    if (chance(5)) host.writeControl(host.control ^ kControlCdReverb);

    // Re-arm the interrupt the host acknowledged; now and then move the IRQ
    // address: back to the looping voice, to the second half of a block in
    // the loop, into voice 1's capture buffer, or onto the transfer address.
    if (!(host.control & kControlIrqEnable) && chance(50)) host.writeControl(host.control | kControlIrqEnable);
    if (chance(6)) {
        switch (pick(4)) {
        case 0: write(H_SPUirqAddr, ramUnits(kSelfLoop)); break;
        case 1: write(H_SPUirqAddr, ramUnits(kLooped + 5 * 16) + 1); break;
        case 2: write(H_SPUirqAddr, static_cast<uint16_t>(ramUnits(0x800) + pick(0x80))); break;
        default:
            write(H_SPUirqAddr, ramUnits(0x3000));
            write(kTransferAddress, ramUnits(0x3000));
            break;
        }
    }

    if (!rewroteLoop_ && rendered >= kFrames * 3 / 10) {
        rewroteLoop_ = true;   // new blocks under the playing loop: their cache entries go
        dmaWrite(kLooped + 16, makeSample({0, 0, 4, 0, 0, 0, 0, 3}));
    }
    if (!sweptMain_ && rendered >= kFrames / 2) {
        sweptMain_ = true;
        write(kMainVolumeLeft, 0xC000 | 0x30);   // exponential increase
        write(kMainVolumeRight, 0xA000 | 0x58);   // linear decrease
    }
    if (!changedReverb_ && rendered >= kFrames * 7 / 10) {
        changedReverb_ = true;   // the game turns the reverb input down mid-song
        write(reverbOffset(reverb_reg::inputVolumeL), 0x4000);
        write(reverbOffset(reverb_reg::inputVolumeR), 0x3800);
    }
    const bool reverbOn = rendered < kFrames * 85 / 100 || rendered >= kFrames * 93 / 100;
    if (reverbOn != ((host.control & kControlReverbEnable) != 0)) {
        host.writeControl(host.control ^ kControlReverbEnable);
    }

    feedCd(rendered);
}

struct Rendered {
    std::vector<Frame> frames;
    int irqs = 0;
    uint64_t cdFramesTaken = 0;
};

// What the plug-in does when settings are applied: the reverb type and the
// cache flag are copied as they are, and the chip reads them at every sample
// and block. The intake's wait stays off, as under the host-driven clock; an
// interrupt ends the render call early (SPUIRQWaitCPUAction), and a looping
// block with all three flags raises one too (SPUIRQForceInterruptFlag7).
Rendered renderBusyProgram(int32_t reverbType, int32_t cacheVagDecode) {
    MixerRig rig;
    rig.chip.applied.reverbType = reverbType;
    rig.chip.applied.cacheVagDecode = cacheVagDecode;
    rig.chip.applied.waitForCpu = 1;
    rig.chip.applied.forceFlag7 = 1;
    rig.mixer.irqCallback = acknowledgeIrq;

    ::testing::internal::CaptureStdout();   // the chip's log lines
    BusyProgram program(rig);
    program.setUp();
    Rendered out;
    out.frames.resize(kFrames);
    for (int32_t done = 0; done < kFrames;) {
        done += rig.mixer.render(out.frames.data() + done, std::min(program.nextChunk(), kFrames - done));
        program.between(done);
    }
    ::testing::internal::GetCapturedStdout();
    out.irqs = host.irqs;
    out.cdFramesTaken = rig.chip.spu->stream.framesTaken();
    return out;
}

// The frames as the host receives them: 16-bit little-endian, left first.
uint64_t digest(const std::vector<Frame>& frames) {
    std::vector<uint8_t> bytes;
    bytes.reserve(4 * frames.size());
    for (const Frame& f : frames) {
        for (const int16_t s : {f.left, f.right}) {
            bytes.push_back(static_cast<uint8_t>(s));
            bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
        }
    }
    return fnv1a64(bytes.data(), bytes.size());
}

// RMS over both channels of a - b (b empty: of a alone).
double rms(const std::vector<Frame>& a, const std::vector<Frame>& b = {}) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double l = a[i].left - (b.empty() ? 0 : b[i].left);
        const double r = a[i].right - (b.empty() ? 0 : b[i].right);
        sum += l * l + r * r;
    }
    return std::sqrt(sum / double(2 * a.size()));
}

struct DigestCase {
    int32_t reverbType;
    int32_t cacheVagDecode;
    uint64_t digest;
    int irqs;
};

void PrintTo(const DigestCase& c, std::ostream* os) {
    *os << "reverb type " << c.reverbType << ", cache " << c.cacheVagDecode;
}

// Any ReverbType outside the engines' values passes the sends through.
constexpr int32_t kPassThrough = 5;

// Cache on and off sound different here, as they should: a block played
// again from the cache keeps the samples and history of its first decode,
// the slot before a cached block is shared by the voices in it, and a block
// rewritten under a playing voice changes beneath it once another voice
// decodes it again.
constexpr DigestCase kTable[] = {
    {reverb_type::kOff, 0, 0x9D239169EA1C90B3u, 145},      {reverb_type::kOff, 1, 0x44CB58F97C1B5552u, 145},
    {reverb_type::kTimidity, 0, 0xDF451A34E3120683u, 145}, {reverb_type::kTimidity, 1, 0xF535364DA743923Au, 145},
    {reverb_type::kFreeverb, 0, 0x9900C1CB68EB2316u, 145}, {reverb_type::kFreeverb, 1, 0xEF26EB29D5CD044Du, 145},
    {reverb_type::kTapLine, 0, 0xACA6DBD1DA32C032u, 145},  {reverb_type::kTapLine, 1, 0x18ACDCAAEBFCFAADu, 145},
    {reverb_type::kHardware, 0, 0x5071938292EDA40Eu, 145}, {reverb_type::kHardware, 1, 0x02F7848D5DE0C17Fu, 145},
    {reverb_type::kEcho, 0, 0xF67CADEB46890FCAu, 145},     {reverb_type::kEcho, 1, 0x049135E059F39FD1u, 145},
    {kPassThrough, 0, 0x4A82A3044C8E0A16u, 145},           {kPassThrough, 1, 0xD19417E3D4EB9E38u, 145},
};

class EngineDigest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(EngineDigest, BusyProgramRendersToPinnedBytes) {
    const DigestCase c = GetParam();
    const Rendered out = renderBusyProgram(c.reverbType, c.cacheVagDecode);
    const uint64_t d = digest(out.frames);
    EXPECT_EQ(d, c.digest) << "rendered 0x" << std::hex << std::uppercase << std::setw(16) << std::setfill('0') << d;
    EXPECT_EQ(out.irqs, c.irqs);

    // Not a net over nothing: sound, interrupts and CD audio all took part,
    // and the engine's return is a real share of the mix.
    EXPECT_GT(rms(out.frames), 3000.0);
    EXPECT_GT(out.irqs, 50);
    EXPECT_GT(out.cdFramesTaken, uint64_t{kFrames / 2});
    if (c.reverbType != reverb_type::kOff) {
        const Rendered dry = renderBusyProgram(reverb_type::kOff, c.cacheVagDecode);
        EXPECT_GT(rms(out.frames, dry.frames), 0.05 * rms(dry.frames));
    }
}

INSTANTIATE_TEST_SUITE_P(ReverbTypesAndCache, EngineDigest, ::testing::ValuesIn(kTable));

// A re-pin that made two rows equal would have lost an engine or the cache
// from the net.
TEST(EngineDigestTable, EveryRowPinsItsOwnSound) {
    for (size_t i = 0; i < std::size(kTable); ++i) {
        for (size_t j = i + 1; j < std::size(kTable); ++j) {
            EXPECT_NE(kTable[i].digest, kTable[j].digest) << "rows " << i << " and " << j;
        }
    }
}

} // namespace
} // namespace quorvel::test
