#pragma once
// Our wave format as the WAVEFORMATEX that winmm and DirectSound both take.
#include <windows.h>

#include <mmsystem.h>

#include "platform/wave_format.h"

namespace quorvel {

inline WAVEFORMATEX toNativeWaveFormat(const WaveFormat& format) {
    WAVEFORMATEX native{};
    native.wFormatTag = format.formatTag;
    native.nChannels = format.channels;
    native.nSamplesPerSec = format.samplesPerSec;
    native.nAvgBytesPerSec = format.avgBytesPerSec;
    native.nBlockAlign = format.blockAlign;
    native.wBitsPerSample = format.bitsPerSample;
    native.cbSize = format.extraSize;
    return native;
}

} // namespace quorvel
