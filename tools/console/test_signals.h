#pragma once
#include <cstdint>
#include <vector>

// The known audio the CD-audio test disc carries: band-limited noise, whose
// sharp autocorrelation lets the analysis find it in a mix at any delay and
// tell one signal from another. Deterministic: the same samples every build.
namespace console_disc {

// CD-DA track, 44,100 Hz stereo, interleaved left, right.
std::vector<int16_t> cddaSignal(int seconds);
// XA channel audio, mono at `rate`; `seed` tells the channels apart.
std::vector<int16_t> xaSignal(int rate, double seconds, uint32_t seed);

} // namespace console_disc
