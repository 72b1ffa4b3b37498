#pragma once

namespace quorvel {

class Voice;
struct ChipContext;

// Points the voice's slots at its current block, decoded: into its own
// buffer, or the DecodeCache entry when CacheVagDecode is on (read at every call).
// Slot 0 receives the last sample of the block being left. keyOn starts the
// decode from cleared history.
void loadBlock(Voice& voice, ChipContext& ctx, bool keyOn);

} // namespace quorvel
