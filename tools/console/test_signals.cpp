#include "console/test_signals.h"

#include <cmath>

#include "console/soak_plan.h"

namespace console_disc {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Noise from a 32-bit LCG through a second-order band-pass (bilinear
// resonator pair), normalised to an RMS of about 3000.
class BandNoise {
public:
    BandNoise(uint32_t seed, double rate, double lowHz, double highHz) : state_(seed) {
        lowA_ = std::exp(-2 * kPi * lowHz / rate);
        highA_ = std::exp(-2 * kPi * highHz / rate);
    }
    double next() {
        state_ = state_ * 1664525u + 1013904223u;
        const double white = static_cast<int32_t>(state_) / 2147483648.0;
        // Low-pass at highHz twice, minus a low-pass at lowHz: a band.
        lp1_ = (1 - highA_) * white + highA_ * lp1_;
        lp2_ = (1 - highA_) * lp1_ + highA_ * lp2_;
        slow_ = (1 - lowA_) * lp2_ + lowA_ * slow_;
        return lp2_ - slow_;
    }

private:
    uint32_t state_;
    double lowA_, highA_;
    double lp1_ = 0, lp2_ = 0, slow_ = 0;
};

// The noise scaled to `rms`; every `stride`-th value from `first` on also
// carries the pilot tone of `pilotHz` (0: none) at `rate` values per second.
std::vector<int16_t> normalised(const std::vector<double>& x, double rms, double pilotHz = 0, double rate = 1,
                                size_t first = 0, size_t stride = 1) {
    double sum = 0;
    for (double v : x) sum += v * v;
    const double gain = rms / std::sqrt(sum / static_cast<double>(x.size()));
    std::vector<int16_t> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        double v = x[i] * gain;
        if (pilotHz > 0 && i >= first && (i - first) % stride == 0) {
            v += SOAK_PILOT_AMPLITUDE * std::sin(2 * kPi * pilotHz * static_cast<double>((i - first) / stride) / rate);
        }
        v = std::round(v);
        out[i] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
    }
    return out;
}

} // namespace

std::vector<int16_t> cddaSignal(int seconds, double pilotHz) {
    const size_t frames = static_cast<size_t>(seconds) * 44100;
    BandNoise left(0x51A7E, 44100, 1200, 5000), right(0xC0FFEE, 44100, 1200, 5000);
    std::vector<double> x(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        x[2 * i] = left.next();
        x[2 * i + 1] = right.next();
    }
    return normalised(x, 3000, pilotHz, 44100, 1, 2);
}

std::vector<int16_t> xaSignal(int rate, double seconds, uint32_t seed, double pilotHz) {
    const size_t n = static_cast<size_t>(seconds * rate);
    BandNoise noise(seed, rate, 1200, 5000);
    std::vector<double> x(n);
    for (double& v : x) v = noise.next();
    return normalised(x, 3000, pilotHz, rate);
}

} // namespace console_disc
