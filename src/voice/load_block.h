#pragma once

namespace quorvel {

class Voice;
struct ChipContext;

// Makes the voice's current block its active decoded block: its own buffer,
// or the DecodeCache entry when CacheVagDecode is on (read at every call).
// Slot 0 receives the last sample of the block being left. keyOn starts the
// decode from cleared history.
void loadBlock(Voice& voice, ChipContext& ctx, bool keyOn);

} // namespace quorvel
