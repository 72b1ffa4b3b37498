#pragma once
#include <cstdint>

#include "voice/adsr_envelope.h"
#include "voice/decoded_block.h"
#include "voice/sweep_volume.h"

namespace quorvel {

struct ChipContext;

class Voice {
public:
    static constexpr int32_t kBlockEnd = 0x1C000;   // 28 samples in 1/4096 steps
    static constexpr int32_t kMaxStep = 0x3FFF;

    Voice() = default;
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;
    virtual ~Voice() = default;

    // One output sample of playback; voices step in order 0..23. Whether the
    // voice was active (judged before the step): only then does its output
    // join the mix.
    bool step(ChipContext& ctx);

    // Register-side events.
    void keyOn(ChipContext& ctx);
    void keyOff();
    // The reset of one voice (SPUinit).
    void reset();

    uint8_t irqMark = 0;
    DecodedBlock block;
    SweepVolume volumeLeft;
    SweepVolume volumeRight;
    AdsrEnvelope envelope;
    int32_t pitch = 0;
    int32_t startAddress = 0;     // 8-byte units
    int32_t repeatAddress = 0;    // 8-byte units
    int32_t pitchModulation = 0;
    int32_t noise = 0;
    int32_t reverb = 0;
    int32_t endFlag = 1;
    int32_t position = 0;         // 1/4096 sample steps within the block
    int32_t currentBlock = 0;     // 8-byte units, always even
    const Voice* previous = nullptr;
    int32_t outputSample = 0;
};

// The voices' part of one output sample: the dry mix and the reverb sends.
struct VoiceSums {
    int32_t dryL = 0;
    int32_t dryR = 0;
    int32_t sendL = 0;
    int32_t sendR = 0;
};

// Steps the voices in order; each active one's output, scaled by its two
// volumes (>> 14), joins the dry sums and, with its reverb flag, the sends.
// Beside Voice::step so that the step is inlined into this loop. Returns the
// sums by value, in registers: read back whole from four separate stores,
// they would stall the load.
VoiceSums stepVoices(Voice* voices, int count, ChipContext& ctx);

} // namespace quorvel
