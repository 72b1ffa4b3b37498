#pragma once

namespace quorvel {

// A rate that is exactly 1 until an error (how far something drifted from
// the level it should keep) leaves a band, and is then steered by a
// proportional-integral loop until the error is back near 0 and the rate
// has come back to within kSnap of 1: exactly 1 again. The Mixer's pacing
// trims its output rate with one, the stream ring its reading rate.
class RateLoop {
public:
    static constexpr double kSnap = 2e-4;

    // Gains per unit of error, the integral's per unit-second.
    RateLoop(double band, double proportionalGain, double integralGain)
        : band_(band), proportional_(proportionalGain), integral_(integralGain) {}

    double rate() const { return rate_; }
    // Takes over now, whatever the error.
    void engage() { engaged_ = true; }
    void setBand(double band) { band_ = band; }
    void reset() {
        engaged_ = false;
        learned_ = 0.0;
        rate_ = 1.0;
    }

    // One step, `seconds` after the last: the error for the proportional
    // term and the error the integral learns from (the same but where the
    // caller holds a part back), the rate kept within lowest..highest (1 at
    // either end keeps it from going that way at all).
    void step(double error, double learned, double seconds, double lowest, double highest);

private:
    double band_;
    double proportional_;
    double integral_;
    bool engaged_ = false;
    double learned_ = 0.0;   // the integral term
    double rate_ = 1.0;
};

} // namespace quorvel
