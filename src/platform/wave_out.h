#pragma once
#include <cstdint>
#include <string>

#include "platform/wave_format.h"

namespace quorvel {
class Mutex;
}

namespace quorvel::wave {

// The part of the waveOut API that the wave mapper device calls.
using Result = uint32_t;   // MMRESULT
constexpr Result kOk = 0;
constexpr Result kError = 1;          // MMSYSERR_ERROR
constexpr Result kBadDevice = 2;      // MMSYSERR_BADDEVICEID
constexpr Result kInvalidHandle = 5;  // MMSYSERR_INVALHANDLE

constexpr uint32_t kWaveMapper = 0xFFFFFFFFu;
constexpr uint32_t kBeginLoop = 0x04;   // WHDR_BEGINLOOP
constexpr uint32_t kEndLoop = 0x08;     // WHDR_ENDLOOP
constexpr uint32_t kTimeSamples = 0x02; // TIME_SAMPLES

using Handle = void*;

// WAVEHDR, the fields the device sets. `native` belongs to the implementation
// (the real header on Windows) between prepare and unprepare. `guard`, when
// set, is the lock the writer holds while it writes the memory: a player of
// our own (Linux) reads the memory only holding it too; a sound card reads it
// as it will.
struct Header {
    uint8_t* data;
    uint32_t bufferLength;
    uint32_t flags;
    uint32_t loops;
    void* native;
    Mutex* guard;
};

// MMTIME with the sample count.
struct Time {
    uint32_t type;
    uint32_t sample;
};

class WaveOut {
public:
    virtual ~WaveOut() = default;
    // No callback, no flags.
    virtual Result open(Handle* handle, uint32_t deviceId, const WaveFormat& format) = 0;
    virtual Result prepareHeader(Handle handle, Header* header) = 0;
    virtual Result write(Handle handle, Header* header) = 0;
    virtual Result getPosition(Handle handle, Time* time) = 0;
    virtual Result reset(Handle handle) = 0;
    virtual Result unprepareHeader(Handle handle, Header* header) = 0;
    virtual Result close(Handle handle) = 0;
    // Why the last open, prepareHeader or write failed, in words for the
    // user; empty where the result code is all there is to say.
    virtual std::string failure() const { return {}; }
};

} // namespace quorvel::wave
