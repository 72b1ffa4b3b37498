// The Mixer with a host that runs off real time, as pcsxr does (its frame
// limiter holds 59 frames a second: 98.4 % of real time with NTSC timing,
// 118 % with PAL). A fake host emulates in video-frame bursts: it drives the
// clock through advance (or leaves it to the thread clock's ticks) and
// delivers CD-DA sectors in its own time; a fake device plays a callback's
// frames at a time at real time, as SDL does. What the device played is
// measured: gaps, stale or skipped audio, the voice's pitch and the rate the
// CD audio came out at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adpcm/adpcm_encoder.h"
#include "core/registers.h"
#include "core/setting_values.h"
#include "output/sound_ring_buffer.h"
#include "stream/cdda_intake.h"
#include "stream/stream_fixtures.h"
#include "support/fake_time.h"
#include "support/test_chip.h"
#include "voice/mixer.h"

namespace quorvel::test {
namespace {

using namespace reg;

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kRate = 44100;
constexpr uint32_t kBufferFrames = 16384;
constexpr uint32_t kCallbackFrames = 2048;   // SDL's callback
constexpr double kHostFps = 59.0;
constexpr int32_t kAsyncCycles = 49358;      // pcsxr's SPUasync step (NTSC)
constexpr double kSectorCycles = 33868800.0 / 75;
constexpr int kSineCycle = 56;
constexpr uint16_t kVoicePitch = 0x0C00;
constexpr uint32_t kSineAddress = 0x1000;
constexpr uint32_t kCdStartMs = 1500;

// Plays its ring buffer a callback at a time and keeps what it played.
struct PlayingDevice final : SoundDevice {
    explicit PlayingDevice(TimeServices& time) : time(time) {}
    bool open() override { return true; }
    bool close() override { return true; }
    bool start() override {
        bufferFrames = kBufferFrames;
        ring = std::make_unique<SoundRingBuffer>(kBufferFrames, time);
        ring->clockFromTime = false;
        return true;
    }
    bool stop() override { return true; }
    uint32_t playPosition() override { return ring->position(); }
    Frame* lockRegion(uint32_t startFrame, uint32_t frameCount) override { return ring->lockRegion(startFrame, frameCount); }
    void commitRegion() override { ring->commit(); }
    void callback() {
        const Frame* f = ring->consume(kCallbackFrames);
        played.insert(played.end(), f, f + kCallbackFrames);
    }

    TimeServices& time;
    std::unique_ptr<SoundRingBuffer> ring;
    std::vector<Frame> played;
};

struct NoDevices final : SoundDeviceFactory {
    SoundDevice* create(int32_t, void*) override { return nullptr; }
};

// The host's SPUasync calls, or the plug-in's thread clock with the XA wait
// on (WaitForXABufferIsFree's default) or off.
enum class Clock { Host, Thread, ThreadNoWait };

struct OffSpeedCase {
    const char* name;
    Clock clock;
    int32_t asyncMode;
    double speed;   // emulated time per real second
};

struct Outcome {
    int voiceGaps = 0, cdGaps = 0;   // silent runs of 1 ms or more while it should sound
    int cdOutOfLine = 0;             // CD frames that do not follow the one before
    int voiceBreaks = 0;             // zero crossings of the voice out of place
    double voicePitch = 0;           // relative deviation over the last 5 s
    double cdRate = 0;               // source frames per output frame over the last 5 s
    double cdRateLowest = 0, cdRateHighest = 0;   // over seconds of it
    bool nominalThroughout = true;   // cycles became samples at 1/768 all along
    bool elasticEver = false;
};

// The source frame's index folded into a triangle: it moves by one a frame.
int16_t triangle(int64_t index) {
    const auto phase = static_cast<int32_t>(index % 32768);
    return static_cast<int16_t>(100 + (phase < 16384 ? phase : 32768 - phase));
}

class OffSpeedHost {
public:
    explicit OffSpeedHost(const OffSpeedCase& c) : c_(c) {
        chip_.applied.asyncMode = c.asyncMode;
        mixer_.device = &device_;
        lock_.whileReleased = [this] { step(); };
    }
    ~OffSpeedHost() { mixer_.device = nullptr; }

