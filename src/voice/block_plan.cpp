#include "voice/block_plan.h"

#include <algorithm>

#include "core/applied_settings.h"
#include "core/setting_values.h"
#include "core/spu.h"
#include "voice/block_loop.h"
#include "voice/decode_cache.h"
#include "voice/step_divider.h"
#include "voice/voice_step.h"

namespace quorvel {

namespace {

constexpr uint32_t kCaptureBytes = 0x1000;   // the four capture buffers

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

// What the voices may do to the decode cache entries during the block,
// gathered entry by entry.
class Meetings {
public:
    Meetings() { std::fill(std::begin(keys_), std::end(keys_), -1); }

    // A voice plays the entry from the start (frame -1; readsSlot0: its
    // position is still before sample 0) or may enter it from `frame` on,
    // writing `value` (the last sample of the block it leaves, if known)
    // into slot 0. False when the table is full: the block must end here.
    bool add(int32_t entry, int voice, int32_t frame, bool known, int32_t value, bool readsSlot0) {
        if (used_ == kMaxEntries) return false;
        uint32_t slot = static_cast<uint32_t>(entry) * 2654435761u >> (32 - kSlotBits);
        while (keys_[slot] != entry && keys_[slot] != -1) slot = (slot + 1) & (kSlots - 1);
        Meeting& m = meetings_[slot];
        if (keys_[slot] == -1) {
            keys_[slot] = entry;
            slots_[used_++] = static_cast<uint16_t>(slot);
            m = Meeting{0, kNone, static_cast<int8_t>(voice), false, false, true, false};
        }
        m.shared |= voice != m.firstVoice;
        if (frame < 0) {
            m.startReader |= readsSlot0;
            return true;
        }
        m.entering = std::min<int16_t>(m.entering, static_cast<int16_t>(frame));
        m.agree &= known && (!m.written || value == m.value);
        m.written = true;
        m.value = value;
        return true;
    }

    // Voice by voice is the chip's order only where no two voices meet in an
    // entry: an entry that several voices use must be decoded already, and
    // every voice entering it must write the same slot 0, the one already
    // there if a voice may still read it from the start. Otherwise the block
    // ends before the first entering of that entry, which then goes frame by
    // frame. The block's new limit.
    int32_t horizon(const DecodeCache& cache, int32_t limit) const {
        for (int i = 0; i < used_; ++i) {
            const uint32_t slot = slots_[i];
            const Meeting& m = meetings_[slot];
            if (!m.shared || !m.written || m.entering >= limit) continue;
            const DecodeCacheEntry& e = cache.entry(static_cast<uint32_t>(keys_[slot]));
            const bool agree = e.valid && m.agree && (!m.startReader || m.value == e.slots[0]);
            if (!agree) limit = m.entering;
        }
        return limit;
    }

private:
    static constexpr int16_t kNone = 0x7FFF;   // beyond any block
    static constexpr int kSlotBits = 10;
    static constexpr int kSlots = 1 << kSlotBits;
    static constexpr int kMaxEntries = kSlots / 2;

    struct Meeting {
        int32_t value;
        int16_t entering;   // kNone: nobody enters it
        int8_t firstVoice;
        bool shared : 1;
        bool startReader : 1;
        bool agree : 1;
        bool written : 1;
    };
    int32_t keys_[kSlots];
    Meeting meetings_[kSlots];
    uint16_t slots_[kMaxEntries];
    int used_ = 0;
};

// The first frame of the block in which this voice could read RAM under the
// Mixer's stores or, with a hit deliverable, meet the IRQ address; `limit`
// when none before it. A modulated voice is taken at its fastest. With the
// cache on, an active voice also lists the entries it may use.
int32_t voiceHorizon(const Voice& v, int voice, const Hazards& h, const DecodeCache* cache, Meetings* meetings,
                     int32_t limit) {
    int32_t block = v.currentBlock;
    int32_t repeat = v.repeatAddress;
    if (h.deliverable && block == h.irqAddress) return 0;
    const bool caching = meetings && isActive(v);
    if (caching && v.block.cacheEntry >= 0 &&
        !meetings->add(v.block.cacheEntry, voice, -1, true, 0, v.position < 4096)) {
        return 0;
    }
    bool known = true;                 // the value a block change writes
    int32_t value = v.block.slots[28];
    const bool modulated = v.pitchModulation && v.previous;
    const int32_t step = modulated ? Voice::kMaxStep : effectiveStep(v, 0);
    if (step == 0) return limit;
    const StepDivider divider(step);
    // Frames count from 0: the block changes in the frame whose step reaches
    // its end.
    for (int64_t distance = Voice::kBlockEnd - v.position;; distance += Voice::kBlockEnd) {
        const int32_t at = divider.quotient(distance - 1);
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
        if (caching) {
            const int32_t entry = block / 2;
            if (!meetings->add(entry, voice, at, known, value, false)) return at;
            const DecodeCacheEntry& e = cache->entry(static_cast<uint32_t>(entry));
            // An entry decoded on the way ends with samples not known yet.
            known = e.valid;
            value = e.slots[28];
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
    const DecodeCache* cache = ctx.applied->cacheVagDecode != 0 ? ctx.decodeCache : nullptr;
    if (!cache) {
        for (int v = 0; v < SPU::kVoices && n > 0; ++v) n = voiceHorizon(spu.voices[v], v, h, nullptr, nullptr, n);
        return n;
    }
    Meetings meetings;
    for (int v = 0; v < SPU::kVoices && n > 0; ++v) n = voiceHorizon(spu.voices[v], v, h, cache, &meetings, n);
    if (n > 0) n = meetings.horizon(*cache, n);
    return n;
}

} // namespace quorvel
