#pragma once
// What the pcsxr checkers share: the captured stream (44,100 Hz, 16-bit
// stereo, as SDL's disk driver writes it) and the measures taken on it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace capture {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

struct Stereo {
    std::vector<double> left, right, mono;
    size_t frames() const { return mono.size(); }
};

std::vector<int16_t> readRaw(const std::string& path);
Stereo readCapture(const std::string& path);

inline double seconds(size_t frames) { return static_cast<double>(frames) / kRate; }
inline size_t frameAt(double t) { return t <= 0 ? 0 : static_cast<size_t>(t * kRate); }

double rms(const std::vector<double>& x, size_t from, size_t to);
double decibels(double ratio);

// Magnitude of the Hann-windowed spectrum of x[from, to) at hz.
double magnitudeAt(const std::vector<double>& x, size_t from, size_t to, double hz);

struct Peak {
    double hz = 0, magnitude = 0;
};
// The strongest spectral peak within `span` Hz of `expected`: a 1 Hz scan,
// then 0.02 Hz around the best.
Peak peakNear(const std::vector<double>& x, size_t from, size_t to, double expected, double span);

// For a single steady tone of `hz`: the half-periods (between interpolated
// zero crossings) more than 2 frames off their nominal length. A skip or a
// repeat of the stream shows as a crossing out of place.
int misplacedCrossings(const std::vector<double>& x, size_t from, size_t to, double hz);

} // namespace capture
