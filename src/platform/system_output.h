#pragma once
#include <memory>

#include "platform/multimedia_timer.h"
#include "platform/output_platform.h"

namespace quorvel {

// The operating system's sound and timing services, made once by the plug-in:
// DirectSound, the wave mapper and SDL (on Linux: the ALSA layers, named
// by alsaDevice, and SDL 1.2), the clock and the multimedia timer.
class SystemOutput {
public:
    explicit SystemOutput(const char* alsaDevice = "default");
    ~SystemOutput();
    SystemOutput(const SystemOutput&) = delete;
    SystemOutput& operator=(const SystemOutput&) = delete;

    OutputPlatform platform();
    TimeServices& time();
    MultimediaTimer& timer();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quorvel
