#pragma once
#include <cstdint>

namespace quorvel {

class DecodeCache;
class DecodeMemo;
class EntryMeetings;
struct AppliedSettings;

// The noise generator shared by all noise voices.
struct NoiseGenerator {
    int32_t shiftRegister = 1;   // never reset after load
    int32_t stepCounter = 0;     // never reset after load
    int32_t noiseClock = 16;     // set by the control register write
};

// Values that the chip shares between the register decoding, the decoder and
// the Mixer. The plug-in owns one; tests build their own, so no class keeps
// hidden process-wide state.
struct ChipContext {
    uint8_t* soundRam = nullptr;               // set by the SPU constructor
    int32_t irqAddress = 0;                    // H_SPUirqAddr, 8-byte units; the one copy
    NoiseGenerator noise{};
    DecodeCache* decodeCache = nullptr;        // required
    DecodeMemo* decodeMemo = nullptr;          // required
    EntryMeetings* entryMeetings = nullptr;    // required: the block planner's scratch
    const AppliedSettings* applied = nullptr;  // required
    int32_t voiceIrqHits = 0;                  // voice IRQ conditions in the current sample
};

} // namespace quorvel
