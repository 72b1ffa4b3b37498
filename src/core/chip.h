#pragma once

#include "core/applied_settings.h"
#include "core/chip_context.h"
#include "core/spu.h"
#include "voice/decode_cache.h"

namespace quorvel {

// One emulated chip with what it reads while running: the applied settings,
// the decode cache, the context that points at both, and the SPU. Members are
// built in declaration order, so the context is wired before the SPU's
// constructor reads it. Several MiB (the cache, sound RAM, the reverb
// engines): give it static storage or the heap, never a stack.
struct Chip {
    AppliedSettings applied;
    DecodeCache decodeCache;
    ChipContext ctx{.decodeCache = &decodeCache, .applied = &applied};
    SPU spu{ctx};
};

} // namespace quorvel