    size_t sleeps() const { return time_.sleeps().size(); }
    Outcome run(double seconds) {
        setUpProgram();
        mixer_.start();
        const auto totalMs = static_cast<uint32_t>(seconds * 1000);
        // pcsxr's frames come when its limiter lets them: a few milliseconds
        // early or late, and now and then one late enough that the next
        // follows at once. A host held back longer does not catch up.
        uint32_t random = 12345;
        auto jitter = [&random] {
            random = random * 1664525u + 1013904223u;
            return static_cast<double>(random >> 8) / (1u << 24);
        };
        double frameMs = 0;
        double nextBurstMs = 0;
        while (time_.now < totalMs) {
            if (time_.now >= nextBurstMs) {
                burst();
                frameMs = std::max(frameMs + 1000.0 / kHostFps, static_cast<double>(time_.now) - 1000.0 / kHostFps);
                const double late = jitter() < 0.03 ? 1000.0 / kHostFps : 6 * (jitter() - 0.5);
                nextBurstMs = std::max(frameMs + late, static_cast<double>(time_.now));
            }
            step();
        }
        return measure();
    }

private:
    void write(uint32_t offset, uint16_t value) { chip_.write(address(offset), value); }

    // A looped sine on voice 0, left only; the CD audio on the right only.
    void setUpProgram() {
        std::vector<int16_t> sine(kSineCycle * 8);
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = static_cast<int16_t>(std::lround(12000 * std::sin(2 * kPi * static_cast<double>(i) / kSineCycle)));
        const std::vector<uint8_t> adpcm = adpcm::encode(sine, adpcm::Looping{0});
        for (size_t i = 0; i + 1 < adpcm.size(); i += 2)
            chip_.setRamWord(kSineAddress + static_cast<uint32_t>(i), static_cast<uint16_t>(adpcm[i] | adpcm[i + 1] << 8));
        write(H_SPUctrl, kControlEnable | kControlUnmute);
        write(kMainVolumeLeft, 0x3FFF);
        write(kMainVolumeRight, 0x3FFF);
        write(kCdVolumeLeft, 0);
        write(kCdVolumeRight, 0x7FFF);
        chip_.write(voiceAddress(0, kVolumeLeft), 0x3000);
        chip_.write(voiceAddress(0, kVolumeRight), 0);
        chip_.write(voiceAddress(0, kPitch), kVoicePitch);
        chip_.write(voiceAddress(0, kStartAddress), ramUnits(kSineAddress));
        chip_.write(voiceAddress(0, kAdsr1), adsr1(false, 0x10, 0, 15));
        chip_.write(voiceAddress(0, kAdsr2), adsr2(false, false, kSustainHold, false, 0));
        write(kKeyOnLow, 1);
    }

    // One millisecond of real time: the device's callbacks, the thread clock.
    void step() {
        time_.now = time_.now + 1;
        while (playedUntil_ + kCallbackFrames <= static_cast<double>(time_.now) * kRate / 1000) {
            device_.callback();
            playedUntil_ += kCallbackFrames;
        }
        if (c_.clock != Clock::Host) mixer_.tick();
        watch();
    }

    // One video frame of emulation, all at once: the SPUasync calls and the
    // CD sectors that fall due in it. A pacing sleep holds the host back.
    void burst() {
        owed_ += c_.speed * 33868800.0 / kHostFps;
        while (owed_ >= kAsyncCycles) {
            owed_ -= kAsyncCycles;
            emulated_ += kAsyncCycles;
            if (c_.clock == Clock::Host) {
                const size_t slept = time_.sleeps().size();
                mixer_.advance(kAsyncCycles, 0);
                watch();
                const std::vector<uint32_t> sleeps = time_.sleeps();
                for (size_t i = slept; i < sleeps.size(); ++i)
                    for (uint32_t ms = 0; ms < sleeps[i]; ++ms) step();
            }
            // The CD plays once the output has run for a while, as a game's would.
            while (emulated_ >= nextSector_) {
                nextSector_ += kSectorCycles;
                if (time_.now >= kCdStartMs) deliverSector();
            }
        }
    }

