#include "voice/block_plan.h"

#include <algorithm>

#include "core/applied_settings.h"
#include "core/chip_constants.h"
#include "core/setting_values.h"
#include "core/spu.h"
#include "voice/block_loop.h"
#include "voice/decode_cache.h"
#include "voice/entry_meetings.h"
#include "voice/block_ends.h"
#include "voice/voice_step.h"

namespace quorvel {

namespace {


// What a block may not touch and what it may not meet.
struct Hazards {
    const uint8_t* soundRam;
    uint32_t reverbWritesFrom;   // byte address; 0x80000 when the reverb writes nothing
    int32_t irqAddress;
    bool deliverable;            // a hit in the block would reach the host
    bool forceFlag7;

    // A block whose flags or samples a voice reads while the Mixer's own
    // stores may be changing them.
    bool written(int32_t block) const {
        const uint32_t at = static_cast<uint32_t>(block) * 8u & 0x7FFF0u;
        return at < kCaptureBytes || at + 15 >= reverbWritesFrom;
    }
};

// How a voice's walk looks at the decode cache entries it may enter, with the
// cache on. Screening asks only whether any entering could change an entry:
// decode it, or write a slot 0 other than the one it holds. Where none can,
// the voices' order does not matter; where one can, every use is recorded.
struct CacheWatch {
    const DecodeCache* cache;
    EntryMeetings* meetings;   // null while screening
    bool changes = false;      // screening found an entering that changes its entry
};

// The first frame of the block in which this voice could read RAM under the
// Mixer's stores or, with a hit deliverable, meet the IRQ address; `limit`
// when none before it. A modulated voice is taken at its fastest. With the
// cache on, an active voice also screens or records the entries it may use.
int32_t voiceHorizon(const Voice& v, int voice, const Hazards& h, CacheWatch* watch, int32_t limit) {
    int32_t block = v.currentBlock;
    int32_t repeat = v.repeatAddress;
    if (h.deliverable && block == h.irqAddress) return 0;
    const bool caching = watch && isActive(v);
    EntryMeetings* meetings = caching ? watch->meetings : nullptr;
    if (meetings && v.block.cacheEntry >= 0 && !meetings->addPlayer(v.block.cacheEntry, voice, v.position < 4096)) {
        return 0;
    }
    // What a block change writes into slot 0: the last sample of the block
    // being left, from a cache entry or the voice's own slots; for
    // screening, that sample itself, if known.
    EntryMeetings::Source left{v.block.cacheEntry, v.block.cacheEntry < 0 ? v.block.slots[28] : 0};
    bool leftKnown = v.block.cacheEntry < 0 || watch == nullptr ||
                     watch->cache->valid(static_cast<uint32_t>(v.block.cacheEntry));
    int32_t leftValue = v.block.slots[28];
    const bool modulated = v.pitchModulation && v.previous;
    const int32_t step = modulated ? Voice::kMaxStep : effectiveStep(v, 0);
    if (step == 0) return limit;
    // Frames count from 0: the block changes in the frame whose step reaches
    // its end.
    for (BlockEnds ends(v.position, step);; ends.next()) {
        const int32_t at = ends.frame();
        if (at >= limit) return limit;
        if (h.written(block)) return at;
        const uint8_t leaving = blockFlags(h.soundRam, block);
        if (h.deliverable && (block + 1 == h.irqAddress || (leaving == 7 && h.forceFlag7 && v.irqMark))) return at;
        if (leaving & kFlagEnd) {
            repeat &= 0xFFFE;
            block = repeat;
        } else {
            block += 2;
        }
        block &= 0xFFFF;
        if (h.written(block)) return at;
        if (blockFlags(h.soundRam, block) & kFlagLoopStart) repeat = block;
        if (h.deliverable && block == h.irqAddress) return at;
        if (meetings) {
            const int32_t entry = block / 2;
            if (!meetings->addEntering(entry, voice, at, left)) return at;
            left = {entry, 0};
        } else if (caching && !watch->changes) {
            const auto entry = static_cast<uint32_t>(block / 2);
            const DecodeCacheEntry& e = watch->cache->entry(entry);
            const bool valid = watch->cache->valid(entry);
            watch->changes = !(valid && leftKnown && leftValue == e.slots[0]);
            leftKnown = valid;
            leftValue = valid ? e.slots[28] : 0;
        }
    }
}

} // namespace

int32_t blockHorizon(const SPU& spu, const IrqDelivery& irq, int32_t frames) {
    const ChipContext& ctx = spu.ctx;
    // Hits counted before this frame, or a callback owed, are delivered at
    // its end.
    if ((irq.pending > 0 && irq.callback) || spu.irqHits != 0 || ctx.voiceIrqHits != 0) return 0;

    const ReverbUnit& reverb = spu.output.reverb;
    const bool reverbWrites = ctx.applied->reverbType == reverb_type::kHardware && reverb.masterEnable;
    const Hazards h{ctx.soundRam,
                    reverbWrites ? static_cast<uint32_t>(reverb.workAreaBase) * 2u : SPU::kRamBytes,
                    ctx.irqAddress,
                    spu.irqFlag == 0 && spu.irqEnable != 0,
                    ctx.applied->forceFlag7 != 0};

    int32_t n = frames;
    if (h.deliverable) {
        // The capture stores meet the IRQ address once every 512 frames.
        const uint32_t irqByte = static_cast<uint32_t>(ctx.irqAddress) * 8u;
        if (irqByte < kCaptureBytes) {
            const uint32_t ahead = ((irqByte & 0x3FFu) - static_cast<uint32_t>(spu.captureOffset)) & 0x3FFu;
            n = std::min(n, static_cast<int32_t>(ahead / 2));
        }
    }
    CacheWatch screen{ctx.decodeCache, nullptr};
    CacheWatch* watch = ctx.applied->cacheVagDecode != 0 ? &screen : nullptr;
    const int32_t unwatched = n;
    for (int v = 0; v < SPU::kVoices && n > 0; ++v) n = voiceHorizon(spu.voices[v], v, h, watch, n);
    if (!screen.changes || n == 0) return n;

    // An entering may change an entry: who else uses it decides.
    EntryMeetings& meetings = *ctx.entryMeetings;
    meetings.begin();
    CacheWatch record{ctx.decodeCache, &meetings};
    n = unwatched;
    for (int v = 0; v < SPU::kVoices && n > 0; ++v) n = voiceHorizon(spu.voices[v], v, h, &record, n);
    if (n > 0) n = meetings.horizon(*ctx.decodeCache, n);
    return n;
}

} // namespace quorvel
