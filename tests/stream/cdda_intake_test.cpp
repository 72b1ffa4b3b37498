/*
 * Feeds CD audio blocks into a StreamBuffer through playCddaBlock and checks what comes out, how
 * long the call waits for room, and which byte counts it takes. A frame is two 16-bit samples, so
 * a sector of 2352 bytes holds 588 frames, and the first block on a fresh stream is preceded by
 * 147 silent frames. While the buffer is too full the call lets go of the lock so that the mixer
 * can read; FakeLock counts those releases and can drain the stream during them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "stream/cdda_intake.h"
#include "stream_fixtures.h"

namespace quorvel {
namespace {

using test::drain;
using test::FakeLock;
using test::StreamFrame;

// Left counts up from index * 1000 and right is its negative, so every frame of sectors 1 to 4 is
// unique and a lost, repeated or swapped one shows.
std::vector<int16_t> sector(int index) {
    std::vector<int16_t> values;
    for (int i = 0; i < 588; ++i) {
        values.push_back(static_cast<int16_t>(index * 1000 + i));
        values.push_back(static_cast<int16_t>(-index * 1000 - i));
    }
    return values;
}

TEST(CddaIntake, ConsecutiveSectorsPlayExactlyOneFrameLate) {
    StreamBuffer stream;
    FakeLock lock;
    int32_t wait = 1;
    std::vector<StreamFrame> played;
    std::vector<StreamFrame> fed;
    for (int s = 1; s <= 4; ++s) {
        const std::vector<int16_t> values = sector(s);
        playCddaBlock(stream, values.data(), 2352, wait, lock);
        for (size_t i = 0; i < values.size(); i += 2) fed.emplace_back(values[i], values[i + 1]);
        // Read a sector's worth, less the lead-in, to keep audio queued.
        for (int i = 0; i < (s == 1 ? 147 + 588 - 100 : 588); ++i) {
            int16_t l = 0;
            int16_t r = 0;
            ASSERT_TRUE(stream.readFrame(l, r));
            played.emplace_back(l, r);
        }
    }
    EXPECT_EQ(lock.leaves, 0);
    // This is the byte count of the last block, not the fill level: only 100 frames are still
    // queued.
    EXPECT_EQ(stream.size(), 2352);
    // 148 silent frames come first: the 147 of the lead-in and the one frame of delay.
    for (int i = 0; i <= 147; ++i) ASSERT_EQ(played[i], StreamFrame(0, 0)) << i;
    for (size_t i = 148; i < played.size(); ++i) ASSERT_EQ(played[i], fed[i - 148]) << i;
}

TEST(CddaIntake, ZeroBytesChangeNothing) {
    StreamBuffer stream;
    FakeLock lock;
    int32_t wait = 1;
    const std::vector<int16_t> values = sector(1);
    playCddaBlock(stream, values.data(), 2352, wait, lock);
    playCddaBlock(stream, values.data(), 0, wait, lock);
    // The index counts samples: (147 + 588) * 2 = 1470, unchanged by the empty block.
    EXPECT_EQ(stream.writeIndex(), 1470);
    EXPECT_EQ(drain(stream).size(), 735u);
}

TEST(CddaIntake, WaitsLikeXaUntilTheMixerMakesRoom) {
    StreamBuffer stream;
    FakeLock lock;
    int32_t wait = 1;
    const std::vector<int16_t> values = sector(1);
    playCddaBlock(stream, values.data(), 2352, wait, lock);  // 735 of 1176 frames queued
    // The second block needs 735 + 588 - 1176 = 147 frames gone; at 50 a release that takes three.
    lock.whileReleased = [&] { test::take(stream, 50); };
    playCddaBlock(stream, values.data(), 2352, wait, lock);
    EXPECT_EQ(lock.leaves, 3);  // 147 frames make room for 588
    EXPECT_EQ(stream.fade(), 0);

    // With nobody reading any more the wait must end by itself, after kStallMs further releases,
    // and return with the lock held.
    lock.whileReleased = nullptr;
    playCddaBlock(stream, values.data(), 2352, wait, lock);
    EXPECT_EQ(lock.leaves, 3 + static_cast<int>(DrainWatch::kStallMs));
    EXPECT_TRUE(lock.held);
}

// Each byte count is given a buffer of exactly that many bytes, so the
// sanitizer sees any read past it; `used` is what reaches the ring.
TEST(CddaIntake, BadByteCountsAreRefusedOrClipped) {
    struct Case {
        const char* what;
        int32_t bytes, used;
    };
    const Case cases[] = {
        {"negative", -2352, 0},
        {"lowest", INT_MIN, 0},
        {"odd", 2353, 2352},
        {"half a frame over", 2354, 2352},
        {"three bytes", 3, 0},
        {"shorter than the lead-in", 292, 0},
        {"shortest", 296, 296},
        {"largest", 32768, 32768},
        {"above the staging limit", 40000, 32768},
        {"highest", INT_MAX, 32768},
    };
    for (const Case& c : cases) {
        // INT_MAX bytes cannot be given; twice the limit shows the cut.
        const size_t allocated = c.bytes > 0 ? static_cast<size_t>(c.bytes < 65536 ? c.bytes : 65536) : 0;
        std::vector<uint8_t> bytes(allocated, 0x11);
        StreamBuffer stream;
        FakeLock lock;
        int32_t wait = 1;
        playCddaBlock(stream, reinterpret_cast<const int16_t*>(bytes.data()), c.bytes, wait, lock);
        EXPECT_EQ(usableCddaBytes(reinterpret_cast<const int16_t*>(bytes.data()), c.bytes), c.used) << c.what;
        EXPECT_EQ(stream.size(), c.used) << c.what;
        // For 2352 bytes the index is 294 + 1176 = 1470, where 294 is the lead-in in samples.
        // Blocks no longer than the lead-in's 588 bytes are checked by size alone.
        if (c.used > 588) {
            EXPECT_EQ(stream.writeIndex(), 294 + c.used / 2) << c.what;
        }
    }
}

TEST(CddaIntake, NullSamplesAreRefused) {
    StreamBuffer stream;
    FakeLock lock;
    int32_t wait = 0;
    playCddaBlock(stream, nullptr, 2352, wait, lock);
    EXPECT_EQ(stream.size(), 0);
}

} // namespace
} // namespace quorvel
