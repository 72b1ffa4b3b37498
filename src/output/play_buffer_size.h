#pragma once
#include <cstdint>

namespace quorvel {

// Play-buffer frames for a SoundBufferSize in KiB. Only a hand-edited store
// holds 0 or less; that gets the default 64 KiB instead of an empty buffer.
// It alone can hold more than DirectSound's largest buffer (DSBSIZE_MAX,
// 0x0FFFFFFF bytes): that is capped to the largest whole KiB below it, where
// the frame count would otherwise soon wrap to 0 or leave the int32 range.
constexpr int32_t kDefaultSoundBufferSize = 64;
constexpr int32_t kMaxSoundBufferSize = 0x0FFFFFFF / 1024;
constexpr uint32_t playBufferFrames(int32_t soundBufferSize) {
    int32_t kib = soundBufferSize > 0 ? soundBufferSize : kDefaultSoundBufferSize;
    if (kib > kMaxSoundBufferSize) kib = kMaxSoundBufferSize;
    return static_cast<uint32_t>(kib) * 256u;
}

} // namespace quorvel
