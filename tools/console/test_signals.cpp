#include "console/test_signals.h"

#include <cmath>

namespace console_disc {
namespace {

// Noise from a 32-bit LCG through a second-order band-pass (bilinear
// resonator pair), normalised to an RMS of about 3000.
class BandNoise {
public:
    BandNoise(uint32_t seed, double rate, double lowHz, double highHz) : state_(seed) {
        const double pi = 3.14159265358979323846;
        lowA_ = std::exp(-2 * pi * lowHz / rate);
        highA_ = std::exp(-2 * pi * highHz / rate);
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

std::vector<int16_t> normalised(const std::vector<double>& x, double rms) {
    double sum = 0;
    for (double v : x) sum += v * v;
    const double gain = rms / std::sqrt(sum / static_cast<double>(x.size()));
    std::vector<int16_t> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        const double v = std::round(x[i] * gain);
        out[i] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
    }
    return out;
}

} // namespace

std::vector<int16_t> cddaSignal(int seconds) {
    const size_t frames = static_cast<size_t>(seconds) * 44100;
    BandNoise left(0x51A7E, 44100, 1200, 5000), right(0xC0FFEE, 44100, 1200, 5000);
    std::vector<double> x(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        x[2 * i] = left.next();
        x[2 * i + 1] = right.next();
    }
    return normalised(x, 3000);
}

std::vector<int16_t> xaSignal(int rate, double seconds, uint32_t seed) {
    const size_t n = static_cast<size_t>(seconds * rate);
    BandNoise noise(seed, rate, 1200, 5000);
    std::vector<double> x(n);
    for (double& v : x) v = noise.next();
    return normalised(x, 3000);
}

} // namespace console_disc
