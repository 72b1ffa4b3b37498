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
