#include <gtest/gtest.h>

#include <vector>

#include "stream/stream_buffer.h"
#include "stream_fixtures.h"

namespace quorvel {
namespace {

using test::drain;
using test::StreamFrame;
using test::take;

constexpr int kLeadInFrames = 147;

std::vector<int16_t> constantStereo(int frames, int16_t left, int16_t right) {
    std::vector<int16_t> values;
    for (int i = 0; i < frames; ++i) {
        values.push_back(left);
        values.push_back(right);
    }
    return values;
}

// Writes a block through prepare and write, as the intake does.
bool put(StreamBuffer& stream, const std::vector<int16_t>& values, int32_t rate, int32_t channels,
         bool waitForRoom = false) {
    const auto bytes = static_cast<int32_t>(values.size() * 2);
    if (!stream.prepare(bytes, rate, channels, waitForRoom)) return false;
    stream.write(values.data(), bytes, rate, channels);
    return true;
}

TEST(StreamBuffer, StartsWithoutARingAndReadsSilenceWhenEmpty) {
    StreamBuffer stream;
    EXPECT_EQ(stream.size(), 0);
    EXPECT_EQ(stream.ring(), nullptr);
    int16_t l = 7;
    int16_t r = 7;
    EXPECT_FALSE(stream.readFrame(l, r));
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(stream.readIndex(), 0);
    EXPECT_EQ(stream.writeIndex(), 0);
    EXPECT_EQ(stream.framesTaken(), 0u);
}

TEST(StreamBuffer, RingHoldsTwoBlocksOfTheShape) {
    struct Case {
        int32_t lenBytes, rate, channels, size;
    };
    const Case cases[] = {
        {8064, 37800, 2, 9408},    // XA stereo sector
        {8064, 37800, 1, 18816},   // XA mono sector
        {8064, 18900, 2, 18816},   // half-rate stereo
        {2352, 44100, 2, 2352},    // CD-DA sector
    };
    for (const Case& c : cases) {
        StreamBuffer stream;
        EXPECT_TRUE(stream.prepare(c.lenBytes, c.rate, c.channels, true));
        EXPECT_EQ(stream.size(), c.size) << c.lenBytes << " bytes at " << c.rate << " x" << c.channels;
    }
}

// The first block after start-up: lead-in, the zero frame, then a rise from
// silence; 2016 frames at 37,800 Hz give exactly 2352 frames.
TEST(StreamBuffer, FirstXaBlockFollowsTheLeadInAndRisesFromSilence) {
    StreamBuffer stream;
    ASSERT_TRUE(put(stream, constantStereo(2016, 1000, -1000), 37800, 2, true));
    EXPECT_EQ(stream.size(), 9408);
    EXPECT_EQ(stream.writeIndex(), 4998);
    EXPECT_EQ(stream.phase(), 0);

    const std::vector<StreamFrame> frames = drain(stream);
    ASSERT_EQ(frames.size(), 2499u);
    for (int i = 0; i <= kLeadInFrames; ++i) EXPECT_EQ(frames[i], StreamFrame(0, 0)) << i;
    EXPECT_EQ(frames[148], StreamFrame(857, -857));
    for (size_t i = 149; i < frames.size(); ++i) ASSERT_EQ(frames[i], StreamFrame(1000, -1000)) << i;
}

TEST(StreamBuffer, NextBlockCarriesOnFromThePreviousLastFrame) {
    StreamBuffer stream;
    ASSERT_TRUE(put(stream, constantStereo(2016, 1000, -1000), 37800, 2));
    take(stream, kLeadInFrames + 1);
    ASSERT_TRUE(put(stream, constantStereo(2016, 2000, -2000), 37800, 2, true));
    EXPECT_EQ(stream.writeIndex(), 294);  // 4998 + 4704, wrapped: two values short of the reader
    EXPECT_EQ(stream.fade(), 0);
    EXPECT_EQ(stream.phase(), 0);

    std::vector<StreamFrame> frames = drain(stream);
    ASSERT_EQ(frames.size(), 2351u + 2352u);
    frames.erase(frames.begin(), frames.begin() + 2351);
    // No new lead-in: the second block starts from the first one's last frame.
    EXPECT_EQ(frames[0], StreamFrame(1000, -1000));
    EXPECT_EQ(frames[1], StreamFrame(1000 + 857, -1000 - 857));
    EXPECT_EQ(frames.back(), StreamFrame(2000, -2000));
}

// Once the Mixer has run the ring dry, the next block starts from silence
// again: its lead-in, a zero frame rather than the last block's last frame,
// and phase 0 rather than the fraction 32,000 Hz left over.
TEST(StreamBuffer, BlockAfterAnUnderrunPlaysAsTheFirstBlockDid) {
    std::vector<int16_t> ramp;
    for (int i = 0; i < 2016; ++i) {
        ramp.push_back(static_cast<int16_t>(i * 13 - 9000));
        ramp.push_back(static_cast<int16_t>(7000 - i * 7));
    }
    StreamBuffer fresh;
    ASSERT_TRUE(put(fresh, ramp, 32000, 2));
    const std::vector<StreamFrame> expected = drain(fresh);

    // The second block starts from the first one's last frame.
    StreamBuffer stream;
    ASSERT_TRUE(put(stream, constantStereo(2016, 5000, -5000), 32000, 2));
    take(stream, 2000);
    ASSERT_TRUE(put(stream, constantStereo(2016, 6000, -6000), 32000, 2));
    ASSERT_NE(stream.phase(), 0);
    drain(stream);
    ASSERT_TRUE(put(stream, ramp, 32000, 2));
    EXPECT_EQ(drain(stream), expected);
}

TEST(StreamBuffer, FullRateStereoBlockIsCopiedSampleForSample) {
    StreamBuffer stream;
    std::vector<int16_t> block;
    for (int i = 0; i < 588; ++i) {
        block.push_back(static_cast<int16_t>(i * 50 - 14000));
        block.push_back(static_cast<int16_t>(9000 - i * 31));
    }
    ASSERT_TRUE(put(stream, block, 44100, 2));
    const std::vector<StreamFrame> frames = drain(stream);
    ASSERT_EQ(frames.size(), 147u + 588u);
    EXPECT_EQ(frames[147], StreamFrame(0, 0));
    for (int i = 0; i < 587; ++i) {
        ASSERT_EQ(frames[148 + i], StreamFrame(block[2 * i], block[2 * i + 1])) << i;
    }
    EXPECT_EQ(stream.phase(), 0);
}

TEST(StreamBuffer, MonoFeedsBothChannelsAndInterpolatesBetweenSamples) {
    StreamBuffer stream;
    std::vector<int16_t> block;
    for (int i = 1; i <= 200; ++i) block.push_back(static_cast<int16_t>(i * 1000 % 30000));
    ASSERT_TRUE(put(stream, block, 22050, 1));
    EXPECT_EQ(stream.size(), 1600);
    const std::vector<StreamFrame> frames = drain(stream);
    ASSERT_EQ(frames.size(), 147u + 400u);
    const StreamFrame expected[] = {{0, 0}, {500, 500}, {1000, 1000}, {1500, 1500}, {2000, 2000}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(frames[147 + i], expected[i]) << i;
    EXPECT_EQ(stream.phase(), 0);
}

// A whole 37,800 Hz sector writes exactly half the ring. Admitted with only
// that much free, it would end on the reader and fade over queued audio; so
// it waits for one frame more.
TEST(StreamBuffer, WithTheWaitABlockIsAdmittedOnceItFitsBeforeTheReader) {
    StreamBuffer stream;
    const std::vector<int16_t> block = constantStereo(2016, 1000, -1000);
    ASSERT_TRUE(put(stream, block, 37800, 2, true));  // 2499 of 4704 frames queued
    EXPECT_FALSE(stream.prepare(8064, 37800, 2, true));
    take(stream, 147);  // exactly half the ring free
    EXPECT_FALSE(stream.prepare(8064, 37800, 2, true));
    EXPECT_TRUE(stream.prepare(8064, 37800, 2, false));
    take(stream, 1);
    ASSERT_TRUE(put(stream, block, 37800, 2, true));
    EXPECT_EQ(stream.fade(), 0);
    EXPECT_EQ(stream.writeIndex(), stream.readIndex() - 2);
    EXPECT_EQ(drain(stream).size(), 4703u);
}

// At rates that do not divide evenly a block can write a frame more than
// half the ring, depending on the phase carried in.
TEST(StreamBuffer, AdmissionCountsTheFramesTheBlockWillReallyWrite) {
    StreamBuffer stream;
    const std::vector<int16_t> block = constantStereo(2016, 1000, -1000);
    ASSERT_TRUE(put(stream, block, 32000, 2, true));
    ASSERT_EQ(stream.size(), 5556 * 2);
    for (int round = 0; round < 6; ++round) {
        while (!stream.prepare(8064, 32000, 2, true)) take(stream, 1);
        const int32_t queued = (stream.writeIndex() - stream.readIndex() + stream.size()) % stream.size();
        stream.write(block.data(), 8064, 32000, 2);
        EXPECT_EQ(stream.fade(), 0) << round;
        EXPECT_NE(stream.writeIndex(), stream.readIndex()) << round;
        EXPECT_GT((stream.writeIndex() - stream.readIndex() + stream.size()) % stream.size(), queued) << round;
    }
}

TEST(StreamBuffer, ShapeChangeEmptiesAndReallocatesTheRing) {
    StreamBuffer stream;
    const std::vector<int16_t> xa = constantStereo(2016, 1000, -1000);
    const std::vector<int16_t> cdda = constantStereo(588, 3000, -3000);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(put(stream, xa, 37800, 2));
        EXPECT_EQ(stream.size(), 9408);
        EXPECT_EQ(stream.writeIndex(), 4998);

        // Audio still queued is dropped: the CD-DA sector starts a new, silent ring.
        ASSERT_TRUE(stream.prepare(2352, 44100, 2, true));
        EXPECT_EQ(stream.size(), 2352);
        EXPECT_EQ(stream.readIndex(), 0);
        EXPECT_EQ(stream.writeIndex(), 0);
        for (int32_t i = 0; i < stream.size(); ++i) ASSERT_EQ(stream.ring()[i], 0) << i;
        stream.write(cdda.data(), 2352, 44100, 2);
        EXPECT_EQ(stream.writeIndex(), 294 + 1176);
    }
}

TEST(StreamBuffer, ResetStopsPlaybackAndKeepsTheRing) {
    StreamBuffer stream;
    ASSERT_TRUE(put(stream, constantStereo(2016, 1000, -1000), 37800, 2));
    take(stream, 300);
    stream.cdVolumeLeft = 0x3FFF;
    stream.cdVolumeRight = -0x4000;
    const int16_t* ring = stream.ring();
    stream.reset();
    EXPECT_EQ(stream.cdVolumeLeft, 0);
    EXPECT_EQ(stream.cdVolumeRight, 0);
    EXPECT_EQ(stream.readIndex(), 0);
    EXPECT_EQ(stream.writeIndex(), 0);
    EXPECT_EQ(stream.phase(), 0);
    EXPECT_EQ(stream.fade(), 0);
    EXPECT_EQ(stream.size(), 9408);
    EXPECT_EQ(stream.ring(), ring);
    EXPECT_EQ(stream.ring()[400], 1000);
    int16_t l = 0;
    int16_t r = 0;
    EXPECT_FALSE(stream.readFrame(l, r));
}

// Two CD-DA sectors without reading: the second catches the reader after 441
// frames, blends the 588 oldest queued frames towards the audio 588 frames
// later, and fades on into its last 147 frames.
TEST(StreamBuffer, WriterCatchingTheReaderFadesOverTheOldestAudio) {
    StreamBuffer stream;
    ASSERT_TRUE(put(stream, constantStereo(588, 8000, -8000), 44100, 2));
    ASSERT_EQ(stream.writeIndex(), 1470);
    ASSERT_TRUE(put(stream, constantStereo(588, 2000, -2000), 44100, 2));
    EXPECT_EQ(stream.readIndex(), 0);
    EXPECT_EQ(stream.writeIndex(), 1176 + 294);
    EXPECT_EQ(stream.fade(), 1176 - 294);

    // Worked by hand. Ring of 2352 values; before the catch it held silence
    // at 0..295 (lead-in and the zero frame), the first sector's 8000 at
    // 296..1471 (the second sector's frame 0 repeats it at 1470) and 2000
    // from 1472. The catch blends Q[w] with Q[w + 1176] at fade 2352 - w:
    // weight h = sqrt(fade / 2352) on the old value, g = sqrt(1 - h^2) on
    // the new; from 1176 the sector's own frames (2000) go on fading in.
    // Results truncate toward zero, so the right channel mirrors the left.
    struct Blend {
        int32_t index;
        int16_t left;
    };
    const Blend blends[] = {
        {0, 0},        // fade 2352: h = 1, all old silence
        {294, 2828},   // fade 2058: g = sqrt(1/8); 8000 * 0.35355 = 2828.43 (the old is silence)
        {588, 7928},   // fade 1764: g = 1/2, h = sqrt(3/4); 2000 * 0.5 + 8000 * 0.86603 = 7928.20
        {882, 7549},   // fade 1470: g = sqrt(3/8), h = sqrt(5/8); 1224.74 + 6324.56 = 7549.30
        {1176, 7071},  // fade 1176: g = h = sqrt(1/2); (2000 + 8000) * 0.70711 = 7071.07
    };
    const int16_t* q = stream.ring();
    for (const Blend& b : blends) {
        EXPECT_EQ(q[b.index], b.left) << b.index;
        EXPECT_EQ(q[b.index + 1], -b.left) << b.index;
    }
    EXPECT_EQ(drain(stream).size(), 735u);
}

TEST(StreamBuffer, FadeOfLoudAudioClampsInsteadOfWrapping) {
    StreamBuffer stream;
    const std::vector<int16_t> loud = constantStereo(588, 30000, -30000);
    ASSERT_TRUE(put(stream, loud, 44100, 2));
    ASSERT_TRUE(put(stream, loud, 44100, 2));
    bool clamped = false;
    for (int32_t i = 296; i < 1176; i += 2) {
        ASSERT_GT(stream.ring()[i], 0) << i;
        ASSERT_LT(stream.ring()[i + 1], 0) << i;
        clamped = clamped || (stream.ring()[i] == 32767 && stream.ring()[i + 1] == -32768);
    }
    EXPECT_TRUE(clamped);
}

// A fade left over from a larger ring would weigh the new ring's audio by
// more than one; it ends with the ring it belonged to.
TEST(StreamBuffer, FadeDoesNotOutliveAShapeChange) {
    StreamBuffer stream;
    const std::vector<int16_t> xa = constantStereo(2016, 1000, -1000);
    ASSERT_TRUE(put(stream, xa, 37800, 2));
    ASSERT_TRUE(put(stream, xa, 37800, 2));
    ASSERT_GT(stream.fade(), 1000);

    ASSERT_TRUE(put(stream, constantStereo(250, 3000, -3000), 44100, 2));
    EXPECT_EQ(stream.size(), 1000);
    EXPECT_EQ(stream.fade(), 0);
    const std::vector<StreamFrame> frames = drain(stream);
    ASSERT_EQ(frames.size(), 147u + 250u);
    for (size_t i = 148; i < frames.size(); ++i) ASSERT_EQ(frames[i], StreamFrame(3000, -3000)) << i;
}

TEST(StreamBuffer, RefusedShapesLeaveEverythingAlone) {
    struct Case {
        int32_t lenBytes, rate, channels;
    };
    const Case cases[] = {
        {0, 37800, 2},          {-4, 37800, 2},         {32772, 44100, 2},
        {8064, 0, 2},           {8064, -37800, 2},      {8064, 37800, 0},
        {8064, 37800, 3},       {8066, 37800, 2},       {292, 44100, 2},
        {4, 37800, 1},          {32768, 1, 1},          {32768, 5512, 1},
    };
    const std::vector<int16_t> source(StreamBuffer::kMaxBlockValues + 2, 1234);
    for (const Case& c : cases) {
        StreamBuffer stream;
        ASSERT_TRUE(put(stream, constantStereo(588, 5, 5), 44100, 2));
        EXPECT_FALSE(stream.prepare(c.lenBytes, c.rate, c.channels, false)) << c.lenBytes << " " << c.rate;
        stream.write(source.data(), c.lenBytes, c.rate, c.channels);
        EXPECT_EQ(stream.size(), 2352);
        EXPECT_EQ(stream.writeIndex(), 1470);
    }
}

TEST(StreamBuffer, ExtremeAcceptedBlocksStayInBounds) {
    struct Case {
        int32_t lenBytes, rate, channels, blocks;
    };
    const Case cases[] = {
        {32768, 5513, 1, 1},      // the slowest full mono block under the ring limit
        {32768, 9830400, 1, 3},   // the fastest that still yields 147 values
        {296, 44100, 2, 3},       // the shortest CD-DA block: overruns within itself
    };
    const std::vector<int16_t> source(StreamBuffer::kMaxBlockValues, -777);
    for (const Case& c : cases) {
        StreamBuffer stream;
        ASSERT_TRUE(stream.prepare(c.lenBytes, c.rate, c.channels, false)) << c.rate;
        for (int block = 0; block < c.blocks; ++block) stream.write(source.data(), c.lenBytes, c.rate, c.channels);
        EXPECT_EQ(stream.writeIndex() % 2, 0);
        EXPECT_LT(stream.writeIndex(), stream.size());
        EXPECT_GE(stream.phase(), 0);
        EXPECT_LT(stream.phase(), 44100);
        EXPECT_GT(drain(stream).size(), 0u);
    }
}

} // namespace
} // namespace quorvel
