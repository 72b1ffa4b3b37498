#include "voice/entry_meetings.h"

#include <algorithm>

namespace quorvel {

void EntryMeetings::begin() {
    if (++plan_ == 0) {
        // After 2^32 plans the stamps could repeat: start them over.
        for (Meeting& m : meetings_) m.plan = 0;
        plan_ = 1;
    }
    sharedCount_ = 0;
}

bool EntryMeetings::meet(int32_t entry, int voice, Meeting*& meeting) {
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

bool EntryMeetings::addPlayer(int32_t entry, int voice, bool readsSlot0) {
    Meeting* m = nullptr;
    if (!meet(entry, voice, m)) return false;
    m->startReader |= readsSlot0;
    return true;
}

bool EntryMeetings::addEntering(int32_t entry, int voice, int32_t frame, Source source) {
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

int32_t EntryMeetings::horizon(const DecodeCache& cache, int32_t limit) const {
    for (int i = 0; i < sharedCount_; ++i) {
        const uint32_t entry = shared_[i];
        const Meeting& m = meetings_[entry];
        if (!m.written || m.entering >= limit) continue;
        const DecodeCacheEntry& e = cache.entry(entry);
        // A block decoded on the way ends with samples not known yet.
        const DecodeCacheEntry* from =
            m.source.entry >= 0 ? &cache.entry(static_cast<uint32_t>(m.source.entry)) : nullptr;
        const bool known = !m.mixed && (!from || from->valid);
        const int32_t written = from ? from->slots[28] : m.source.value;
        if (!(e.valid && known && (!m.startReader || written == e.slots[0]))) limit = m.entering;
    }
    return limit;
}

} // namespace quorvel
