/*
 * Builds a sound program from a seed and plays it on a ChipHost, collecting what every render call
 * leaves in its buffer. The constructor draws the settings; run then calls setUp once and
 * alternates render calls of random length with between, which changes registers, RAM and CD
 * input. Interrupts raised inside a render come back through forwardInterrupt to interrupt, which
 * draws from its own generator. ChipHost offers no way to read registers, so control_, workArea_
 * and samples_ remember what later steps need to build on.
 */
#include "check/random_program.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/registers.h"
#include "core/setting_values.h"
#include "stream/xa_block.h"

namespace quorvel::check {

using namespace reg;

namespace {

constexpr uint16_t kMarker = 0x7A5A;   // what a render leaves in frames it did not write

// Byte addresses: the capture buffers below 0x1000, ordinary samples above,
// the reverb's work area at the top (or, now and then, over the samples).
constexpr uint32_t kCaptureEnd = 0x1000;
// Exclusive upper bound for ordinary sample starts. In the chip's 8-byte units it is 0x70000 / 8 =
// 0xE000, the work area start that kAreas lists twice.
constexpr uint32_t kSampleArea = 0x70000;

// A room preset (0xDC0-0xDFE) whose taps fit in 0x2000 units.
constexpr uint16_t kRoom[kReverbRegisterCount] = {
    0x0080, 0x0060, 0x7000, 0x4800, 0xC400, 0x3C00, 0xC800, 0x5C00, 0x5800, 0x4800, 0x1F00,
    0x1B00, 0x1D20, 0x1930, 0x1620, 0x1240, 0x1E10, 0x1A08, 0x1700, 0x1300, 0x1C30, 0x1850,
    0x1510, 0x1130, 0x1610, 0x1210, 0x0F00, 0x0B00, 0x0D00, 0x0900, 0x6000, 0x6000};

// Whoever renders now receives the interrupt callbacks.
RandomProgram* current = nullptr;
// The callback carries no argument, so the running program and its host are kept here. Only one
// run can be active at a time.
ChipHost* currentHost = nullptr;

} // namespace

// Unsigned 64-bit arithmetic wraps the same way on every platform, which keeps a seed's program
// identical everywhere. The result is bits 16 to 47 of the mixed value.
uint32_t RandomProgram::Rng::next() {
    // splitmix64
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
}

// The settings are the first draws from rng_, so constructing a program again with the same seed
// yields the same settings without running it. Adding, removing or reordering a draw anywhere
// changes everything that follows for that seed.
RandomProgram::RandomProgram(uint32_t seed, int32_t frames)
    : rng_{seed * 0x100000001B3ull + 1}, callbackRng_{seed ^ 0xC0FFEEull}, frames_(frames) {
    using namespace reverb_type;
    // Repeated entries act as weights: hardware reverb comes up 3 times in 11, off 2 times in 11.
    static constexpr int32_t kTypes[] = {kHardware, kHardware, kHardware, kOff, kOff, kTimidity,
                                         kFreeverb, kTapLine,  kEcho,     5,    -1};
    settings_.reverbType = kTypes[rng_.pick(static_cast<int>(std::size(kTypes)))];
    settings_.cacheVagDecode = rng_.pick(2);
    settings_.waitForCpu = rng_.chance(30);
    settings_.forceFlag7 = rng_.pick(2);
}

void RandomProgram::write(ChipHost& host, uint32_t offset, uint16_t value) {
    host.writeRegister(address(offset), value);
}

// Every control write must pass through here. Later changes flip or mask single bits of control_,
// so a direct register write would be undone by the next one.
void RandomProgram::writeControl(ChipHost& host, uint16_t value) {
    control_ = value;
    write(host, H_SPUctrl, value);
}

void RandomProgram::writeVoice(ChipHost& host, int voice, uint32_t offsetInBlock, uint16_t value) {
    host.writeRegister(voiceAddress(voice, static_cast<VoiceRegister>(offsetInBlock)), value);
}

// Takes the words by value because writeDma wants a mutable pointer. The transfer address goes
// first, since the data lands wherever it points.
void RandomProgram::dma(ChipHost& host, uint32_t byteAddress, std::vector<uint16_t> words) {
    write(host, kTransferAddress, ramUnits(byteAddress));
    host.writeDma(words.data(), static_cast<int>(words.size()));
}

// The manual transfer: up to 32 words queued, then control mode 01 stores them.
void RandomProgram::dataPort(ChipHost& host, uint32_t byteAddress, const std::vector<uint16_t>& words) {
    write(host, kTransferAddress, ramUnits(byteAddress));
    // A five-block sample is 40 words and goes out as 32, then 8. The address is set once, so the
    // second batch continues after the first; mode 00 between batches ends one transfer before the
    // next is queued.
    for (size_t i = 0; i < words.size(); i += 32) {
        for (size_t j = i; j < words.size() && j < i + 32; ++j) write(host, kDataPort, words[j]);
        writeControl(host, (control_ & ~kControlTransferMode) | controlTransferMode(kTransferManualWrite));
        writeControl(host, control_ & ~kControlTransferMode);
    }
}

// Blocks of random nibbles, mostly defined filters at moderate shifts; some
// loud enough to clamp.
std::vector<uint16_t> RandomProgram::makeBlocks(Rng& rng, const std::vector<uint8_t>& flags) {
    std::vector<uint16_t> words;
    for (const uint8_t f : flags) {
        const int filter = rng.chance(85) ? rng.pick(5) : 5 + rng.pick(11);
        const int shift = rng.chance(85) ? 2 + rng.pick(9) : rng.pick(16);
        // The low byte holds filter and shift, the high byte the flags: filter 2, shift 9 and
        // flags 3 give 0x0329. With the seven data words that follow, a block is 8 words or 16
        // bytes.
        words.push_back(static_cast<uint16_t>(filter << 4 | shift | f << 8));
        const bool quiet = rng.chance(20);
        // The mask 0x1111 leaves each nibble 0 or 1, which keeps a quiet block close to silence.
        for (int i = 0; i < 7; ++i) words.push_back(quiet ? rng.word() & 0x1111 : rng.word());
    }
    return words;
}

// Picks a place, a length and a loop pattern, uploads the blocks and returns where they are. The
// caller must add the result to samples_, or no voice or later rewrite can find it.
RandomProgram::Sample RandomProgram::makeSample(ChipHost& host) {
    Rng& r = rng_;
    Sample s{};
    const int place = r.pick(100);
    if (place < 8) {
        s.start = static_cast<uint32_t>(r.pick(kCaptureEnd / 16)) * 16;   // plays what the capture stores
    } else if (place < 16) {
        s.start = 0x70000 + static_cast<uint32_t>(r.pick(0x10000 / 16)) * 16;   // inside the usual work area
    } else {
        s.start = kCaptureEnd + static_cast<uint32_t>(r.pick((kSampleArea - kCaptureEnd) / 16)) * 16;
    }
    s.blocks = 1 + r.pick(r.chance(70) ? 16 : 90);
    std::vector<uint8_t> flags(static_cast<size_t>(s.blocks), 0);
    // Only case 3 moves the repeat address away from the start.
    s.repeat = s.start;
    // In the flags, 1 ends the sample, 2 makes the end repeat and 4 marks the loop start. Kinds 6
    // and 7 both reach the default, so a plain loop is twice as likely as any other pattern.
    const int kind = r.pick(8);
    const size_t last = flags.size() - 1;
    switch (kind) {
    case 0: flags[last] = r.chance(70) ? 1 : 5; break;   // one-shot
    case 1: {   // lead-in, then a loop
        const size_t loop = static_cast<size_t>(r.pick(s.blocks));
        // Both flags are ORed in because the loop may start in the last block, which then needs 4
        // | 3 = 7.
        flags[loop] |= 4;
        flags[last] |= 3;
        break;
    }
    // blocks has to shrink together with flags: rewrites and IRQ addresses are later picked within
    // s.blocks.
    case 2: flags[0] = 7; flags.resize(1); s.blocks = 1; break;   // loops on itself
    case 3:   // end + repeat to the repeat register
        flags[last] = 3;
        s.repeat = s.start + 16 * static_cast<uint32_t>(r.pick(s.blocks));
        break;
    case 4: break;   // no end: plays on through RAM
    case 5:
        for (auto& f : flags) f = static_cast<uint8_t>(r.chance(25) ? r.pick(8) : 0);
        break;
    default:   // loops from its first block
        flags[0] = r.chance(50) ? 4 : 6;
        flags[last] |= 3;
        break;
    }
    std::vector<uint16_t> words = makeBlocks(r, flags);
    if (r.chance(25)) dataPort(host, s.start, words);
    else dma(host, s.start, std::move(words));
    return s;
}

// Needs at least one entry in samples_, because pick takes a remainder by the count. The range
// stays inside the sample: with 10 blocks and first = 8, count is 1 or 2. New flags replace the
// old ones, so a loop can gain or lose its end. The generator is a parameter because both between
// and interrupt call this.
void RandomProgram::rewriteSampleBlock(ChipHost& host, Rng& rng) {
    const Sample& s = samples_[static_cast<size_t>(rng.pick(static_cast<int>(samples_.size())))];
    const int first = rng.pick(s.blocks);
    const int count = 1 + rng.pick(std::min(3, s.blocks - first));
    std::vector<uint8_t> flags(static_cast<size_t>(count), 0);
    for (auto& f : flags) f = static_cast<uint8_t>(rng.chance(20) ? rng.pick(8) : 0);
    dma(host, s.start + 16 * static_cast<uint32_t>(first), makeBlocks(rng, flags));
}

// Bit 15 selects a sweep. The mask 0x707F keeps bits 7 to 11 of a sweep at zero.
uint16_t RandomProgram::volume(Rng& rng) {
    if (rng.chance(75)) return static_cast<uint16_t>(rng.word() & 0x7FFF);   // fixed, either sign
    return static_cast<uint16_t>(0x8000 | (rng.word() & 0x707F));            // a sweep
}

// Of 20 kinds, one is a stopped voice, one lies above the cap, one is very slow (1 to 0x100) and
// five are 0x1000, the sample's own rate. The other twelve spread over 0x200 to 0x2FFF.
uint16_t RandomProgram::pitch(Rng& rng) {
    const int kind = rng.pick(20);
    if (kind == 0) return 0;
    if (kind == 1) return static_cast<uint16_t>(0x4000 + rng.pick(0xC000));   // above the cap
    if (kind == 2) return static_cast<uint16_t>(1 + rng.pick(0x100));
    if (kind < 8) return 0x1000;
    return static_cast<uint16_t>(0x200 + rng.pick(0x2E00));
}

// One to three of the first `count` voices of a key register, as its bits.
uint16_t RandomProgram::voices(Rng& rng, int count) {
    // Draws may repeat, so three draws can still set a single bit.
    uint16_t bits = 0;
    for (int n = 1 + rng.pick(3); n > 0; --n) bits |= static_cast<uint16_t>(1u << rng.pick(count));
    return bits;
}

// Programs the voice without keying it on. During play it may therefore change a voice that is
// already sounding.
void RandomProgram::setUpVoice(ChipHost& host, int voice) {
    Rng& r = rng_;
    // Half the voices share the first two samples, as chords and repeated
    // notes do: they meet in the same blocks and decode cache entries.
    const int count = static_cast<int>(samples_.size());
    const Sample& s = samples_[static_cast<size_t>(r.chance(50) ? r.pick(std::min(2, count)) : r.pick(count))];
    writeVoice(host, voice, kVolumeLeft, volume(r));
    writeVoice(host, voice, kVolumeRight, volume(r));
    writeVoice(host, voice, kPitch, pitch(r));
    writeVoice(host, voice, kStartAddress, ramUnits(s.start));
    if (r.chance(60)) {
        // As a game sets an instrument: a quick attack, a held or slow sustain.
        writeVoice(host, voice, kAdsr1, adsr1(r.chance(30), r.pick(0x30), r.pick(16), r.pick(16)));
        writeVoice(host, voice, kAdsr2,
                   adsr2(r.chance(50), r.chance(50), r.chance(50) ? kSustainHold : 0x40 + r.pick(0x40), r.chance(50),
                         r.pick(32)));
    } else {
        writeVoice(host, voice, kAdsr1, r.word());
        writeVoice(host, voice, kAdsr2, r.word());
    }
    writeVoice(host, voice, kRepeatAddress, ramUnits(s.repeat));
}

void RandomProgram::setUpReverb(ChipHost& host) {
    Rng& r = rng_;
    static constexpr uint16_t kAreas[] = {0xE000, 0xE000, 0xF000, 0xC000, 0xFF00, 0x0200, 0x0000};
    // In 8-byte units, 0xE000 leaves 0x10000 - 0xE000 = 0x2000 units up to the top of RAM, just
    // what kRoom's taps need. 0x0200 is byte 0x1000, where the ordinary samples begin.
    workArea_ = r.chance(85) ? kAreas[r.pick(static_cast<int>(std::size(kAreas)))] : r.word();
    write(host, kWorkAreaStart, workArea_);
    // Style 0 writes the room unchanged and style 2 is all random. Style 1 shortens the taps but
    // keeps the volumes: 0x1D20 shifted by 2 becomes 0x0748.
    const int style = r.pick(4);
    for (int i = 0; i < kReverbRegisterCount; ++i) {
        uint16_t v = kRoom[i];
        if (style == 1 && !isReverbVolume(i)) v = static_cast<uint16_t>(v >> (1 + r.pick(4)));   // short taps
        if (style == 2) v = r.word();
        if (style == 3 && r.chance(30)) v = static_cast<uint16_t>(r.pick(8));   // taps side by side
        write(host, reverbOffset(i), v);
    }
}

void RandomProgram::moveIrqAddress(ChipHost& host, Rng& r) {
    uint16_t at = 0;
    switch (r.pick(5)) {
    case 0:
    case 1: {   // a block, or its second half, of a sample the voices play
        const Sample& s = samples_[static_cast<size_t>(r.pick(static_cast<int>(samples_.size())))];
        // A block spans two address units, so adding 1 reaches its second half. Block 3 of a
        // sample at 0x2000 starts at byte 0x2030, which is unit 0x406, or 0x407 for the half.
        at = static_cast<uint16_t>(ramUnits(s.start + 16 * static_cast<uint32_t>(r.pick(s.blocks))) + r.pick(2));
        break;
    }
    case 2: at = static_cast<uint16_t>(r.pick(kCaptureEnd / 8)); break;   // a capture store
    case 3: at = static_cast<uint16_t>(workArea_ + r.pick(0x100)); break;  // the reverb never raises it
    default:   // the transfer address
        // The same value goes to both registers. Uploads are not misplaced by this, as dma and
        // dataPort each begin by writing their own transfer address.
        at = static_cast<uint16_t>(ramUnits(kCaptureEnd) + r.pick(0x4000));
        write(host, kTransferAddress, at);
        break;
    }
    write(host, H_SPUirqAddr, at);
}

// The order matters: samples must exist before setUpVoice and moveIrqAddress choose among them,
// and key on comes after the voices have their addresses and envelopes.
void RandomProgram::setUp(ChipHost& host) {
    Rng& r = rng_;
    uint16_t control = kControlEnable | kControlUnmute | controlNoise(r.pick(16), r.pick(4));
    if (r.chance(85)) control |= kControlReverbEnable;
    if (r.chance(70)) control |= kControlIrqEnable;
    if (r.chance(30)) control |= kControlCdReverb;
    writeControl(host, control);
    write(host, kMainVolumeLeft, r.chance(80) ? 0x3FFF : volume(r));
    write(host, kMainVolumeRight, r.chance(80) ? 0x3C00 : volume(r));
    write(host, kReverbVolumeLeft, static_cast<uint16_t>(r.word() & 0x7FFF));
    write(host, kReverbVolumeRight, static_cast<uint16_t>(r.word() & 0x7FFF));
    write(host, kCdVolumeLeft, r.word());
    write(host, kCdVolumeRight, r.word());
    setUpReverb(host);

    for (int n = 3 + r.pick(8); n > 0; --n) samples_.push_back(makeSample(host));
    for (int v = 0; v < kVoiceCount; ++v) setUpVoice(host, v);
    moveIrqAddress(host, r);
    // ANDing two random words sets each bit one time in four, so only some voices are modulated.
    write(host, kPitchModulationLow, r.chance(50) ? 0 : r.word() & r.word());
    write(host, kPitchModulationHigh, r.chance(70) ? 0 : r.word() & 0xFF);
    write(host, kNoiseLow, r.chance(60) ? 0 : voices(r, 16));
    write(host, kNoiseHigh, r.chance(80) ? 0 : voices(r, 8));
    write(host, kReverbOnLow, r.word());
    write(host, kReverbOnHigh, r.word() & 0xFF);
    const int keyed = r.pick(4);   // none, a few, many or all voices at the start
    const uint32_t on = keyed == 0 ? 0 : keyed == 1 ? voices(r, 24) : keyed == 2 ? r.next() : 0xFFFFFF;
    // One mask feeds both registers, bits 0 to 15 low and 16 to 23 high.
    write(host, kKeyOnLow, static_cast<uint16_t>(on));
    write(host, kKeyOnHigh, static_cast<uint16_t>((on >> 16) & 0xFF));
    cdStyle_ = r.pick(3);
}

void RandomProgram::feedCd(ChipHost& host, int32_t rendered) {
    if (cdStyle_ == 0) return;   // no CD audio at all
    // Keeps the CD input roughly 2000 frames ahead of the output, with a 3 percent chance of
    // feeding more anyway. After two XA blocks cdFrames_ is 4704, so feeding normally pauses until
    // 2704 frames are rendered.
    if (cdFrames_ > rendered + 2000 && !rng_.chance(3)) return;
    if (cdStyle_ == 1) {
        auto xa = std::make_unique<XaBlock>();
        std::memset(xa.get(), 0, sizeof(XaBlock));
        xa->sampleRate = rng_.chance(50) ? 37800 : 18900;
        xa->bitsPerSample = 4;
        xa->stereo = rng_.pick(2);
        // Counts samples per channel; stereo or mono, the block carries 4032 values.
        xa->sampleCount = xa->stereo ? 2016 : 4032;
        for (int i = 0; i < 4032; ++i, ++cdPhase_) {
            // A sawtooth from -0x2000 to 0x1FFF; phase 100 gives 9700 - 8192 = 1508. cdPhase_ runs
            // on across blocks, so there is no jump where they join.
            xa->samples[i] = static_cast<int16_t>((cdPhase_ * 97 & 0x3FFF) - 0x2000);
        }
        host.playXa(xa.get());
        // 2016 stereo samples at 37800 Hz last 2016 * 44100 / 37800 = 2352 output frames. The same
        // figure is added for the other formats.
        cdFrames_ += 2352;
    } else {
        std::vector<int16_t> cdda(2 * 588);
        for (size_t i = 0; i < cdda.size(); i += 2, ++cdPhase_) {
            // Left is a sawtooth and right a square wave that flips every 256 frames, so exchanged
            // channels give different output.
            cdda[i] = static_cast<int16_t>((cdPhase_ * 45 & 0x7FFF) - 0x4000);
            cdda[i + 1] = static_cast<int16_t>(cdPhase_ & 0x100 ? 0x2800 : -0x2800);
        }
        host.playCdda(cdda.data(), 2352);
        cdFrames_ += 588;
    }
}

// Runs after every render call, the last included. The chances are per call, not per unit of time,
// so many short renders bring more changes than a few long ones.
void RandomProgram::between(ChipHost& host, int32_t rendered) {
    Rng& r = rng_;
    if (r.chance(40)) write(host, kKeyOnLow, voices(r, 16));
    if (r.chance(20)) write(host, kKeyOnHigh, voices(r, 8));
    if (r.chance(30)) write(host, kKeyOffLow, voices(r, 16));
    if (r.chance(15)) write(host, kKeyOffHigh, voices(r, 8));
    if (r.chance(8)) setUpVoice(host, r.pick(kVoiceCount));
    if (r.chance(25)) writeVoice(host, r.pick(kVoiceCount), kPitch, pitch(r));
    // Registers are two bytes apart, so 0 or 2 picks the left or right volume. The pairs below are
    // chosen the same way.
    if (r.chance(20)) writeVoice(host, r.pick(kVoiceCount), r.pick(2) * 2, volume(r));
    if (r.chance(8)) writeVoice(host, r.pick(kVoiceCount), kAdsr1 + 2 * static_cast<uint32_t>(r.pick(2)), r.word());
    if (r.chance(3)) writeVoice(host, r.pick(kVoiceCount), kEnvelopeLevel, r.word());   // even above 0x7FFF
    if (r.chance(4)) writeVoice(host, r.pick(kVoiceCount), kRepeatAddress, static_cast<uint16_t>(r.word() & 0xFFFE));
    if (r.chance(6)) write(host, kPitchModulationLow, r.word() & r.word());
    if (r.chance(6)) write(host, kNoiseLow, voices(r, 16));
    if (r.chance(6)) writeControl(host, (control_ & ~kControlNoiseClock) | (r.word() & kControlNoiseClock));
    if (r.chance(4)) write(host, kEndFlagsLow, voices(r, 16));   // silences those voices
    if (r.chance(8)) write(host, kReverbOnLow, r.word());
    if (r.chance(6)) write(host, kReverbVolumeLeft + 2 * static_cast<uint32_t>(r.pick(2)), r.word() & 0x7FFF);
    if (r.chance(3)) write(host, kMainVolumeLeft + 2 * static_cast<uint32_t>(r.pick(2)), volume(r));
    if (r.chance(4)) write(host, kCdVolumeLeft + 2 * static_cast<uint32_t>(r.pick(2)), r.word());
    if (r.chance(4)) writeControl(host, control_ ^ kControlCdReverb);
    if (r.chance(4)) writeControl(host, control_ ^ kControlReverbEnable);
    if (r.chance(3)) write(host, reverbOffset(r.pick(kReverbRegisterCount)), r.word());
    if (r.chance(2)) {
        workArea_ = r.chance(80) ? static_cast<uint16_t>(0xC000 + r.pick(0x3000)) : r.word();
        write(host, kWorkAreaStart, workArea_);
    }
    if (r.chance(10)) rewriteSampleBlock(host, r);   // DMA into blocks that may be playing
    if (r.chance(2)) samples_.push_back(makeSample(host));
    // interrupt leaves the enable bit clear, so without this most programs would stop raising
    // interrupts after the first few. The chance is drawn only while the bit is clear.
    if (!(control_ & kControlIrqEnable) && r.chance(40)) writeControl(host, control_ | kControlIrqEnable);
    if (r.chance(6)) moveIrqAddress(host, r);
    feedCd(host, rendered);
}

void RandomProgram::interrupt(ChipHost& host) {
    ++interrupts_;
    // Clearing the enable bit is the acknowledgement. It has to precede the switch, whose default
    // case sets the bit again.
    writeControl(host, control_ & ~kControlIrqEnable);
    Rng& r = callbackRng_;
    if (!r.chance(25)) return;
    switch (r.pick(5)) {
    case 0: write(host, kKeyOnLow, voices(r, 16)); break;
    case 1: writeVoice(host, r.pick(kVoiceCount), kPitch, pitch(r)); break;
    case 2: rewriteSampleBlock(host, r); break;
    case 3: moveIrqAddress(host, r); break;
    default: writeControl(host, control_ | kControlIrqEnable); break;   // re-armed at once
    }
}

// One call in ten is tiny (1 to 8 frames) and one is long (1500 to 4499); the rest are 9 to 708.
// The result is at least 1, so the loop in run always advances.
int32_t RandomProgram::nextChunk() {
    const int kind = rng_.pick(10);
    if (kind == 0) return 1 + rng_.pick(8);
    if (kind == 1) return 1500 + rng_.pick(3000);
    return 9 + rng_.pick(700);
}

// Meant for one call per object: the generators, samples_ and the interrupt count carry over, so a
// second call would play something else. Read interrupts() afterwards.
std::vector<int16_t> RandomProgram::run(ChipHost& host) {
    current = this;
    currentHost = &host;
    setUp(host);
    std::vector<int16_t> out;
    out.reserve(2 * static_cast<size_t>(frames_));
    for (int32_t done = 0; done < frames_;) {
        const int32_t n = std::min(nextChunk(), frames_ - done);
        const size_t at = out.size();
        out.resize(at + 2 * static_cast<size_t>(n), static_cast<int16_t>(kMarker));
        host.render(out.data() + at, n);
        // Counts the frames asked for, even when an interrupt ended the call early. The output
        // length is thus the same for every host, and the gap shows as markers.
        done += n;
        between(host, done);
    }
    current = nullptr;
    currentHost = nullptr;
    return out;
}

// Callbacks that arrive outside run, such as while a plug-in closes, are dropped.
void forwardInterrupt() {
    if (current && currentHost) current->interrupt(*currentHost);
}

} // namespace quorvel::check