    void deliverSector() {
        std::vector<int16_t> values;
        for (int i = 0; i < 588; ++i, ++sourceFrames_) {
            values.push_back(0);
            values.push_back(triangle(sourceFrames_));
        }
        const int32_t wait = c_.clock == Clock::Thread ? 1 : 0;
        playCddaBlock(chip_.spu->stream, values.data(), 2352, wait, lock_);
    }

    void watch() {
        nominal_ &= mixer_.samplesPerCycle == Mixer::kDefaultSamplesPerCycle;
        elastic_ |= chip_.spu->stream.elastic();
    }

    Outcome measure() const {
        Outcome out;
        out.nominalThroughout = nominal_;
        out.elasticEver = elastic_;
        const std::vector<Frame>& p = device_.played;
        size_t voiceFrom = 0, cdFrom = 0;
        while (voiceFrom < p.size() && p[voiceFrom].left == 0) ++voiceFrom;
        while (cdFrom < p.size() && p[cdFrom].right == 0) ++cdFrom;
        int voiceRun = 0, cdRun = 0;
        for (size_t i = voiceFrom; i < p.size(); ++i) {
            voiceRun = p[i].left == 0 ? voiceRun + 1 : 0;
            if (voiceRun == 44) ++out.voiceGaps;
        }
        for (size_t i = cdFrom; i < p.size(); ++i) {
            cdRun = p[i].right == 0 ? cdRun + 1 : 0;
            if (cdRun == 44) ++out.cdGaps;
            // The stream rises from silence over its first frames.
            if (i > cdFrom + 2 && p[i].right != 0 && p[i - 1].right != 0 && std::abs(p[i].right - p[i - 1].right) > 3)
                ++out.cdOutOfLine;
        }
        // The voice: zero crossings, each half period where the one before
        // ended; its pitch and the CD's rate over the last 5 s.
        const double half = 4096.0 * kSineCycle / kVoicePitch / 2;
        const size_t tail = p.size() - 5 * kRate;
        double previous = -1, first = -1, last = -1;
        int crossings = 0;
        for (size_t i = voiceFrom + kRate / 10; i < p.size(); ++i) {
            const double a = p[i - 1].left, b = p[i].left;
            if ((a < 0) == (b < 0)) continue;
            const double at = static_cast<double>(i - 1) + a / (a - b);
            if (previous >= 0 && std::abs(at - previous - half) > 2.0) ++out.voiceBreaks;
            previous = at;
            if (i >= tail) {
                if (first < 0) first = at;
                last = at;
                ++crossings;
            }
        }
        out.voicePitch = (crossings - 1) / 2.0 / ((last - first) / kRate) / (kRate * kVoicePitch / 4096.0 / kSineCycle) - 1;
        double moved = 0;
        for (size_t i = tail + 1; i < p.size(); ++i) moved += std::abs(p[i].right - p[i - 1].right);
        out.cdRate = moved / static_cast<double>(p.size() - tail - 1);
        // The CD's rate second by second: how steady its pitch is.
        out.cdRateLowest = 9;
        for (size_t from = tail; from + kRate <= p.size(); from += kRate / 2) {
            double step = 0;
            for (size_t i = from + 1; i < from + kRate; ++i) step += std::abs(p[i].right - p[i - 1].right);
            const double rate = step / (kRate - 1);
            out.cdRateLowest = std::min(out.cdRateLowest, rate);
            out.cdRateHighest = std::max(out.cdRateHighest, rate);
        }
        return out;
    }

