#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "stream/stream_buffer.h"
#include "stream/wait_for_room.h"
#include "stream/xa_block.h"

namespace quorvel::test {

// A (left, right) frame as the stream hands it out.
using StreamFrame = std::pair<int16_t, int16_t>;

// Takes every queued frame, as the Mixer would over that many samples.
inline std::vector<StreamFrame> drain(StreamBuffer& stream) {
    std::vector<StreamFrame> frames;
    int16_t l = 0;
    int16_t r = 0;
    while (stream.readFrame(l, r)) frames.emplace_back(l, r);
    return frames;
}

inline void take(StreamBuffer& stream, int frames) {
    int16_t l = 0;
    int16_t r = 0;
    for (int i = 0; i < frames; ++i) ASSERT_TRUE(stream.readFrame(l, r));
}

// A heap block of exactly the host's size, so that the sanitizer sees any
// read past it.
inline std::unique_ptr<XaBlock> makeXaBlock(int32_t rate, int32_t stereo, int32_t count,
                                            int16_t left = 0, int16_t right = 0) {
    auto block = std::make_unique<XaBlock>();
    *block = XaBlock{};
    block->sampleRate = rate;
    block->bitsPerSample = 4;
    block->stereo = stereo;
    block->sampleCount = count;
    const int32_t channels = stereo == 1 ? 2 : 1;
    for (int32_t i = 0; i + channels <= XaBlock::kSampleValues; i += channels) {
        block->samples[i] = left;
        if (channels == 2) block->samples[i + 1] = right;
    }
    return block;
}

// The global lock and clock as the intake sees them. Each yield moves the
// clock by a millisecond and runs `whileReleased`, where a test plays the
// Mixer draining the ring.
class FakeLock final : public IntakeLock {
public:
    void leave() override {
        EXPECT_TRUE(held);
        held = false;
        ++leaves;
    }
    void yield() override {
        EXPECT_FALSE(held);
        clock += 1;
        if (whileReleased) whileReleased();
    }
    void take() override {
        EXPECT_FALSE(held);
        held = true;
    }
    uint32_t nowMs() override { return clock; }

    bool held = true;
    int leaves = 0;
    uint32_t clock = 1000;
    std::function<void()> whileReleased;
};

} // namespace quorvel::test
