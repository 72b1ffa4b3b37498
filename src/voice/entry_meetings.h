#pragma once
#include <algorithm>
#include <cstdint>

#include "voice/decode_cache.h"

namespace quorvel {

// What the voices may do to the decode cache's entries during one block,
// gathered while the block is planned: a record per entry, stamped with the
// plan it belongs to, so a plan clears nothing and looks closely only at the
// entries that several voices use.
class EntryMeetings {
public:
    virtual ~EntryMeetings() = default;

    // A new plan.
    void begin();

    // The slot 0 a voice entering an entry writes: slot 28 of the cache entry
    // it leaves, or (entry -1) a value read from its own slots.
    struct Source {
        int32_t entry;
        int32_t value;
    };

    // A voice plays the entry from the start; readsSlot0: its position is
    // still before sample 0. Or it may enter the entry from `frame` on.
    // False when too many entries are shared: the block must end here.
    bool addPlayer(int32_t entry, int voice, bool readsSlot0);
    bool addEntering(int32_t entry, int voice, int32_t frame, Source source);

    // Voice by voice is the chip's order only where no two voices meet in an
    // entry: an entry that several voices use must be decoded already, and
    // every voice entering it must write the same slot 0, the one already
    // there if a voice may still read it from the start. Otherwise the block
    // ends before the first entering of that entry, which then goes frame by
    // frame. The block's new limit.
    int32_t horizon(const DecodeCache& cache, int32_t limit) const;

private:
    static constexpr int kMaxShared = 512;

    struct Meeting {
        uint32_t plan;            // the plan this record belongs to
        Source source;            // what the first voice entering it writes
        int16_t entering;         // the first frame one may enter it; kNobody
        int8_t firstVoice;
        bool shared : 1;
        bool startReader : 1;
        bool mixed : 1;           // voices entering it write from different sources
        bool written : 1;
    };
    // The record of this plan for the entry; false when too many are shared.
    bool meet(int32_t entry, int voice, Meeting*& meeting);
    static constexpr int16_t kNobody = 0x7FFF;

    Meeting meetings_[DecodeCache::kEntries];
    uint32_t plan_ = 0;
    uint16_t shared_[kMaxShared] = {};
    int sharedCount_ = 0;
};

// Inline: the planner calls them at every block change of every voice.
inline bool EntryMeetings::meet(int32_t entry, int voice, Meeting*& meeting) {
    Meeting& m = meetings_[static_cast<uint32_t>(entry) & (DecodeCache::kEntries - 1)];
    meeting = &m;
    if (m.plan != plan_) {
        m.plan = plan_;
        m.entering = kNobody;
        m.firstVoice = static_cast<int8_t>(voice);
        m.shared = false;
        m.startReader = false;
        m.mixed = false;
        m.written = false;
    } else if (!m.shared && voice != m.firstVoice) {
        if (sharedCount_ == kMaxShared) return false;
        m.shared = true;
        shared_[sharedCount_++] = static_cast<uint16_t>(entry);
    }
    return true;
}

inline bool EntryMeetings::addPlayer(int32_t entry, int voice, bool readsSlot0) {
    Meeting* m = nullptr;
    if (!meet(entry, voice, m)) return false;
    m->startReader |= readsSlot0;
    return true;
}

inline bool EntryMeetings::addEntering(int32_t entry, int voice, int32_t frame, Source source) {
    Meeting* m = nullptr;
    if (!meet(entry, voice, m)) return false;
    m->entering = std::min<int16_t>(m->entering, static_cast<int16_t>(frame));
    if (!m->written) {
        m->source = source;
        m->written = true;
    } else if (source.entry != m->source.entry || (source.entry < 0 && source.value != m->source.value)) {
        m->mixed = true;
    }
    return true;
}

} // namespace quorvel
