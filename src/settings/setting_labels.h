#pragma once
#include <array>

namespace quorvel {

// Drop-down entries of the dialogs; an entry's position is the stored value.
inline constexpr std::array<const char*, 3> kAudioDeviceLabels = {"DirectSound", "SDL", "Wave Mapper"};
inline constexpr std::array<const char*, 3> kAudioOutMethodLabels = {"Thread", "Timer", "SPUasync"};
inline constexpr std::array<const char*, 3> kAsyncModeLabels = {"Simple", "Wait", "Smooth"};
inline constexpr std::array<const char*, 5> kReverbTypeLabels = {"Off", "TiMidity", "Freeverb", "Vesk's",
                                                                 "Orlan's"};

} // namespace quorvel
