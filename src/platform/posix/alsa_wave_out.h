#pragma once
#include "platform/posix/alsa_library.h"
#include "platform/wave_out.h"

namespace quorvel {

// waveOut on Linux: a header written with both loop flags is played from its
// memory over and over to an ALSA PCM; the position counts the samples ALSA
// has played since the write. The player reads the header's memory holding
// the header's guard, so it never races the writer.
class AlsaWaveOut final : public wave::WaveOut {
public:
    explicit AlsaWaveOut(AlsaLibrary& alsa, const char* device = "default");

    wave::Result open(wave::Handle* handle, uint32_t deviceId, const WaveFormat& format) override;
    wave::Result prepareHeader(wave::Handle handle, wave::Header* header) override;
    wave::Result write(wave::Handle handle, wave::Header* header) override;
    wave::Result getPosition(wave::Handle handle, wave::Time* time) override;
    wave::Result reset(wave::Handle handle) override;
    wave::Result unprepareHeader(wave::Handle handle, wave::Header* header) override;
    wave::Result close(wave::Handle handle) override;
    std::string failure() const override { return failure_; }

private:
    AlsaLibrary& alsa_;
    const char* device_;
    std::string failure_;
};

} // namespace quorvel
