#pragma once
#include <cstdint>

#include "voice/voice.h"

namespace quorvel {

// The frames, counted from 0, in which a voice at a fixed step reaches one
// block end after another: the k-th is the frame whose step takes the
// position to k × 0x1C000 (from where it stands), floor((k × 0x1C000 −
// position − 1) ÷ step). Two divisions to start, then adds.
class BlockEnds {
public:
    BlockEnds(int32_t position, int32_t step)
        : step_(step),
          frame_((Voice::kBlockEnd - position - 1) / step),
          rest_((Voice::kBlockEnd - position - 1) % step),
          whole_(Voice::kBlockEnd / step),
          part_(Voice::kBlockEnd % step) {}

    // The frame of the next block end not yet passed.
    int32_t frame() const { return frame_; }
    void next() {
        frame_ += whole_;
        rest_ += part_;
        if (rest_ >= step_) {
            rest_ -= step_;
            ++frame_;
        }
    }

private:
    int32_t step_;
    int32_t frame_;
    int32_t rest_;
    int32_t whole_;
    int32_t part_;
};

} // namespace quorvel
