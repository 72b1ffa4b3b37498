#pragma once
#include <cstdint>

namespace quorvel {

class Voice;
struct ChipContext;

// What one voice's run through a block of frames reads and writes.
struct VoiceBlockIo {
    int32_t frames;
    const int32_t* noise;      // the noise value of each frame
    const int32_t* previous;   // the previous voice's output sample in each frame
    int32_t* output;           // this voice's output sample in each frame
    bool outputRead;           // whether anyone reads them: a silent voice leaves them alone otherwise
    int32_t* dryL;             // the sums its volume-scaled output joins
    int32_t* dryR;
    int32_t* sendL;            // with its reverb flag
    int32_t* sendR;
};

// The voice's steps for every frame of the block, as the frame-by-frame
// Mixer would run them. Stretches in which nothing but the position moves
// (the envelope, both volumes and the pitch hold, the block is not left) go
// at once; a silent voice costs only its block changes.
void runVoiceBlock(Voice& v, ChipContext& ctx, const VoiceBlockIo& io);

} // namespace quorvel
