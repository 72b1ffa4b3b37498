#include "quorvel/instruments.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "adpcm/adpcm_encoder.h"
#include "core/chip_constants.h"
#include "core/registers.h"

namespace quorvel::tool {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = kOutputRate;
// Headroom below full scale: the envelope and the voice volumes scale from here.
constexpr double kPeak = 24000.0;

std::vector<int16_t> normalised(const std::vector<double>& wave, double peak) {
    double max = 0;
    for (double v : wave) max = std::max(max, std::abs(v));
    std::vector<int16_t> pcm(wave.size());
    for (size_t i = 0; i < wave.size(); ++i) pcm[i] = static_cast<int16_t>(std::lround(wave[i] / max * peak));
    return pcm;
}

// One cycle of `n` samples from harmonic amplitudes (index 0 = fundamental).
std::vector<int16_t> additiveCycle(unsigned n, const std::vector<double>& harmonics, double peak = kPeak) {
    std::vector<double> wave(n);
    for (unsigned i = 0; i < n; ++i) {
        for (size_t k = 0; k < harmonics.size(); ++k) {
            wave[i] += harmonics[k] * std::sin(2 * kPi * double(k + 1) * i / n);
        }
    }
    return normalised(wave, peak);
}

// Deterministic white noise in [-1, 1): the same bytes on every machine.
struct Lcg {
    uint32_t state = 0x1234567u;
    double next() {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 23) - 1.0;
    }
};

// A single-cycle wave: one lead-in copy, then the looped copy, so the first
// pass through the loop decodes like every later one.
Instrument looped(std::string name, const std::vector<int16_t>& cycle, uint16_t a1, uint16_t a2) {
    Instrument inst;
    inst.name = std::move(name);
    inst.cycleSamples = static_cast<unsigned>(cycle.size());
    inst.pcm = cycle;
    inst.pcm.insert(inst.pcm.end(), cycle.begin(), cycle.end());
    inst.adpcm = adpcm::encode(inst.pcm, adpcm::Looping{cycle.size()});
    inst.adsr1 = a1;
    inst.adsr2 = a2;
    return inst;
}

Instrument oneShot(std::string name, std::vector<int16_t> pcm, uint16_t a1, uint16_t a2) {
    Instrument inst;
    inst.name = std::move(name);
    inst.adpcm = adpcm::encode(pcm);
    inst.pcm = std::move(pcm);
    inst.adsr1 = a1;
    inst.adsr2 = a2;
    return inst;
}

// Sine sweeping down from a thump to a low boom.
std::vector<int16_t> kickDrum() {
    const size_t n = static_cast<size_t>(0.35 * kRate);
    std::vector<double> wave(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = i / kRate;
        phase += 2 * kPi * (45.0 + 110.0 * std::exp(-t / 0.04)) / kRate;
        wave[i] = std::sin(phase) * std::exp(-t / 0.16);
    }
    return normalised(wave, 28000);
}

// A short tone under a burst of brightened noise.
std::vector<int16_t> snareDrum() {
    const size_t n = static_cast<size_t>(0.25 * kRate);
    std::vector<double> wave(n);
    Lcg noise;
    double previous = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = i / kRate;
        const double white = noise.next();
        const double bright = white - 0.6 * previous;  // first-order high-pass tilt
        previous = white;
        wave[i] = 0.5 * std::sin(2 * kPi * 185.0 * t) * std::exp(-t / 0.05) + 0.8 * bright * std::exp(-t / 0.07);
    }
    return normalised(wave, 22000);
}

// Bell-like timbre by phase modulation of a sine: rich but harmonic, so it
// still fits in one looped cycle.
std::vector<int16_t> bellCycle(unsigned n) {
    std::vector<double> wave(n);
    for (unsigned i = 0; i < n; ++i) {
        const double x = 2 * kPi * i / n;
        wave[i] = std::sin(x + 1.3 * std::sin(3 * x));
    }
    return normalised(wave, kPeak);
}

} // namespace

double midiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

uint16_t pitchFor(const Instrument& instrument, double hz) {
    const double samplesPerCycle = instrument.cycleSamples ? instrument.cycleSamples : 1;
    const double pitch = instrument.cycleSamples ? 4096.0 * hz * samplesPerCycle / kRate : 4096.0;
    return static_cast<uint16_t>(std::clamp(std::lround(pitch), 1L, 0x3FFFL));
}

InstrumentSet makeInstruments() {
    using reg::adsr1;
    using reg::adsr2;
    InstrumentSet set;

    // Warm saw: odd harmonics a little stronger, rolled off as 1/k.
    std::vector<double> bass;
    for (int k = 1; k <= 14; ++k) bass.push_back((k % 2 ? 1.0 : 0.6) / k);
    set.bass = looped("bass", additiveCycle(224, bass), adsr1(false, 0x18, 12, 9),
                      adsr2(true, true, 0x3C, true, 10));

    // Soft pad: steep roll-off, slow linear swell, held sustain, long release.
    std::vector<double> pad;
    for (int k = 1; k <= 10; ++k) pad.push_back(1.0 / std::pow(k, 1.6));
    set.pad = looped("pad", additiveCycle(112, pad), adsr1(false, 0x38, 15, 12),
                     adsr2(false, false, reg::kSustainHold, true, 14));

    // Bell: quick strike, exponential fade while held.
    set.bell = looped("bell", bellCycle(56), adsr1(false, 0x10, 13, 6), adsr2(true, true, 0x34, true, 12));

    // Lead: a 30% pulse, band-limited to keep high notes clean.
    std::vector<double> lead;
    for (int k = 1; k <= 14; ++k) lead.push_back(std::abs(std::sin(kPi * k * 0.3)) / k);
    set.lead = looped("lead", additiveCycle(112, lead), adsr1(false, 0x28, 11, 11),
                      adsr2(false, false, reg::kSustainHold, true, 12));

    // Vibrato source: a slow, quiet sine; the lead's pitch follows its output
    // through pitch modulation while its own volume stays at 0. Its slow
    // attack fades the vibrato in.
    set.vibrato = looped("vibrato", additiveCycle(448, {1.0}, 300), adsr1(false, 0x3C, 0, 15),
                         adsr2(false, false, reg::kSustainHold, false, 0));

    set.kick = oneShot("kick", kickDrum(), adsr1(false, 0, 15, 15),
                       adsr2(false, false, reg::kSustainHold, true, 10));
    set.snare = oneShot("snare", snareDrum(), adsr1(false, 0, 15, 15),
                        adsr2(false, false, reg::kSustainHold, true, 10));

    // Noise voices walk through ADPCM blocks too: give them one silent block
    // that loops on itself.
    set.silence.name = "silence";
    set.silence.pcm.assign(adpcm::kSamplesPerBlock, 0);
    set.silence.adpcm = adpcm::encode(set.silence.pcm, adpcm::Looping{0});
    return set;
}

} // namespace quorvel::tool
