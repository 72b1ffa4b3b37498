#pragma once
#include <cstdint>

namespace quorvel {

// A stretch of frames in which a voice's envelope level, volumes and step
// hold: each frame interpolates (or takes the noise value), scales by the
// level and the two volumes and joins the sums. The samples are one decoded
// block's 29 slots or a line of several blocks end to end (each block's
// slot 0 is the previous one's last sample, so block k's slot i is line
// entry 28 k + i and the position simply runs on).
struct QuietRun {
    static constexpr int32_t kLinePadding = 40;   // readable entries a line has past its last

    const int32_t* slots;    // a block, or a line with kLinePadding entries to spare
    bool line;
    int32_t position;        // of the first frame, 1/4096 entries
    int32_t step;            // 0..0x3FFF
    int32_t level;           // envelope level, 0..0xFFFF
    int32_t volumeL;
    int32_t volumeR;
    const int32_t* noise;    // per frame, for a noise voice; otherwise null
};

struct RunSums {
    int32_t* dryL;
    int32_t* dryR;
    int32_t* sendL;          // null when the voice sends nothing to the reverb
    int32_t* sendR;
};

// Mixes `frames` frames of the run (the arrays start at its first frame)
// and stores each frame's output sample; returns the last one. An AVX2
// kernel where the processor has it, the plain loop elsewhere: the same
// integers either way.
int32_t mixQuietRun(const QuietRun& run, int32_t frames, int32_t* output, const RunSums& sums);
// The plain loop alone, whatever the processor: what the vector kernel must
// equal.
int32_t mixQuietRunPlain(const QuietRun& run, int32_t frames, int32_t* output, const RunSums& sums);

} // namespace quorvel
