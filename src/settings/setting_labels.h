#pragma once
#include <array>
#include <cstdint>

#include "core/setting_values.h"

namespace quorvel {

// Drop-down entries of the dialogs; an entry's position is the stored value.
inline constexpr std::array<const char*, 3> kAudioDeviceLabels = {"DirectSound", "SDL", "Wave Mapper"};
inline constexpr std::array<const char*, 3> kAudioOutMethodLabels = {"Thread", "Timer", "SPUasync"};
inline constexpr std::array<const char*, 3> kAsyncModeLabels = {"Simple", "Wait", "Smooth"};
inline constexpr std::array<const char*, 5> kReverbTypeLabels = {"Off", "TiMidity", "Freeverb", "Vesk's",
                                                                 "Orlan's"};

// The device an AudioDevice value opens: any value but SDL and the wave
// mapper opens DirectSound.
constexpr const char* audioDeviceLabel(int32_t value) {
    return value == audio_device::kSdl || value == audio_device::kWaveMapper
               ? kAudioDeviceLabels[value]
               : kAudioDeviceLabels[audio_device::kDirectSound];
}

} // namespace quorvel
