#pragma once
#include <cstdint>

// The values the settings AudioOutMethod, AudioDevice, AsyncMode and
// ReverbType take, as stored; a stored value's position in its dialog list is
// the value itself.
namespace quorvel {

namespace audio_out_method {
inline constexpr int32_t kThread = 0;
inline constexpr int32_t kTimer = 1;
inline constexpr int32_t kSpuAsync = 2;
} // namespace audio_out_method

// Two rules on purpose, since values beyond the list (3 from the store, -1
// from a list without a selection) fall on different sides of them:
// From 2 up the host paces the output: the apply step lets AsyncMode count
// and the XA intake stop waiting for room.
constexpr bool hostPacesOutput(int32_t audioOutMethod) { return audioOutMethod >= audio_out_method::kSpuAsync; }
// Only exactly 2 lets SPUasync and SPUupdate advance the Mixer; a value that
// names no clock leaves the output silent.
constexpr bool hostAdvancesMixer(int32_t audioOutMethod) { return audioOutMethod == audio_out_method::kSpuAsync; }

// Any value but SDL and the wave mapper opens DirectSound.
namespace audio_device {
inline constexpr int32_t kDirectSound = 0;
inline constexpr int32_t kSdl = 1;
inline constexpr int32_t kWaveMapper = 2;
} // namespace audio_device

// Pacing of the Mixer's device writes; any other value paces nothing.
namespace async_mode {
inline constexpr int32_t kSimple = 0;
inline constexpr int32_t kWait = 1;
inline constexpr int32_t kSmooth = 2;
} // namespace async_mode

// Values that select a reverb engine; any other value passes the sends
// through unchanged. The echo has no label: only the store reaches it.
namespace reverb_type {
inline constexpr int32_t kOff = 0;
inline constexpr int32_t kTimidity = 1;
inline constexpr int32_t kFreeverb = 2;
inline constexpr int32_t kTapLine = 3;   // "Vesk's"
inline constexpr int32_t kHardware = 4;  // "Orlan's"
inline constexpr int32_t kEcho = 99;
} // namespace reverb_type

} // namespace quorvel
