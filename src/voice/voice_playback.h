#pragma once
#include <cstdint>
#include <optional>

#include "voice/adpcm.h"

// A voice's running state as plain values, apart from what its registers
// decode to (pitch, start address, ADSR words, volume registers, flags): what
// a save state must carry for the voice to go on from the saved moment. Read
// and written only through these functions, so the voice's layout can change
// beneath them.
namespace quorvel {

class Voice;
class SweepVolume;
struct ChipContext;

// What a volume sweep has moved since its register was written.
struct SweepRunning {
    int32_t level = 0;          // the stepper's level
    int32_t counter = 0;        // the stepper's 15-bit counter
    int32_t currentVolume = 0;  // what the Mixer applies

    bool operator==(const SweepRunning&) const = default;
};
SweepRunning sweepRunningOf(const SweepVolume& volume);
void setSweepRunning(SweepVolume& volume, const SweepRunning& running);

struct VoicePlayback {
    int32_t position = 0;
    int32_t currentBlock = 0;    // 8-byte units, even
    int32_t repeatAddress = 0;
    int32_t endFlag = 0;
    int32_t irqMark = 0;
    // The envelope's phase and its stepper, which the ADSR words alone do not fix.
    int32_t phase = 0;
    int32_t envelopeDecreasing = 0;
    int32_t envelopeExponential = 0;
    int32_t envelopeRate = 0;
    int32_t envelopeLevel = 0;
    int32_t envelopeCounter = 0;
    SweepRunning left;
    SweepRunning right;
    int32_t outputSample = 0;    // read by the next voice's modulation and the capture
    AdpcmHistory history;        // carried into the next block's decode

    bool operator==(const VoicePlayback&) const = default;
};
VoicePlayback playbackOf(const Voice& voice);
// Everything but the decoded samples (restoreDecodedBlock puts those back).
void setPlayback(Voice& voice, const VoicePlayback& playback);

// How the samples a voice interpolates can be decoded again from sound RAM:
// its current block, from the history found for it, into its own slots or
// the cache entry of the block.
struct DecodedBlockSource {
    static constexpr int32_t kNotCarried = 0;
    static constexpr int32_t kOwn = 1;
    static constexpr int32_t kCacheEntry = 2;
    int32_t slots = kNotCarried;
    int32_t entryValid = 0;      // the cache entry's flag, for kCacheEntry
    AdpcmHistory decodedFrom;
    int32_t slot0 = 0;           // the sample before the block

    bool operator==(const DecodedBlockSource&) const = default;
};
// A sounding voice's block is always carried: decoded from the history found
// for it, or, when its RAM changed after the decode, from slot 0 (the sample
// before the block, standing in for both history values). A silent voice's
// block is carried only when it still decodes exactly.
DecodedBlockSource decodedBlockSourceOf(const Voice& voice, const ChipContext& ctx);
// Decodes the voice's current block from RAM as described. The cache entry is
// used only while CacheVagDecode is on; otherwise the voice's own slots.
void restoreDecodedBlock(Voice& voice, ChipContext& ctx, const DecodedBlockSource& source);

// The history that a valid cache entry of this block was decoded from, if it
// still decodes from RAM exactly: a looping voice under CacheVagDecode replays
// its loop's first decode, not a fresh one.
std::optional<AdpcmHistory> cachedDecodeHistory(const ChipContext& ctx, int32_t block);
// Makes the entry of this block a valid decode from that history; its slot 0
// is left to the next voice that enters it.
void seedCacheEntry(ChipContext& ctx, int32_t block, AdpcmHistory history);

} // namespace quorvel
