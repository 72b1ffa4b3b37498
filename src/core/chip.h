#pragma once

#include "core/applied_settings.h"
#include "core/chip_context.h"
#include "core/spu.h"
#include "voice/decode_cache.h"
#include "voice/decode_memo.h"
#include "voice/entry_meetings.h"

namespace quorvel {

// One emulated chip with what it reads while running: the applied settings,
// the decode cache and memo, the block planner's scratch, the context that
// points at them, and the SPU. Members are
// built in declaration order, so the context is wired before the SPU's
// constructor reads it. Several MiB (the cache, sound RAM, the reverb
// engines): give it static storage or the heap, never a stack.
struct Chip {
    AppliedSettings applied;
    DecodeCache decodeCache;
    DecodeMemo decodeMemo;
    EntryMeetings entryMeetings;
    ChipContext ctx{.decodeCache = &decodeCache,
                    .decodeMemo = &decodeMemo,
                    .entryMeetings = &entryMeetings,
                    .applied = &applied};
    SPU spu{ctx};
};

} // namespace quorvel
