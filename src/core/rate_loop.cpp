/*
 * Advances the proportional-integral loop by one step, from idle through engagement to the reset
 * back to exactly 1.
 */
#include "core/rate_loop.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

void RateLoop::step(double error, double learned, double seconds, double lowest, double highest) {
    if (!engaged_) {
        if (std::abs(error) <= band_) return;
        engaged_ = true;
    }
    // Clamped as an offset from 1, so the integral cannot wind up beyond the rate's limits.
    learned_ = std::clamp(learned_ + integral_ * learned * seconds, lowest - 1.0, highest - 1.0);
    rate_ = std::clamp(1.0 + learned_ + proportional_ * error, lowest, highest);
    if (std::abs(error) < band_ / 4 && std::abs(learned_) < kSnap) reset();
}

} // namespace quorvel
