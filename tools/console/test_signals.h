#pragma once
#include <cstdint>
#include <vector>

// The known audio the CD-audio test disc carries: band-limited noise, whose
// sharp autocorrelation lets the analysis find it in a mix at any delay and
// tell one signal from another. Deterministic: the same samples every build.
namespace console_disc {

// CD-DA track, 44,100 Hz stereo, interleaved left, right. A pilot tone of
// `pilotHz` (0: none) lies under the right channel's noise.
std::vector<int16_t> cddaSignal(int seconds, double pilotHz = 0);
// XA channel audio, mono at `rate`; `seed` tells the channels apart; a pilot
// tone as above.
std::vector<int16_t> xaSignal(int rate, double seconds, uint32_t seed, double pilotHz = 0);

} // namespace console_disc
