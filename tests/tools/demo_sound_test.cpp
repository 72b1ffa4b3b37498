// What the rendered demo sounds like, by the numbers: a level in a sensible
// range without clipping, no dropouts before the fade, two different
// channels, and energy spread from the bass to the hi-hats rather than one
// tone. The whole piece is rendered once through the built quorvel binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "support/fnv1a.h"
#include "tool_process.h"

namespace {

using tooltest::runQuorvel;
using tooltest::ScratchDir;

constexpr int kRate = 44100;

double dbfs(double rms) { return rms > 0 ? 20 * std::log10(rms / 32768.0) : -200; }

class DemoSound : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ScratchDir dir("demo-sound");
        const auto run = runQuorvel("demo -o " + dir / "demo.wav", "-u XDG_CONFIG_HOME HOME=" + dir.path().string());
        ASSERT_EQ(run.status, 0) << run.output;
        wav_ = tooltest::readFile(dir.path() / "demo.wav");
        ASSERT_GT(wav_.size(), 44u);
        samples_.resize((wav_.size() - 44) / 2);
        for (size_t i = 0; i < samples_.size(); ++i) {
            samples_[i] = static_cast<int16_t>(uint8_t(wav_[44 + 2 * i]) | uint8_t(wav_[45 + 2 * i]) << 8);
        }
    }

    // The checks below index by seconds: without the whole piece, stop here.
    void SetUp() override { ASSERT_EQ(frames(), 27u * kRate); }

    static size_t frames() { return samples_.size() / 2; }

    // RMS over both channels of frames [first, first + count).
    static double rms(size_t first, size_t count) {
        double sum = 0;
        for (size_t i = 2 * first; i < 2 * (first + count); ++i) sum += double(samples_[i]) * samples_[i];
        return std::sqrt(sum / double(2 * count));
    }

    static std::string wav_;
    static std::vector<int16_t> samples_;   // interleaved left, right
};

std::string DemoSound::wav_;
std::vector<int16_t> DemoSound::samples_;

// In-place radix-2 FFT; size is a power of two.
void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * std::numbers::pi / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (size_t k = 0; k < len / 2; ++k, wk *= w) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// The chip's output is pinned: a change to these bytes must be deliberate
// (a fix in the mixing arithmetic), never a side effect of a speed-up. Then
// render demo.wav, check it by ear and by the other tests here, and update.
TEST_F(DemoSound, TheWholePieceRendersToKnownBytes) {
    EXPECT_EQ(wav_.size(), 44u + 27u * kRate * 4);
    const uint64_t fingerprint = quorvel::test::fnv1a64(wav_.data(), wav_.size());
    EXPECT_EQ(fingerprint, 0x6183F4FC804106DCu) << std::hex << "fingerprint 0x" << fingerprint;
}

TEST_F(DemoSound, LevelIsMusicalAndNeverClips) {
    const double whole = dbfs(rms(0, frames()));
    EXPECT_GT(whole, -26.0);
    EXPECT_LT(whole, -12.0);
    const auto [lo, hi] = std::minmax_element(samples_.begin(), samples_.end());
    EXPECT_GT(*lo, -32768) << "clipped";
    EXPECT_LT(*hi, 32767) << "clipped";
    std::printf("whole piece RMS %.1f dBFS, peak %d / %d\n", whole, *lo, *hi);
}

// Every second until the fade carries sound, and no 50 ms stretch falls
// silent; the fade then takes the last second far below the loudest.
TEST_F(DemoSound, PlaysWithoutDropoutsAndFadesAtTheEnd) {
    const size_t fadeStart = 25 * size_t{kRate};
    double loudest = -200;
    for (size_t second = 0; second + 1 <= fadeStart / kRate; ++second) {
        const double level = dbfs(rms(second * kRate, kRate));
        loudest = std::max(loudest, level);
        EXPECT_GT(level, -30.0) << "second " << second;
    }
    constexpr size_t kWindow = kRate / 20;
    for (size_t first = 0; first + kWindow <= fadeStart; first += kWindow) {
        EXPECT_GT(dbfs(rms(first, kWindow)), -40.0) << "window at " << double(first) / kRate << " s";
    }
    EXPECT_LT(dbfs(rms(frames() - kRate, kRate)), loudest - 20.0);
}

TEST_F(DemoSound, BothChannelsCarryDifferentSound) {
    double left = 0, right = 0, difference = 0;
    for (size_t f = 0; f < frames(); ++f) {
        const double l = samples_[2 * f], r = samples_[2 * f + 1];
        left += l * l;
        right += r * r;
        difference += (l - r) * (l - r);
    }
    EXPECT_GT(left, 0.0);
    EXPECT_NEAR(10 * std::log10(left / right), 0.0, 3.0);   // balanced within 3 dB
    EXPECT_GT(difference, 0.01 * (left + right));            // not mono
}

// The averaged power spectrum of the mono mix (4096-frame Hann windows):
// share of the energy per band, and no single bin holding much of it.
TEST_F(DemoSound, EnergySpreadsFromBassToHiHats) {
    constexpr size_t kSize = 4096;
    std::vector<double> power(kSize / 2, 0.0);
    std::vector<std::complex<double>> block(kSize);
    for (size_t first = 0; first + kSize <= frames(); first += kSize) {
        for (size_t i = 0; i < kSize; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / kSize);
            const size_t f = first + i;
            block[i] = hann * 0.5 * (double(samples_[2 * f]) + samples_[2 * f + 1]);
        }
        fft(block);
        for (size_t k = 1; k < kSize / 2; ++k) power[k] += std::norm(block[k]);
    }
    double total = 0;
    for (double p : power) total += p;
    auto share = [&](double fromHz, double toHz) {
        double sum = 0;
        for (size_t k = 1; k < kSize / 2; ++k) {
            const double hz = double(k) * kRate / kSize;
            if (hz >= fromHz && hz < toHz) sum += power[k];
        }
        return sum / total;
    };
    const double bass = share(30, 250), mids = share(250, 2000), presence = share(2000, 6000), air = share(6000, 20000);
    std::printf("energy: bass %.3f, mids %.3f, presence %.3f, air %.4f, strongest bin %.3f\n", bass, mids, presence,
                air, *std::max_element(power.begin(), power.end()) / total);
    EXPECT_GT(bass, 0.10);
    EXPECT_GT(mids, 0.20);
    EXPECT_GT(presence, 0.015);
    EXPECT_GT(air, 0.005);
    EXPECT_LT(*std::max_element(power.begin(), power.end()) / total, 0.10);
}

} // namespace
