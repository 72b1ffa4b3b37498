/*
 * Loads a raw 16-bit stereo capture into separate sides and their mean, then measures half-open
 * frame ranges of it. The peak search runs the single-frequency measure once per trial frequency,
 * so long ranges cost more. No state is kept between calls.
 */
#include "capture_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace capture {

// A file that cannot be opened gives an empty vector; an odd last byte is dropped.
std::vector<int16_t> readRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

Stereo readCapture(const std::string& path) {
    const std::vector<int16_t> s = readRaw(path);
    Stereo c;
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        c.left.push_back(s[i]);
        c.right.push_back(s[i + 1]);
        c.mono.push_back((s[i] + s[i + 1]) / 2.0);
    }
    return c;
}

double rms(const std::vector<double>& x, size_t from, size_t to) {
    to = std::min(to, x.size());
    if (from >= to) return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

double decibels(double ratio) { return ratio > 0 ? 20 * std::log10(ratio) : -999.0; }

// Goertzel's recurrence, so hz need not fall on a transform bin. The Hann window averages one
// half, so a steady sine of amplitude 1000 reads about 250 at any length.
double magnitudeAt(const std::vector<double>& x, size_t from, size_t to, double hz) {
    const size_t n = to - from;
    const double w = 2 * kPi * hz / kRate;
    double coeff = 2 * std::cos(w), s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / static_cast<double>(n - 1));
        const double s = x[from + i] * hann + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // Rounding can leave a tiny negative value, whose root would be NaN.
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2)) / static_cast<double>(n);
}

Peak peakNear(const std::vector<double>& x, size_t from, size_t to, double expected, double span) {
    Peak best;
    for (double f = expected - span; f <= expected + span; f += 1.0) {
        const double m = magnitudeAt(x, from, to, f);
        if (m > best.magnitude) best = {f, m};
    }
    // Copied because best moves during the fine scan and would shift its limit.
    const double centre = best.hz;
    for (double f = centre - 1; f <= centre + 1; f += 0.02) {
        const double m = magnitudeAt(x, from, to, f);
        if (m > best.magnitude) best = {f, m};
    }
    return best;
}

int misplacedCrossings(const std::vector<double>& x, size_t from, size_t to, double hz) {
    const double half = kRate / hz / 2;
    double previous = -1;
    int misplaced = 0;
    for (size_t i = from + 1; i < std::min(to, x.size()); ++i) {
        if ((x[i - 1] < 0) != (x[i] < 0)) {
            // The signs differ, so the divisor is never zero: -100 then 300 crosses at i - 0.75.
            const double at = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            // The first crossing only sets previous. At 441 Hz half is 50 frames: a spacing of 53
            // counts, 51 does not.
            if (previous >= 0 && std::abs(at - previous - half) > 2.0) ++misplaced;
            previous = at;
        }
    }
    return misplaced;
}

} // namespace capture
