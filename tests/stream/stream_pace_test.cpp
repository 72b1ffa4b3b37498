// The elastic stream ring against a host that runs off real time: a fake host
// delivers CD audio at a speed of its own, in a video frame's bursts, while
// the Mixer takes one frame per output sample at real time, as the plug-in's
// own clock does. What comes out is measured frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "stream/stream_buffer.h"
#include "stream/stream_pace.h"

namespace quorvel {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kRate = 44100;
constexpr double kToneHz = 1000.0;

// The source frame's index folded into a triangle of 16,384 up and down:
// it moves by one per frame, also where it turns.
int32_t triangle(int64_t index) {
    const auto phase = static_cast<int32_t>(index % 32768);
    return phase < 16384 ? phase : 32768 - phase;
}

// The host's audio: left a steady tone, right the source frame's index as a
// triangle, so that what the ring plays can be traced back to where it came
// from: it moves by about the rate per output frame, and any stale or
// skipped audio shows as a step out of line.
struct Source {
    int32_t rate;
    int32_t channels;
    int32_t framesPerBlock;
    int64_t next = 0;   // source frames handed out

    std::vector<int16_t> block() {
        std::vector<int16_t> values;
        for (int32_t i = 0; i < framesPerBlock; ++i, ++next) {
            const double t = static_cast<double>(next) / rate;
            values.push_back(static_cast<int16_t>(std::lround(8000 * std::sin(2 * kPi * kToneHz * t))));
            if (channels == 2) values.push_back(static_cast<int16_t>(100 + triangle(next)));
        }
        return values;
    }
};

struct Outcome {
    int gaps = 0;           // silent runs of 1 ms or more once the stream plays
    int outOfLine = 0;      // index steps that are no plain step forward
    int notOneFrame = 0;    // index steps other than one source frame
    bool overran = false;   // the writer caught the reader
    double toneDeviation = 0;   // of the last 10 s, relative
    double lowestRatio = 1, highestRatio = 1;
    bool ratioAlwaysOne = true;
};

struct HostCase {
    const char* name;
    double speed;       // emulated time per real second
    bool hostWaits;     // the XA wait: a host that finds no room stalls
};

// 30 s of a CD-DA stream (588-frame sectors at 44,100 Hz, stereo) delivered
// by a host at `speed` in bursts of 1/59 s, read at real time.
Outcome play(const HostCase& c, int32_t seconds = 30) {
    StreamBuffer stream;
    stream.setConsumer(StreamBuffer::Consumer::kFreeRunning, 1.0);
    Source source{kRate, 2, 588};
    const int32_t blockBytes = source.framesPerBlock * 4;
    Outcome out;
    double owed = 0;   // source frames the host's emulation has made due
    bool started = false;
    int32_t silentRun = 0;
    int32_t lastIndex = -1;
    std::vector<double> tone;
    const int64_t total = int64_t{seconds} * kRate;
    const double burstEvery = kRate / 59.0;
    double nextBurst = 0;
    for (int64_t frame = 0; frame < total; ++frame) {
        if (frame >= nextBurst) {
            nextBurst += burstEvery;
            owed += c.speed * burstEvery;
            while (owed >= source.framesPerBlock) {
                if (!stream.prepare(blockBytes, kRate, 2, c.hostWaits)) break;   // stalls until the next frame
                const std::vector<int16_t> values = source.block();
                stream.write(values.data(), blockBytes, kRate, 2);
                owed -= source.framesPerBlock;
            }
            if (c.hostWaits && owed > source.framesPerBlock) owed = source.framesPerBlock;
        }
        int16_t left = 0;
        int16_t right = 0;
        const bool took = stream.readFrame(left, right);
        out.overran |= stream.fade() > 0;
        const double ratio = stream.readRatio();
        out.lowestRatio = std::min(out.lowestRatio, ratio);
        out.highestRatio = std::max(out.highestRatio, ratio);
        out.ratioAlwaysOne &= ratio == 1.0;
        if (!started) {
            if (!took || right == 0) continue;
            started = true;
        }
        silentRun = (left == 0 && right == 0) ? silentRun + 1 : 0;
        if (silentRun == 44) ++out.gaps;
        if (right != 0) {
            if (lastIndex >= 0 && std::abs(right - lastIndex) > 2) ++out.outOfLine;
            if (lastIndex >= 0 && std::abs(right - lastIndex) != 1) ++out.notOneFrame;
            lastIndex = right;
        }
        if (frame >= total - 10 * kRate) tone.push_back(left);
    }
    // The tone's frequency from its zero crossings over the last 10 s.
    int crossings = 0;
    double first = -1, last = -1;
    for (size_t i = 1; i < tone.size(); ++i) {
        if ((tone[i - 1] < 0) != (tone[i] < 0)) {
            const double at = static_cast<double>(i - 1) + tone[i - 1] / (tone[i - 1] - tone[i]);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    const double hz = (crossings - 1) / 2.0 / ((last - first) / kRate);
    out.toneDeviation = hz / kToneHz - 1;
    return out;
}

class HostSpeed : public testing::TestWithParam<HostCase> {};

// No gap, nothing stale or skipped, no overrun; the tone plays as fast as the
// host delivers it (it cannot do otherwise without gaps), to within 0.2 %.
TEST_P(HostSpeed, CdAudioPlaysWithoutGapsAtTheHostsRate) {
    const HostCase c = GetParam();
    const Outcome out = play(c);
    EXPECT_EQ(out.gaps, 0);
    EXPECT_EQ(out.outOfLine, 0);
    EXPECT_FALSE(out.overran);
    const double forced = (c.hostWaits ? std::min(c.speed, 1.0) : c.speed) - 1;
    EXPECT_NEAR(out.toneDeviation, forced, 0.002) << "lowest rate " << out.lowestRatio << ", highest "
                                                  << out.highestRatio;
    EXPECT_GE(out.lowestRatio, StreamPace::kLowest);
    EXPECT_LE(out.highestRatio, StreamPace::kHighest);
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, HostSpeed,
    testing::Values(HostCase{"Slow95", 0.95, false}, HostCase{"NtscInPcsxr", 0.984, false},
                    HostCase{"RealTime", 1.0, false}, HostCase{"Fast105", 1.05, false},
                    HostCase{"PalInPcsxr", 1.18, false}, HostCase{"PalInPcsxrWithTheWait", 1.18, true}),
    [](const testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

// Delivery that keeps up leaves the rate at exactly 1: the elastic ring then
// plays every frame of the host's as it came, only later.
TEST(StreamPaceRing, DeliveryThatKeepsUpIsReadFrameForFrame) {
    for (const HostCase& c : {HostCase{"RealTime", 1.0, false}, HostCase{"Throttled", 1.18, true}}) {
        const Outcome out = play(c, 10);
        EXPECT_TRUE(out.ratioAlwaysOne) << c.name << ": " << out.lowestRatio << " .. " << out.highestRatio;
        EXPECT_EQ(out.notOneFrame, 0) << c.name;
    }
}

// A stream shorter than the slack a free-running ring waits for still plays,
// all of it, soon after it came.
TEST(StreamPaceRing, StreamShorterThanTheSlackPlaysWhole) {
    StreamBuffer stream;
    stream.setConsumer(StreamBuffer::Consumer::kFreeRunning, 1.0);
    Source source{37800, 1, 4032};
    const std::vector<int16_t> block = source.block();
    ASSERT_TRUE(stream.prepare(8064, 37800, 1, false));
    stream.write(block.data(), 8064, 37800, 1);
    int played = 0;
    int frames = 0;
    for (; frames < kRate && played < 147 + 4704; ++frames) {
        int16_t l = 0;
        int16_t r = 0;
        played += stream.readFrame(l, r);
    }
    EXPECT_EQ(played, 147 + 4704);   // the lead-in and the block
    EXPECT_LT(frames, kRate / 2);
}

// The host's clock with a trimmed rate: the ring reads at the rate the Mixer
// says it takes frames at, and a host that delivers at that rate keeps the
// queue where it was, with no slack to start with.
TEST(StreamPaceRing, LockedRingReadsAtTheMixersRate) {
    StreamBuffer stream;
    const double expected = 1 / 1.016;   // the output runs 1.6 % ahead of the host
    stream.setConsumer(StreamBuffer::Consumer::kLocked, expected);
    Source source{kRate, 2, 588};
    double owed = 0;
    int32_t lowest = 1 << 30, highest = 0;
    bool started = false;
    for (int64_t frame = 0; frame < 20 * kRate; ++frame) {
        owed += expected;
        if (owed >= 588) {
            owed -= 588;
            ASSERT_TRUE(stream.prepare(2352, kRate, 2, false));
            const std::vector<int16_t> values = source.block();
            stream.write(values.data(), 2352, kRate, 2);
        }
        int16_t l = 0;
        int16_t r = 0;
        started |= stream.readFrame(l, r);
        if (started && frame > kRate) {
            lowest = std::min(lowest, stream.queuedFrames());
            highest = std::max(highest, stream.queuedFrames());
        }
    }
    EXPECT_TRUE(started);
    EXPECT_DOUBLE_EQ(stream.readRatio(), expected);
    EXPECT_GE(lowest, 0);
    EXPECT_LE(highest, 588 + 147 + 2);   // a sector and the lead-in, as a plain ring holds
}

} // namespace
} // namespace quorvel
