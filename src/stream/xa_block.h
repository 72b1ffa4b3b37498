#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace quorvel {

// One decoded XA block as the host hands it over, and as a save state may
// carry it. The layout is the host's, so it is fixed to the byte.
struct XaBlock {
    static constexpr int32_t kSampleValues = 16384;
    // The PCM of one full XA sector: 4032 mono or 2016 stereo frames. Some
    // hosts pass it as the count, bytes instead of frames.
    static constexpr int32_t kFullSectorBytes = 8064;

    int32_t sampleRate;        // 0: no audio
    int32_t bitsPerSample;     // 4 or 8; not used
    int32_t stereo;            // 1 stereo, 0 mono, -1 no audio
    int32_t sampleCount;       // frames per channel
    uint8_t decoderState[16];  // the host decoder's history; not used
    int16_t samples[kSampleValues];  // interleaved left, right when stereo
};

static_assert(std::is_standard_layout_v<XaBlock>);
static_assert(sizeof(XaBlock) == 32800);
static_assert(offsetof(XaBlock, sampleRate) == 0);
static_assert(offsetof(XaBlock, bitsPerSample) == 4);
static_assert(offsetof(XaBlock, stereo) == 8);
static_assert(offsetof(XaBlock, sampleCount) == 12);
static_assert(offsetof(XaBlock, decoderState) == 16);
static_assert(offsetof(XaBlock, samples) == 32);

} // namespace quorvel
