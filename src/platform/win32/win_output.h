#pragma once
#include "platform/direct_sound.h"
#include "platform/wave_out.h"

namespace quorvel {

// DirectSound from "dsound.dll", loaded when the device opens.
class WinDirectSoundLibrary final : public ds::DirectSoundLibrary {
public:
    ~WinDirectSoundLibrary() override;
    bool load() override;
    ds::Result create(ds::DirectSound** object) override;
    void unload() override;
    std::string failure() const override { return failure_; }

private:
    void* library_ = nullptr;
    void* create_ = nullptr;
    std::string failure_;
};

// The wave mapper through winmm.
class WinWaveOut final : public wave::WaveOut {
public:
    wave::Result open(wave::Handle* handle, uint32_t deviceId, const WaveFormat& format) override;
    wave::Result prepareHeader(wave::Handle handle, wave::Header* header) override;
    wave::Result write(wave::Handle handle, wave::Header* header) override;
    wave::Result getPosition(wave::Handle handle, wave::Time* time) override;
    wave::Result reset(wave::Handle handle) override;
    wave::Result unprepareHeader(wave::Handle handle, wave::Header* header) override;
    wave::Result close(wave::Handle handle) override;
    std::string failure() const override { return failure_; }

private:
    // Keeps winmm's words for a failed result of the named call.
    wave::Result noted(const char* call, wave::Result result);
    std::string failure_;
};

} // namespace quorvel