    OffSpeedCase c_;
    TestChip chip_;
    FakeTime time_;
    NoDevices devices_;
    PlayingDevice device_{time_};
    Mixer mixer_{*chip_.spu, chip_.applied, time_, devices_};
    FakeLock lock_;
    double playedUntil_ = 0;
    double owed_ = 0;
    double emulated_ = 0;
    double nextSector_ = 0;
    int64_t sourceFrames_ = 0;
    bool nominal_ = true;
    bool elastic_ = false;
};

class OffSpeed : public testing::TestWithParam<OffSpeedCase> {};

// Whatever the clock and the pacing, nothing drops out, nothing old comes
// back and the voice keeps its pitch; the CD audio plays as fast as it comes
// in (there is no other way without gaps), unless a wait holds a fast host
// back to real time: Wait pacing's sleep, or the XA wait for room in the
// ring under the thread clock.
TEST_P(OffSpeed, PlaysWithoutGapsOrOldAudio) {
    const OffSpeedCase c = GetParam();
    OffSpeedHost host(c);
    const Outcome out = host.run(16);
    EXPECT_EQ(out.voiceGaps, 0);
    EXPECT_EQ(out.cdGaps, 0);
    EXPECT_EQ(out.cdOutOfLine, 0);
    EXPECT_EQ(out.voiceBreaks, 0);
    EXPECT_NEAR(out.voicePitch, 0.0, 0.0005);
    const bool waits = c.clock == Clock::Thread || (c.clock == Clock::Host && c.asyncMode == async_mode::kWait);
    const bool heldBack = waits && c.speed > 1;
    const double forced = heldBack ? 1.0 : c.speed;
    EXPECT_NEAR(out.cdRate, forced, 0.004);
    // Steady, second by second; Smooth moves the output's rate at every
    // write, and the CD audio follows what it averages to.
    const double steady = c.asyncMode == async_mode::kSmooth ? 0.008 : 0.005;
    EXPECT_NEAR(out.cdRateLowest, forced, steady);
    EXPECT_NEAR(out.cdRateHighest, forced, steady);
    // Wait's sleep holds back only a host that is too fast: one held back
    // for a burst, while the trim makes the output keep up, slows down and
    // down.
    if (c.asyncMode == async_mode::kWait && c.speed < 1) {
        EXPECT_EQ(host.sleeps(), 0u);
    }
}

std::vector<OffSpeedCase> offSpeedCases() {
    struct Mode {
        const char* name;
        Clock clock;
        int32_t asyncMode;
    };
    const Mode modes[] = {{"Simple", Clock::Host, async_mode::kSimple},
                          {"Wait", Clock::Host, async_mode::kWait},
                          {"Smooth", Clock::Host, async_mode::kSmooth},
                          {"ThreadClock", Clock::Thread, async_mode::kSimple},
                          {"ThreadClockNoWait", Clock::ThreadNoWait, async_mode::kSimple}};
    struct Speed {
        const char* name;
        double speed;
    };
    const Speed speeds[] = {{"At95", 0.95}, {"At98_4", 0.984}, {"At100", 1.0}, {"At105", 1.05}, {"At118", 1.18}};
    static std::vector<std::string> names;
    std::vector<OffSpeedCase> cases;
    for (const Mode& m : modes)
        for (const Speed& s : speeds) {
            names.push_back(std::string(m.name) + s.name);
            cases.push_back({nullptr, m.clock, m.asyncMode, s.speed});
        }
    for (size_t i = 0; i < cases.size(); ++i) cases[i].name = names[i].c_str();
    return cases;
}

INSTANTIATE_TEST_SUITE_P(ClocksAndPacings, OffSpeed, testing::ValuesIn(offSpeedCases()),
                         [](const testing::TestParamInfo<OffSpeedCase>& info) { return std::string(info.param.name); });

// A host at exactly real time changes nothing: Simple and Wait take cycles
// at 1/768 throughout and the stream ring stays as it was, two blocks read
// frame for frame.
TEST(OffSpeedExact, RealTimeKeepsTheNominalRateAndThePlainRing) {
    for (const int32_t mode : {async_mode::kSimple, async_mode::kWait}) {
        const Outcome out = OffSpeedHost({"", Clock::Host, mode, 1.0}).run(12);
        EXPECT_TRUE(out.nominalThroughout) << "AsyncMode " << mode;
        EXPECT_FALSE(out.elasticEver) << "AsyncMode " << mode;
        EXPECT_EQ(out.cdGaps, 0);
        EXPECT_EQ(out.cdOutOfLine, 0);
    }
}

} // namespace
} // namespace quorvel::test
