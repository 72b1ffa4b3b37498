#include "voice/entry_meetings.h"

#include <algorithm>

namespace quorvel {

void EntryMeetings::begin() {
    // The records start unstamped at the first plan (they are not written
    // before: they take memory only once the cache is used), and again
    // after 2^32 plans, when the stamps would repeat.
    if (plan_ == 0 || ++plan_ == 0) {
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
        // A block decoded on the way ends with samples not known yet.
        const bool fromEntry = m.source.entry >= 0;
        const auto from = static_cast<uint32_t>(m.source.entry);
        const bool known = !m.mixed && (!fromEntry || cache.valid(from));
        if (!(cache.valid(entry) && known)) {
            limit = m.entering;
            continue;
        }
        const int32_t written = fromEntry ? cache.entry(from).slots[28] : m.source.value;
        if (m.startReader && written != cache.entry(entry).slots[0]) limit = m.entering;
    }
    return limit;
}

} // namespace quorvel
