/*
 * Copies a voice's running state out to plain values and back, and rebuilds its decoded samples
 * from sound RAM instead of carrying them. On the way back the order matters: sound RAM and the
 * registers come first, then setPlayback, then restoreDecodedBlock, which decodes whichever block
 * setPlayback made current. Voices can share decoded samples through the decode cache, so the
 * functions that write a cache entry change what any voice pointing at it reads.
 */
#include "voice/voice_playback.h"

#include "core/applied_settings.h"
#include "core/chip_context.h"
#include "voice/decode_cache.h"
#include "voice/voice.h"
#include "voice/voice_step.h"

namespace quorvel {

namespace {

// Wraps to 16 bits and clears the low bit, as a block is 16 bytes, or two 8-byte units. Address
// 0x1235 becomes block 0x1234, at byte 0x91A0, with cache entry 0x91A.
uint32_t blockOf(int32_t blockAddress) { return static_cast<uint32_t>(blockAddress) & 0xFFFE; }

const uint8_t* blockBytes(const ChipContext& ctx, uint32_t block) { return ctx.soundRam + block * 8; }

} // namespace

SweepRunning sweepRunningOf(const SweepVolume& volume) {
    return {volume.stepper.level, volume.stepper.counter, volume.currentVolume};
}

// Must follow the volume register's write, which would otherwise replace the level or the current
// volume set here. The sweep's direction and rate are left as that write decoded them.
void setSweepRunning(SweepVolume& volume, const SweepRunning& running) {
    volume.stepper.level = running.level;
    volume.stepper.counter = running.counter;
    volume.currentVolume = running.currentVolume;
}

VoicePlayback playbackOf(const Voice& voice) {
    const EnvelopeStep& step = voice.envelope.stepper;
    VoicePlayback p;
    p.position = voice.position;
    p.currentBlock = voice.currentBlock;
    p.repeatAddress = voice.repeatAddress;
    p.endFlag = voice.endFlag;
    p.irqMark = voice.irqMark;
    p.phase = voice.envelope.phase;
    p.envelopeDecreasing = step.decreasing;
    p.envelopeExponential = step.exponential;
    p.envelopeRate = step.rate;
    p.envelopeLevel = step.level;
    p.envelopeCounter = step.counter;
    p.left = sweepRunningOf(voice.volumeLeft);
    p.right = sweepRunningOf(voice.volumeRight);
    p.outputSample = voice.outputSample;
    p.history = {voice.block.s1, voice.block.s2};
    return p;
}

void setPlayback(Voice& voice, const VoicePlayback& p) {
    EnvelopeStep& step = voice.envelope.stepper;
    voice.position = p.position;
    voice.currentBlock = p.currentBlock;
    voice.repeatAddress = p.repeatAddress;
    voice.endFlag = p.endFlag;
    voice.irqMark = static_cast<uint8_t>(p.irqMark);
    voice.envelope.phase = p.phase;
    step.set(p.envelopeDecreasing, p.envelopeExponential, p.envelopeRate);
    step.level = p.envelopeLevel;
    step.counter = p.envelopeCounter;
    setSweepRunning(voice.volumeLeft, p.left);
    setSweepRunning(voice.volumeRight, p.right);
    voice.outputSample = p.outputSample;
    voice.block.s1 = p.history.s1;
    voice.block.s2 = p.history.s2;
}

// Compares the slots pointer with the block's cache entry and the voice's own buffer to learn
// where the samples live, then looks for a history that decodes the RAM bytes to the same samples.
// The search starts at slot 1, because slot 0 is not part of the block.
DecodedBlockSource decodedBlockSourceOf(const Voice& voice, const ChipContext& ctx) {
    const uint32_t block = blockOf(voice.currentBlock);
    const int32_t* slots = voice.block.slots;
    const DecodeCacheEntry& entry = ctx.decodeCache->entry(block / 2);
    const bool inEntry = slots == entry.slots;
    const bool inOwn = slots == voice.block.own;
    const std::optional<AdpcmHistory> found = findDecodeHistory(blockBytes(ctx, block), slots + 1);
    const bool exact = found && (inEntry || inOwn);
    // An active voice goes on without an exact match, since it needs some samples to interpolate;
    // an inactive one returns the default, kNotCarried.
    if (!exact && !isActive(voice)) return {};

    DecodedBlockSource source;
    source.slots = inEntry ? DecodedBlockSource::kCacheEntry : DecodedBlockSource::kOwn;
    // A voice may still be playing from an entry that is no longer marked valid, so the flag is
    // carried apart from the location.
    source.entryValid = inEntry && ctx.decodeCache->valid(block / 2);
    source.slot0 = slots[0];
    source.decodedFrom = exact ? *found : AdpcmHistory{slots[0], slots[0]};
    return source;
}

void restoreDecodedBlock(Voice& voice, ChipContext& ctx, const DecodedBlockSource& source) {
    if (source.slots == DecodedBlockSource::kNotCarried) return;
    const uint32_t block = blockOf(voice.currentBlock);
    const uint8_t* bytes = blockBytes(ctx, block);
    if (source.slots == DecodedBlockSource::kCacheEntry && ctx.applied->cacheVagDecode != 0) {
        DecodeCacheEntry& entry = ctx.decodeCache->entry(block / 2);
        const AdpcmHistory after = decodeAdpcmBlock(bytes, source.decodedFrom, entry.slots + 1);
        // The decode fills the slots from 1 on, so slot 0 has to be put back separately;
        // interpolation at the start of the block reads it.
        entry.slots[0] = source.slot0;
        entry.s1 = after.s1;
        entry.s2 = after.s2;
        ctx.decodeCache->setValid(block / 2, source.entryValid != 0);
        voice.block.slots = entry.slots;
        voice.block.cacheEntry = static_cast<int32_t>(block / 2);
        return;
    }
    // The history this returns is dropped: the voice's s1 and s2 are the ones setPlayback
    // restored.
    decodeAdpcmBlock(bytes, source.decodedFrom, voice.block.own + 1);
    voice.block.own[0] = source.slot0;
    voice.block.slots = voice.block.own;
    voice.block.cacheEntry = -1;
}

std::optional<AdpcmHistory> cachedDecodeHistory(const ChipContext& ctx, int32_t blockAddress) {
    const uint32_t block = blockOf(blockAddress);
    const DecodeCacheEntry& entry = ctx.decodeCache->entry(block / 2);
    if (!ctx.decodeCache->valid(block / 2)) return std::nullopt;
    return findDecodeHistory(blockBytes(ctx, block), entry.slots + 1);
}

// Rewrites the samples, end history and flag of the entry, as restoreDecodedBlock does for a
// cached voice; when both touch the same block, the later call wins.
void seedCacheEntry(ChipContext& ctx, int32_t blockAddress, AdpcmHistory history) {
    const uint32_t block = blockOf(blockAddress);
    DecodeCacheEntry& entry = ctx.decodeCache->entry(block / 2);
    const AdpcmHistory after = decodeAdpcmBlock(blockBytes(ctx, block), history, entry.slots + 1);
    entry.s1 = after.s1;
    entry.s2 = after.s2;
    ctx.decodeCache->setValid(block / 2, true);
}

} // namespace quorvel
