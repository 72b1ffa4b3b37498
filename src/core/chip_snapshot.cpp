#include "core/chip_snapshot.h"

#include <algorithm>
#include <cstring>

#include "core/applied_settings.h"
#include "core/bit_stream.h"
#include "core/crc32.h"
#include "core/little_endian.h"
#include "core/registers.h"
#include "core/save_state.h"
#include "voice/decode_cache.h"

namespace quorvel {

namespace {

using Layout = SaveStateLayout;

// The block's header, little-endian: tag, version, the payload's length in
// bytes and a CRC-32 over version, length, payload and the record's saved
// register mirror. The payload follows: bit fields, least significant bit
// first (core/bit_stream.h), in the order of the field lists below.
constexpr uint8_t kTag[4] = {'Q', 'V', 'S', 'T'};
constexpr size_t kVersionAt = 4;
constexpr size_t kLengthAt = 6;
constexpr size_t kCrcAt = 8;
constexpr size_t kHeaderBytes = 12;
constexpr uint16_t kVersion = 1;
constexpr size_t kPayloadBytes = Layout::kSnapshotBytes - kHeaderBytes;

constexpr int kLoopEntryBits = 32;

// What the chip can reach, which a restore accepts and nothing beyond: a
// level written through the envelope register goes up to 0xFFFF, and a
// linear decrease overshoots 0 by at most one step of 0x4000.
constexpr int32_t kLowestLevel = -0x4000;
constexpr int32_t kHighestEnvelopeLevel = 0xFFFF;
constexpr int32_t kHighestSweepLevel = 0x8000;   // twice the largest volume
constexpr int32_t kLargestVolume = 0x4000;
constexpr int32_t kLargestOutput = 0x10000;      // a full sample at level 0xFFFF

uint32_t checksum(const uint8_t* area, size_t length, const uint8_t* record) {
    uint32_t crc = crc32(area + kVersionAt, kCrcAt - kVersionAt);
    crc = crc32(area + kHeaderBytes, length, crc);
    return crc32(record + Layout::kMirror, Layout::kMirrorBytes, crc);
}

// The field lists below serve both directions: the packer writes each field,
// the unpacker reads it back into the same place.
class Packer {
public:
    explicit Packer(BitWriter& out) : out_(out) {}
    void bits(int32_t value, int width) { out_.put(static_cast<uint32_t>(value), width); }
    void signedBits(int32_t value, int width) { out_.putSigned(value, width); }
    // An even value, without its bit 0.
    void even(int32_t value, int width) { out_.put(static_cast<uint32_t>(value) >> 1, width); }

private:
    BitWriter& out_;
};

class Unpacker {
public:
    explicit Unpacker(BitReader& in) : in_(in) {}
    void bits(int32_t& value, int width) { value = static_cast<int32_t>(in_.get(width)); }
    void signedBits(int32_t& value, int width) { value = in_.getSigned(width); }
    void even(int32_t& value, int width) { value = static_cast<int32_t>(in_.get(width) << 1); }

private:
    BitReader& in_;
};

template <typename Io, typename Sweep>
void sweepFields(Io& io, Sweep& sweep) {
    io.signedBits(sweep.level, 17);
    io.bits(sweep.counter, 15);
    io.signedBits(sweep.currentVolume, 16);
}

// 321 bits.
template <typename Io, typename Snapshot>
void globalFields(Io& io, Snapshot& s) {
    io.bits(s.irqFlag, 1);
    io.bits(s.transferMode, 2);
    io.even(s.captureOffset, 9);
    io.bits(s.irqHits, 16);
    io.bits(s.noiseShiftRegister, 32);
    io.bits(s.noiseStepCounter, 32);
    io.even(s.transferAddress, 18);
    sweepFields(io, s.mainLeft);
    sweepFields(io, s.mainRight);
    io.bits(s.reverbPosition, 18);
    io.bits(s.reverbPhase, 1);
    io.bits(s.reverbSendL, 32);
    io.bits(s.reverbSendR, 32);
    io.signedBits(s.reverbOutputL, 16);
    io.signedBits(s.reverbOutputR, 16);
}

// 292 bits a voice.
template <typename Io, typename Voice>
void voiceFields(Io& io, Voice& v) {
    auto& p = v.playback;
    io.bits(p.endFlag, 1);
    io.bits(p.irqMark, 1);
    io.bits(p.phase, 3);
    io.bits(p.envelopeDecreasing, 1);
    io.bits(p.envelopeExponential, 1);
    io.bits(p.envelopeRate, 7);
    io.signedBits(p.envelopeLevel, 18);
    io.bits(p.envelopeCounter, 15);
    io.bits(p.position, 17);
    io.even(p.currentBlock, 15);
    io.bits(p.repeatAddress, 16);
    sweepFields(io, p.left);
    sweepFields(io, p.right);
    io.signedBits(p.outputSample, 18);
    io.signedBits(p.history.s1, 16);
    io.signedBits(p.history.s2, 16);
    auto& d = v.decoded;
    io.bits(d.slots, 2);
    io.bits(d.entryValid, 1);
    io.signedBits(d.decodedFrom.s1, 16);
    io.signedBits(d.decodedFrom.s2, 16);
    io.signedBits(d.slot0, 16);
}

bool inRange(const SweepRunning& s) {
    return s.level >= kLowestLevel && s.level <= kHighestSweepLevel && s.currentVolume >= -kLargestVolume &&
           s.currentVolume <= kLargestVolume;
}

bool inRange(const VoiceSnapshot& v) {
    const VoicePlayback& p = v.playback;
    const DecodedBlockSource& d = v.decoded;
    return p.phase <= kPhaseRelease && p.envelopeLevel >= kLowestLevel && p.envelopeLevel <= kHighestEnvelopeLevel &&
           p.position < Voice::kBlockEnd && inRange(p.left) && inRange(p.right) &&
           p.outputSample >= -kLargestOutput && p.outputSample < kLargestOutput &&
           d.slots <= DecodedBlockSource::kCacheEntry &&
           (d.entryValid == 0 || d.slots == DecodedBlockSource::kCacheEntry);
}

// Fields that the widths alone keep in range are not checked again.
bool inRange(const ChipSnapshot& s, const SPU& replayed) {
    return inRange(s.mainLeft) && inRange(s.mainRight) && s.reverbPosition >= replayed.output.reverb.workAreaBase &&
           std::all_of(std::begin(s.voices), std::end(s.voices), [](const VoiceSnapshot& v) { return inRange(v); });
}

} // namespace

ChipSnapshot takeSnapshot(const SPU& spu) {
    const ChipContext& ctx = spu.ctx;
    const ReverbUnit& reverb = spu.output.reverb;
    ChipSnapshot s;
    s.irqFlag = spu.irqFlag;
    s.transferMode = static_cast<int32_t>(reg::field(spu.control, 4, 2));
    s.captureOffset = spu.captureOffset;
    // Only whether hits are pending matters once the callback runs.
    s.irqHits = std::clamp(spu.irqHits, 0, 0xFFFF);
    s.noiseShiftRegister = ctx.noise.shiftRegister;
    s.noiseStepCounter = ctx.noise.stepCounter;
    s.transferAddress = spu.transferAddress;
    s.mainLeft = sweepRunningOf(spu.output.mainVolumeLeft);
    s.mainRight = sweepRunningOf(spu.output.mainVolumeRight);
    s.reverbPosition = reverb.workAreaPosition;
    s.reverbPhase = reverb.hardware.phase & 1;
    s.reverbSendL = reverb.hardware.previousSendL;
    s.reverbSendR = reverb.hardware.previousSendR;
    s.reverbOutputL = reverb.hardware.outputL;
    s.reverbOutputR = reverb.hardware.outputR;
    for (int n = 0; n < SPU::kVoices; ++n) {
        const Voice& voice = spu.voices[n];
        VoiceSnapshot& v = s.voices[n];
        v.playback = playbackOf(voice);
        v.decoded = decodedBlockSourceOf(voice, ctx);
        const int32_t loop = v.playback.repeatAddress & 0xFFFE;
        if (v.decoded.slots == DecodedBlockSource::kCacheEntry && loop != (v.playback.currentBlock & 0xFFFE)) {
            v.loopEntry = cachedDecodeHistory(ctx, loop);
        }
    }
    s.fifoCount = spu.fifoCount;
    std::copy(spu.fifo, spu.fifo + SPU::kFifoWords, s.fifo);
    return s;
}

void writeSnapshot(const ChipSnapshot& s, uint8_t* record) {
    uint8_t* area = record + Layout::kSnapshot;
    std::memset(area, 0, Layout::kSnapshotBytes);
    BitWriter out(area + kHeaderBytes, kPayloadBytes);
    Packer pack(out);
    globalFields(pack, s);
    for (const VoiceSnapshot& v : s.voices) voiceFields(pack, v);
    // A count beyond the FIFO is written as it is, for the reader to refuse.
    out.put(static_cast<uint32_t>(s.fifoCount), 6);
    for (int i = 0; i < std::min(s.fifoCount, SPU::kFifoWords); ++i) out.put(s.fifo[i], 16);

    // Loop entries only improve on a fresh decode, so they take what room is left.
    const size_t room = 8 * kPayloadBytes - out.bits() - SPU::kVoices;
    uint32_t carried = 0;
    size_t used = 0;
    for (int n = 0; n < SPU::kVoices; ++n) {
        if (!s.voices[n].loopEntry || used + kLoopEntryBits > room) continue;
        carried |= 1u << n;
        used += kLoopEntryBits;
    }
    out.put(carried, SPU::kVoices);
    for (int n = 0; n < SPU::kVoices; ++n) {
        if (!(carried >> n & 1)) continue;
        out.putSigned(s.voices[n].loopEntry->s1, 16);
        out.putSigned(s.voices[n].loopEntry->s2, 16);
    }
    // The fixed fields and a full FIFO always fit; this only guards the widths above.
    if (out.overrun()) {
        std::memset(area, 0, Layout::kSnapshotBytes);
        return;
    }

    const size_t length = (out.bits() + 7) / 8;
    std::memcpy(area, kTag, sizeof kTag);
    putLe16(area + kVersionAt, kVersion);
    putLe16(area + kLengthAt, static_cast<uint16_t>(length));
    putLe32(area + kCrcAt, checksum(area, length, record));
}

std::optional<ChipSnapshot> readSnapshot(const uint8_t* record, const SPU& replayed) {
    const uint8_t* area = record + Layout::kSnapshot;
    if (std::memcmp(area, kTag, sizeof kTag) != 0 || getLe16(area + kVersionAt) != kVersion) return std::nullopt;
    const size_t length = getLe16(area + kLengthAt);
    if (length > kPayloadBytes || getLe32(area + kCrcAt) != checksum(area, length, record)) return std::nullopt;

    BitReader in(area + kHeaderBytes, length);
    Unpacker unpack(in);
    ChipSnapshot s;
    globalFields(unpack, s);
    for (VoiceSnapshot& v : s.voices) voiceFields(unpack, v);
    s.fifoCount = static_cast<int32_t>(in.get(6));
    if (s.fifoCount > SPU::kFifoWords) return std::nullopt;
    for (int i = 0; i < s.fifoCount; ++i) s.fifo[i] = static_cast<uint16_t>(in.get(16));
    const uint32_t carried = in.get(SPU::kVoices);
    for (int n = 0; n < SPU::kVoices; ++n) {
        if (!(carried >> n & 1)) continue;
        const int32_t s1 = in.getSigned(16);
        s.voices[n].loopEntry = AdpcmHistory{s1, in.getSigned(16)};
    }
    if (in.overrun() || !inRange(s, replayed)) return std::nullopt;
    return s;
}

void applySnapshot(SPU& spu, const ChipSnapshot& s) {
    ChipContext& ctx = spu.ctx;
    ReverbUnit& reverb = spu.output.reverb;
    // The cache as the replay left it holds the first blocks of the voices it
    // keyed on, decoded at load time; at the saved moment they may not have been.
    ctx.decodeCache->invalidateAll();

    spu.irqFlag = s.irqFlag;
    spu.control = static_cast<uint16_t>((spu.control & ~reg::kControlTransferMode) | reg::place(s.transferMode, 4, 2));
    spu.captureOffset = s.captureOffset;
    spu.irqHits = s.irqHits;
    ctx.noise.shiftRegister = s.noiseShiftRegister;
    ctx.noise.stepCounter = s.noiseStepCounter;
    spu.transferAddress = s.transferAddress;
    spu.fifoCount = s.fifoCount;
    std::copy(s.fifo, s.fifo + SPU::kFifoWords, spu.fifo);
    setSweepRunning(spu.output.mainVolumeLeft, s.mainLeft);
    setSweepRunning(spu.output.mainVolumeRight, s.mainRight);
    reverb.workAreaPosition = s.reverbPosition;
    reverb.hardware.phase = s.reverbPhase;
    reverb.hardware.previousSendL = s.reverbSendL;
    reverb.hardware.previousSendR = s.reverbSendR;
    reverb.hardware.outputL = s.reverbOutputL;
    reverb.hardware.outputR = s.reverbOutputR;

    for (int n = 0; n < SPU::kVoices; ++n) setPlayback(spu.voices[n], s.voices[n].playback);
    // Loop entries before the current blocks: a current block's slot 0 must stay.
    if (ctx.applied->cacheVagDecode != 0) {
        for (const VoiceSnapshot& v : s.voices) {
            if (v.loopEntry) seedCacheEntry(ctx, v.playback.repeatAddress, *v.loopEntry);
        }
    }
    for (int n = 0; n < SPU::kVoices; ++n) restoreDecodedBlock(spu.voices[n], ctx, s.voices[n].decoded);
}

} // namespace quorvel
